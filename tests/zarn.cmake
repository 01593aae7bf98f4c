# Zarn container: the generated test media for every test, the zarn tests' extras
# and the bounded fuzz run. Included by tests/CMakeLists.txt after the test executables exist.

# Test media: scripts/make-test-media writes ${CMAKE_BINARY_DIR}/testmedia (QUILLON_MEDIA_DIR)
# at build time (target "testmedia", part of "all"; cached by content, so a build with
# nothing new takes about a second). The CTest fixture "testmedia" makes the same files
# again if they went missing; tests may add it to their FIXTURES_REQUIRED.
set(QUILLON_TESTMEDIA_COMMAND ${CMAKE_SOURCE_DIR}/scripts/make-test-media
    ${CMAKE_BINARY_DIR}/testmedia $<TARGET_FILE:quillon>)
add_custom_target(testmedia ALL COMMAND ${QUILLON_TESTMEDIA_COMMAND} VERBATIM
                  COMMENT "Test media (cached) in ${CMAKE_BINARY_DIR}/testmedia")
add_dependencies(testmedia quillon)
add_test(NAME testmedia COMMAND ${QUILLON_TESTMEDIA_COMMAND})
set_tests_properties(testmedia PROPERTIES FIXTURES_SETUP testmedia TIMEOUT 300)

# The demuxer tests run the fuzz harness's step over the committed seeds and crash cases.
if(TARGET media_zarn)
  target_sources(media_zarn PRIVATE ${CMAKE_SOURCE_DIR}/tests/fuzz/zarn_fuzz.c)
endif()

# The hand-built containers of the demuxer tests are the fuzzer's seeds: the tests write them
# to ${CMAKE_BINARY_DIR}/fuzz-zarn/seeds (tests/fuzz/seeds is a committed snapshot).
set(QUILLON_ZARN_SEEDS ${CMAKE_BINARY_DIR}/fuzz-zarn/seeds)
foreach(t media_zarn media_zarn_malformed)
  if(TEST ${t})
    set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT "QUILLON_ZARN_SEEDS=${QUILLON_ZARN_SEEDS}")
    set_property(TEST ${t} APPEND PROPERTY FIXTURES_SETUP zarn_seeds)
    set_property(TEST ${t} APPEND PROPERTY FIXTURES_REQUIRED testmedia)
  endif()
endforeach()
if(TEST tools_pack)
  set_property(TEST tools_pack APPEND PROPERTY FIXTURES_REQUIRED testmedia)
endif()

# The bounded fuzz run (clang, ASan + UBSan, apart from this build): about a minute of
# fuzzing after the committed regression cases. A longer run: scripts/fuzz --time 3600.
add_test(NAME zarn_fuzz
         COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz --time 60 --build ${CMAKE_BINARY_DIR}/fuzz-zarn
                 --seeds ${QUILLON_ZARN_SEEDS})
set_tests_properties(zarn_fuzz PROPERTIES TIMEOUT 400 LABELS fuzz FIXTURES_REQUIRED zarn_seeds)
