# The code's layout: every tracked source as .clang-format says (scripts/check-format).
find_program(QUILLON_CLANG_FORMAT clang-format)
if(QUILLON_CLANG_FORMAT AND EXISTS ${CMAKE_SOURCE_DIR}/.git)
  add_test(NAME style_format COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-format)
  set_tests_properties(style_format PROPERTIES LABELS style TIMEOUT 120)
endif()
