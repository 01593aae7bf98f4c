# The publisher's tools: tools_make also checks the natural order and titles of lecture names
# directly (tools/SourceNames.cpp is compiled into it; the rest of the tool runs as a program).
if(TARGET tools_make)
  target_sources(tools_make PRIVATE ${CMAKE_SOURCE_DIR}/tools/SourceNames.cpp)
endif()
