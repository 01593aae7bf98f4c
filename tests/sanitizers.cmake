# Sanitizer runs of the test suite (scripts/test turns them on with QUILLON_SANITIZER_RUNS):
# scripts/sanitize builds the chosen test executables in sibling folders, <build>-asan (clang,
# AddressSanitizer + UndefinedBehaviorSanitizer, also the fuzz targets of tests/fuzz.cmake) and
# <build>-tsan (ThreadSanitizer), then runs them there. Each build is a test of its own that
# takes both cores (PROCESSORS 2), so it never competes with the timing of other tests.
option(QUILLON_SANITIZER_RUNS "Register the sanitizer builds and runs as tests" OFF)
if(QUILLON_SANITIZER_RUNS AND NOT QUILLON_SANITIZE)
  set(QUILLON_ASAN_DIR ${CMAKE_BINARY_DIR}-asan)
  set(QUILLON_TSAN_DIR ${CMAKE_BINARY_DIR}-tsan)
  foreach(mode address thread)
    if(mode STREQUAL "address")
      set(dir ${QUILLON_ASAN_DIR})
    else()
      set(dir ${QUILLON_TSAN_DIR})
    endif()
    add_test(NAME sanitize_${mode}_build
             COMMAND ${CMAKE_SOURCE_DIR}/scripts/sanitize ${mode} --build ${dir} --no-run)
    set_tests_properties(sanitize_${mode}_build PROPERTIES
      TIMEOUT 3600 PROCESSORS 2 LABELS sanitize FIXTURES_SETUP sanitize_${mode})
    add_test(NAME sanitize_${mode}
             COMMAND ${CMAKE_SOURCE_DIR}/scripts/sanitize ${mode} --build ${dir} --no-build)
    # The inner tests serve on the build's default application server port too.
    set_tests_properties(sanitize_${mode} PROPERTIES
      TIMEOUT 3600 LABELS sanitize FIXTURES_REQUIRED sanitize_${mode}
      RESOURCE_LOCK quillon_api_port)
  endforeach()
endif()
