# The publisher's tools: tools_make also checks the natural order and titles of lecture names
# directly (tools/SourceNames.cpp is compiled into it; the rest of the tool runs as a program).
if(TARGET tools_make)
  target_sources(tools_make PRIVATE ${CMAKE_SOURCE_DIR}/tools/SourceNames.cpp)
endif()

# The sound of a course: `quillon play` plays through a private PulseAudio server whose null
# sink's monitor the test records.
if(TEST tools_make_sound)
  set_property(TEST tools_make_sound APPEND PROPERTY LABELS sound)
endif()
