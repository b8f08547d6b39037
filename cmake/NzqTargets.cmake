# Every library and test program compiles its sources in batches of NZQ_UNITY_BATCH files (0: one
# by one), which parses the shared headers once per batch: a whole build with its tests takes
# about 40 % less CPU time. Names at file scope (anonymous namespaces, statics) are therefore unique in a folder.
set(NZQ_UNITY_BATCH 8 CACHE STRING "Sources compiled together in one unit (0: each on its own)")
function(nzq_unity name)
  if(NZQ_UNITY_BATCH GREATER 0)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${NZQ_UNITY_BATCH})
    # A source included into a batch counts as a header to GCC, which then warns about every
    # test fixture in an anonymous namespace.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()

# nzq_compile_alone(<files...>)
# Sources of this folder kept out of the batches: they define a file-scope name that another file
# of the same target defines too.
function(nzq_compile_alone)
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# nzq_library(<name> SOURCES <files...> [DEPS <targets...>] [PRIVATE_DEPS <targets...>])
# One library per folder; its headers are included by their path below the repository root
# (#include "system/defines/XAString.h").
function(nzq_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY NZQ_LIBRARIES ${name})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    nzq_unity(${name})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# _nzq_links_to(<out> <wanted> <targets...>): TRUE in out when one of the targets links the
# wanted one, directly or through the libraries it links.
function(_nzq_links_to out wanted)
  set(pending ${ARGN})
  set(seen)
  while(pending)
    list(POP_FRONT pending item)
    if(item MATCHES "^\\$<LINK_ONLY:(.*)>$")
      set(item "${CMAKE_MATCH_1}")
    endif()
    if(item STREQUAL wanted)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(NOT TARGET "${item}" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${item}")
    get_target_property(type ${item} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${item} LINK_LIBRARIES)
      if(links)
        list(APPEND pending ${links})
      endif()
    endif()
    get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
    if(links)
      list(APPEND pending ${links})
    endif()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# nzq_startup_object(<library> <source>): the start-up of a library of windows that a program
# installs at start-up (the codec layers' dialogs): the source installs them before main, in the
# programs that link the library and do not start through the program's main (nzq_ui_startup).
function(nzq_startup_object library source)
  add_library(${library}_startup OBJECT ${source})
  target_link_libraries(${library}_startup PUBLIC ${library})
  set_property(GLOBAL APPEND PROPERTY NZQ_STARTUP_LIBRARIES ${library})
endfunction()

# nzq_ui_startup(<program> <deps...>): a program that uses the window layer and does not start
# through AfxWinMain gets its start-up (platform/ui/UiStartup.cpp: the standard controls and the
# default backend installed before main), and the start-up of each library of windows it links
# (nzq_startup_object).
function(nzq_ui_startup program)
  _nzq_links_to(uses_ui platform_ui_core ${ARGN})
  if(uses_ui AND TARGET platform_ui_startup)
    target_link_libraries(${program} PRIVATE platform_ui_startup)
  endif()
  get_property(libraries GLOBAL PROPERTY NZQ_STARTUP_LIBRARIES)
  foreach(library IN LISTS libraries)
    _nzq_links_to(uses ${library} ${ARGN})
    if(uses)
      target_link_libraries(${program} PRIVATE ${library}_startup)
    endif()
  endforeach()
endfunction()

# Two bounds in real time catch a test that hangs. Every wait inside a test is bounded on its own,
# so these only catch what slips through, and are set for a loaded machine, a few times the
# slowest measured with every core busy (load 22 on 8 cores, CTest running 4 programs at once):
# - NZQ_TEST_HANG_SECONDS: one test running longer is named on standard error and its program
#   aborted by the watchdog every test program links (tests/watchdog). Slowest test: 78 s with
#   the sanitizers (a show file's images read on every number of lanes), 47 s without (an AVI
#   file filled up to a full disk at every byte).
# - NZQ_TEST_TIMEOUT_SECONDS: the time CTest gives one entry (nzq_test_entries: a group of at most
#   NZQ_TESTS_PER_ENTRY tests of a program). A calm entry takes at most a quarter of it.
if(NZQ_SANITIZE)
  set(NZQ_TEST_HANG_SECONDS 480)
else()
  set(NZQ_TEST_HANG_SECONDS 300)
endif()
set(NZQ_TEST_TIMEOUT_SECONDS 900)
# A program runs as one CTest entry per group of this many of its tests, so that CTest spreads a
# long program over the cores and no entry nears its limit, while the start-ups of the programs
# (a second of CPU each, with the sanitizers) stay few.
set(NZQ_TESTS_PER_ENTRY 24 CACHE STRING "Tests of a program that one CTest entry runs at most")

# nzq_test_watchdog(<program>): links the watchdog into a test program.
function(nzq_test_watchdog program)
  target_sources(${program} PRIVATE $<TARGET_OBJECTS:nzq_test_watchdog>)
endfunction()

# nzq_test_entries(<name> PROGRAM <target> [FILTER <gtest filter>] [ENVIRONMENT <VAR=value>...]
#                  [FRESH_FOLDER <folder>] [TESTS_PER_ENTRY <n>])
# Registers the GoogleTest program's tests (those FILTER selects) with CTest: each time the program
# is linked it lists them (cmake/NzqTestList.cmake, in the entries' environment) into
# <name>.tests beside it, and CTest then reads them as entries of their own
# (cmake/NzqTestEntries.cmake): <name> where they fit one entry, else <name>/1 ... <name>/k, test i
# of the list in entry i mod k (a suite's slow tests end up in different entries), each with its
# names in --gtest_filter. Entries may run at the same time: a test keeps its files in folders of
# its own. FRESH_FOLDER: a folder that each entry gets anew, emptied before it starts
# (<folder>-<i> where there are several); "<FOLDER>" in ENVIRONMENT stands for it.
# TESTS_PER_ENTRY: fewer than NZQ_TESTS_PER_ENTRY for a program whose tests take long.
function(nzq_test_entries name)
  cmake_parse_arguments(ARG "" "PROGRAM;FILTER;FRESH_FOLDER;TESTS_PER_ENTRY" "ENVIRONMENT" ${ARGN})
  if(NOT ARG_TESTS_PER_ENTRY)
    set(ARG_TESTS_PER_ENTRY ${NZQ_TESTS_PER_ENTRY})
  endif()
  set(listing "${CMAKE_CURRENT_BINARY_DIR}/${name}.tests")
  set(settings "set(NZQ_ENTRY_NAME [==[${name}]==])
set(NZQ_ENTRY_PROGRAM [==[$<TARGET_FILE:${ARG_PROGRAM}>]==])
set(NZQ_ENTRY_FILTER [==[${ARG_FILTER}]==])
set(NZQ_ENTRY_ENVIRONMENT [==[${ARG_ENVIRONMENT}]==])
set(NZQ_ENTRY_FOLDER [==[${ARG_FRESH_FOLDER}]==])
set(NZQ_ENTRY_LISTING [==[${listing}]==])
set(NZQ_ENTRY_TIMEOUT ${NZQ_TEST_TIMEOUT_SECONDS})
set(NZQ_TESTS_PER_ENTRY ${ARG_TESTS_PER_ENTRY})
")
  set(lister "${CMAKE_CURRENT_BINARY_DIR}/${name}-list.cmake")
  set(entries "${CMAKE_CURRENT_BINARY_DIR}/${name}-entries.cmake")
  file(GENERATE OUTPUT "${lister}" CONTENT "${settings}include([==[${PROJECT_SOURCE_DIR}/cmake/NzqTestList.cmake]==])\n")
  file(GENERATE OUTPUT "${entries}" CONTENT "${settings}include([==[${PROJECT_SOURCE_DIR}/cmake/NzqTestEntries.cmake]==])\n")
  add_custom_command(TARGET ${ARG_PROGRAM} POST_BUILD COMMAND ${CMAKE_COMMAND} -P "${lister}"
    COMMENT "Listing the tests of ${name}" VERBATIM)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${entries}")
endfunction()

# nzq_test(<name> SOURCES <files...> DEPS <targets...> [ENVIRONMENT <VAR=value>...] [NO_UI_STARTUP]
#          [TESTS_PER_ENTRY <n>])
# One GoogleTest program per library, its tests registered with CTest under its name
# (nzq_test_entries), run with the given environment. A program that uses the window layer gets
# its start-up, unless NO_UI_STARTUP (tests of the window layer's core and backends, which install
# what they test themselves).
function(nzq_test name)
  cmake_parse_arguments(ARG "NO_UI_STARTUP" "TESTS_PER_ENTRY" "SOURCES;DEPS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  nzq_unity(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  nzq_test_watchdog(${name})
  if(NOT ARG_NO_UI_STARTUP)
    nzq_ui_startup(${name} ${ARG_DEPS})
  endif()
  nzq_test_entries(${name} PROGRAM ${name} ENVIRONMENT ${ARG_ENVIRONMENT} TESTS_PER_ENTRY ${ARG_TESTS_PER_ENTRY})
  set_property(GLOBAL APPEND PROPERTY NZQ_TEST_PROGRAMS ${name})
endfunction()

# nzq_bench(<name> SOURCES <files...> DEPS <targets...>)
function(nzq_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} bench_scratch bench_runs bench_main benchmark::benchmark)
  set_property(GLOBAL APPEND PROPERTY NZQ_BENCH_PROGRAMS ${name})
  nzq_ui_startup(${name} ${ARG_DEPS})
endfunction()

# The link check (scripts/check-layers.sh) reads <build>/nzq-links.txt, which nzq_write_links
# writes at the end of the configuration: a line "library <name> <linked>..." for every library
# of nzq_library and "test <name> <linked>..." for every test program of nzq_test, with the
# targets each links itself (public and private), and a line "fuzz <name> <linked>..." for every
# fuzz target, recorded by nzq_record_fuzz_target from the fuzz targets' list, so that a build
# without them (NZQ_FUZZ off) checks them as well.
function(nzq_record_fuzz_target name)
  list(JOIN ARGN " " links)
  set_property(GLOBAL APPEND PROPERTY NZQ_FUZZ_LINKS "fuzz ${name} ${links}")
endfunction()

# _nzq_link_line(<out> <kind> <target>): "<kind> <target> <linked>..." for the record.
function(_nzq_link_line out kind target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(links ${target} LINK_LIBRARIES)
  endif()
  set(names "")
  foreach(link IN LISTS links)
    if(link MATCHES "^\\$<LINK_ONLY:(.*)>$")
      set(link "${CMAKE_MATCH_1}")
    endif()
    if(link)
      list(APPEND names "${link}")
    endif()
  endforeach()
  list(JOIN names " " names)
  set(${out} "${kind} ${target} ${names}" PARENT_SCOPE)
endfunction()

function(nzq_write_links)
  set(lines "")
  get_property(libraries GLOBAL PROPERTY NZQ_LIBRARIES)
  foreach(library IN LISTS libraries)
    _nzq_link_line(line library ${library})
    string(APPEND lines "${line}\n")
  endforeach()
  get_property(programs GLOBAL PROPERTY NZQ_TEST_PROGRAMS)
  foreach(program IN LISTS programs)
    _nzq_link_line(line test ${program})
    string(APPEND lines "${line}\n")
  endforeach()
  get_property(fuzzTargets GLOBAL PROPERTY NZQ_FUZZ_LINKS)
  foreach(line IN LISTS fuzzTargets)
    string(APPEND lines "${line}\n")
  endforeach()
  file(WRITE "${PROJECT_BINARY_DIR}/nzq-links.txt" "${lines}")
endfunction()
