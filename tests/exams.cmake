# The exam and server tests talk to the application server at the player's built-in address,
# where they run `quillon serve`: one at a time, and not beside other tests that serve there.
foreach(test exams_exam exams_server)
  if(TEST ${test})
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK quillon_api_port)
  endif()
endforeach()
