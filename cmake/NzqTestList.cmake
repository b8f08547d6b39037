# Run after a test program is linked (nzq_test_entries in NzqTargets.cmake, which sets the
# NZQ_ENTRY_ variables before it includes this): writes the names of the tests that the entries'
# filter selects to NZQ_ENTRY_LISTING, one "Suite.Test" a line, in the program's order, without
# the disabled ones. The program runs in the entries' environment, as its start-up may already
# write settings there. A program that cannot list its tests leaves no list: CTest then runs it
# as one entry, which shows why.
file(REMOVE "${NZQ_ENTRY_LISTING}")
set(folder "${NZQ_ENTRY_LISTING}.folder")
set(environment)
foreach(variable IN LISTS NZQ_ENTRY_ENVIRONMENT)
  string(REPLACE "<FOLDER>" "${folder}" variable "${variable}")
  list(APPEND environment "${variable}")
endforeach()
set(filter)
if(NZQ_ENTRY_FILTER)
  set(filter "--gtest_filter=${NZQ_ENTRY_FILTER}")
endif()
file(REMOVE_RECURSE "${folder}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} "${NZQ_ENTRY_PROGRAM}" --gtest_list_tests ${filter}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
file(REMOVE_RECURSE "${folder}")
if(NOT result EQUAL 0)
  message(WARNING "${NZQ_ENTRY_PROGRAM} does not list its tests (${result}): ${errors}")
  return()
endif()

# The listing: a suite's line ("Suite." and perhaps "  # TypeParam = ...") followed by its tests
# ("  Test" and perhaps "  # GetParam() = ..."); other lines (what a main prints first) have no
# dot at their end.
string(REPLACE ";" "," output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(names "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #]+\\.)( |$)")
    set(suite "${CMAKE_MATCH_1}")
  elseif(suite AND line MATCHES "^  ([^ ]+)")
    set(test "${CMAKE_MATCH_1}")
    if(NOT suite MATCHES "^DISABLED_|/DISABLED_" AND NOT test MATCHES "^DISABLED_")
      string(APPEND names "${suite}${test}\n")
    endif()
  else()
    set(suite "")
  endif()
endforeach()
file(WRITE "${NZQ_ENTRY_LISTING}" "${names}")
