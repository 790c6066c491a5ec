# qv_add_test_suites(TARGET [TIMEOUT seconds] [DISCOVERY_TIMEOUT seconds] [ONE_PROCESS_PER_CASE suite...]):
# registers each GoogleTest suite of the test program TARGET as one CTest test, named after the suite, that
# runs the program with --gtest_filter=Suite.*. One process per suite rather than per test case: a sanitized
# test program spends more time starting (loading its libraries, setting up the sanitizers' shadow memory and
# its program root) than most of its cases take, so a process per case made start-up the larger part of the
# test run. `ctest -R Suite` selects a suite; the program itself selects single cases (--gtest_filter). A
# failing suite's output names each failed case. A suite name that two programs use is registered for the
# second one as "program:Suite". The suites named ONE_PROCESS_PER_CASE (cases that each need a fresh process)
# keep a test of each case, "Suite.Case".
#
# The suites are listed after every link of the program (its --gtest_list_tests), into a file that CTest
# includes; a program that cannot list its tests fails the build, as it cannot be tested.
#
# Run as a script (cmake -P) this file is that listing step.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_policy(VERSION 3.25)
  execute_process(
    COMMAND "${PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${WORKING_DIRECTORY}"
    TIMEOUT ${DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    file(REMOVE "${OUTPUT}")
    message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${listing}\n${errors}")
  endif()
  # A suite line starts in the first column and ends with '.', perhaps followed by a comment naming the
  # type of a typed suite ("Suite/0.  # TypeParam = int"); its cases follow, indented.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  # A case skipped at run time (GTEST_SKIP) is listed in its suite's output; the suite passes unless a case
  # fails. (CTest's skip pattern would count a suite as skipped even when one of its cases failed.)
  # Each suite's time-out is TIMEOUT for each of its cases, as each case had when it ran alone, up to twelve
  # times TIMEOUT: a hang still ends in bounded time.
  set(suites "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(cases_${suite} "")
    elseif(line MATCHES "^  ([^ ]+)" AND suite)
      list(APPEND cases_${suite} "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(script "")
  set(count 0)
  string(REPLACE "," ";" per_case "${PER_CASE}")
  foreach(suite IN LISTS suites)
    # A disabled suite runs only on request, as GoogleTest itself has it.
    if(suite MATCHES "^DISABLED_|/DISABLED_")
      continue()
    endif()
    if(suite IN_LIST per_case)
      # A suite whose cases need a process each: a test of each case, named "Suite.Case".
      foreach(case IN LISTS cases_${suite})
        if(case MATCHES "^DISABLED_")
          continue()
        endif()
        string(APPEND script
          "add_test([==[${suite}.${case}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.${case}]==])\n"
          "set_tests_properties([==[${suite}.${case}]==] PROPERTIES TIMEOUT ${TIMEOUT}"
          " WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==])\n")
        math(EXPR count "${count} + 1")
      endforeach()
      continue()
    endif()
    list(LENGTH cases_${suite} cases)
    math(EXPR timeout "${TIMEOUT} * ${cases}")
    math(EXPR limit "12 * ${TIMEOUT}")
    if(timeout GREATER limit)
      set(timeout ${limit})
    elseif(timeout LESS TIMEOUT)
      set(timeout ${TIMEOUT})
    endif()
    # A suite name another program registered first is told apart by the program's name ("program:Suite").
    string(APPEND script
      "if(DEFINED [==[qv_suite_${suite}]==])\n"
      "  set(qv_suite_name [==[${NAME}:${suite}]==])\n"
      "else()\n"
      "  set(qv_suite_name [==[${suite}]==])\n"
      "endif()\n"
      "set([==[qv_suite_${suite}]==] 1)\n"
      "add_test(\"\${qv_suite_name}\" [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties(\"\${qv_suite_name}\" PROPERTIES TIMEOUT ${timeout}"
      " WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==])\n")
    math(EXPR count "${count} + 1")
  endforeach()
  if(count EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} lists no test suites:\n${listing}")
  endif()
  file(WRITE "${OUTPUT}" "${script}")
  return()
endif()

set(QV_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(qv_add_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT;DISCOVERY_TIMEOUT" "ONE_PROCESS_PER_CASE")
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 300)
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 60)
  endif()
  string(REPLACE ";" "," per_case "${arg_ONE_PROCESS_PER_CASE}")
  set(listing ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
      -D PROGRAM=$<TARGET_FILE:${target}>
      -D NAME=${target}
      -D OUTPUT=${listing}
      -D WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}
      -D TIMEOUT=${arg_TIMEOUT}
      -D DISCOVERY_TIMEOUT=${arg_DISCOVERY_TIMEOUT}
      "-D PER_CASE=${per_case}"
      -P ${QV_TEST_SUITES_SCRIPT}
    BYPRODUCTS ${listing}
    VERBATIM)
  # Until the program is built, CTest finds a test that says so instead of silently running nothing.
  file(WRITE ${include}
    "if(EXISTS [==[${listing}]==])\n"
    "  include([==[${listing}]==])\n"
    "else()\n"
    "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()
