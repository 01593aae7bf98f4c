# End-to-end tests: the real window on the real X server (Xvfb from scripts/test) with real
# input events, sound into the PulseAudio null sink, and `quillon serve` on the player's fixed
# server port, so they never run beside other tests that serve there.
file(GLOB E2E_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/e2e/tst_*.cpp)
foreach(src ${E2E_SOURCES})
  get_filename_component(base ${src} NAME_WE)
  string(REPLACE "tst_" "e2e_" name ${base})
  if(TEST ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb"
      RESOURCE_LOCK quillon_api_port LABELS "gui;x11;sound;e2e" TIMEOUT 600)
  endif()
endforeach()
