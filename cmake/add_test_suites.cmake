# Included by CTest (see KarvoTestSuites.cmake): adds one test per suite of
# `suites_program`, each running that suite's tests in one process.
if(NOT EXISTS "${suites_program}")
  # As GoogleTest's own discovery does: a test that fails and names what is missing.
  add_test("${suites_label}_NOT_BUILT" "${suites_label}_NOT_BUILT")
  return()
endif()

foreach(entry IN LISTS suites_environment)
  string(REGEX MATCH "^([^=]+)=(.*)$" pair "${entry}")
  set(ENV{${CMAKE_MATCH_1}} "${CMAKE_MATCH_2}")
endforeach()
execute_process(COMMAND "${suites_program}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT "${suites_timeout}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${suites_program} failed (${result}):\n${listing}\n${errors}")
endif()

# A suite's line starts at the line's start ("Suite." or "Prefix/Suite.", a typed one
# followed by a comment); its tests' lines are indented.
string(REGEX MATCHALL "(^|\n)[A-Za-z_][A-Za-z0-9_/]*\\." suite_lines "${listing}")
foreach(line IN LISTS suite_lines)
  string(REGEX REPLACE "^\n?(.*)\\.$" "\\1" suite "${line}")
  add_test("${suite}" "${suites_program}" "--gtest_filter=${suite}.*")
  set_tests_properties("${suite}" PROPERTIES
    LABELS "${suites_label}" TIMEOUT "${suites_timeout}" ENVIRONMENT "${suites_environment}")
endforeach()
