# The exam and server tests talk to the application server at the player's built-in address,
# where they run `quillon serve`: one at a time, and not beside other tests that serve there.
foreach(test exams_exam exams_server)
  if(TEST ${test})
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK quillon_api_port)
  endif()
endforeach()
# The exam test looks for what lies over the panel's parts on screen: a real window on the X
# server (Xvfb from scripts/test), whose screen holds the widest window it tries.
if(TEST exams_exam)
  set_tests_properties(exams_exam PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb")
  set_property(TEST exams_exam APPEND PROPERTY LABELS "gui;x11")
endif()
