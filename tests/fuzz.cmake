# Fuzz targets beyond the zarn demuxer: the course document through the course page and the
# exam panel (fuzz_course), and the upload record check of `quillon serve` (fuzz_upload).
# In a build whose QUILLON_SANITIZE has libFuzzer's coverage (scripts/sanitize address) they
# link libFuzzer; in any other build they link a small driver that runs the committed seeds
# and crash cases once, as the tests course_fuzz_cases and upload_fuzz_cases.
set(QUILLON_FUZZ_DIR ${CMAKE_SOURCE_DIR}/tests/fuzz)
# The record check is part of the `quillon` program's sources; its libraries are found again
# here, since imported targets are local to tools/.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(Threads REQUIRED)
add_executable(fuzz_course ${QUILLON_FUZZ_DIR}/fuzz_course.cpp)
target_link_libraries(fuzz_course PRIVATE quillon_gui quillon_resources quillon_testsupport
                      quillon_common)
add_executable(fuzz_upload ${QUILLON_FUZZ_DIR}/fuzz_upload.cpp
  ${CMAKE_SOURCE_DIR}/tools/CourseServer.cpp ${CMAKE_SOURCE_DIR}/tools/CourseFolder.cpp
  ${CMAKE_SOURCE_DIR}/tools/UploadStore.cpp ${CMAKE_SOURCE_DIR}/tools/FaultPlan.cpp
  ${CMAKE_SOURCE_DIR}/tools/RequestLog.cpp)
target_link_libraries(fuzz_upload PRIVATE quillon_media quillon_captions quillon_testsupport PkgConfig::HTTPLIB
                      Threads::Threads Qt5::Sql Qt5::Network quillon_common)

if(QUILLON_SANITIZE MATCHES "fuzzer")
  foreach(t fuzz_course fuzz_upload)
    target_link_options(${t} PRIVATE -fsanitize=fuzzer)
  endforeach()
else()
  foreach(kind course upload)
    target_sources(fuzz_${kind} PRIVATE ${QUILLON_FUZZ_DIR}/fuzz_driver.cpp)
    add_test(NAME ${kind}_fuzz_cases COMMAND fuzz_${kind} ${QUILLON_FUZZ_DIR}/${kind}/seeds
             ${QUILLON_FUZZ_DIR}/${kind}/crashes)
    set_tests_properties(${kind}_fuzz_cases PROPERTIES TIMEOUT 300 LABELS fuzz
                         ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endforeach()
endif()

# The bounded libFuzzer runs, from the sanitizer build's targets (tests/sanitizers.cmake).
if(QUILLON_SANITIZER_RUNS AND NOT QUILLON_SANITIZE)
  set(QUILLON_ASAN_DIR ${CMAKE_BINARY_DIR}-asan) # as in tests/sanitizers.cmake
  foreach(kind course upload)
    set(dict)
    if(EXISTS ${QUILLON_FUZZ_DIR}/${kind}.dict)
      set(dict --dict ${QUILLON_FUZZ_DIR}/${kind}.dict)
    endif()
    add_test(NAME ${kind}_fuzz
             COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz-run ${QUILLON_ASAN_DIR}/tests/fuzz_${kind}
                     ${QUILLON_FUZZ_DIR}/${kind} --time 45 --work ${CMAKE_BINARY_DIR}/fuzz-${kind}
                     ${dict})
    set_tests_properties(${kind}_fuzz PROPERTIES TIMEOUT 400 LABELS fuzz
                         FIXTURES_REQUIRED sanitize_address ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endforeach()
endif()
