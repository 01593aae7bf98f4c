# Course library tests. The synchronisation test runs the real window, whose application
# server address is the build's default port, so it serves on that port: it must not overlap
# another test that listens there.
if(TARGET library_sync)
  set_tests_properties(library_sync PROPERTIES RESOURCE_LOCK quillon_api_port LABELS gui)
endif()
if(TARGET library_list)
  set_tests_properties(library_list PROPERTIES LABELS gui)
endif()

# "Skip silences" over a real `quillon play` run, which plays sound.
if(TEST library_silence_skip)
  set_property(TEST library_silence_skip APPEND PROPERTY LABELS sound)
endif()
