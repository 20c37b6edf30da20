# One CTest test per test suite of a GoogleTest program.
#
# A test process costs a fraction of a second before its first test runs (the
# application object, the platform plugin, the fonts): as much as most tests take
# themselves. Running each suite in one process keeps `ctest -R Suite` and `ctest -L
# area` working while paying that start once per suite instead of once per test.
# Run a single test with the program's own filter, e.g.
# `build/tests/karvo_tests_services --gtest_filter=Suite.Test`.
#
# The suites are listed when CTest starts (the program must be built by then), so a
# suite added to a source needs no new CMake run.
set(KARVO_ADD_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/add_test_suites.cmake")

function(karvo_add_test_suites target)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "ENVIRONMENT" ${ARGN})
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(suites_program [==[$<TARGET_FILE:${target}>]==])
set(suites_label [==[${ARG_LABEL}]==])
set(suites_timeout [==[${ARG_TIMEOUT}]==])
set(suites_environment [==[${ARG_ENVIRONMENT}]==])
include([==[${KARVO_ADD_TEST_SUITES_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
