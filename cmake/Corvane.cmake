# corvane_library(<target> [DEPENDS libs...] [EXCLUDE regex])
# A static library of every .cpp/.c under the calling folder (recursively).
function(corvane_library target)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(NOT srcs)
    return()
  endif()
  add_library(${target} STATIC ${srcs})
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
endfunction()

# corvane_test_options(<target>)
# What every test program gets: the test code itself is built at -O1 in the
# optimised builds (it is compiled far more often than it is worth
# optimising), GoogleTest and the standard headers come precompiled once
# (tests/common/support's corvane_test_main: parsing them was over a third of a test
# file's compile), and the program is linked as a fixed-address executable
# (a position-independent test program spends a good part of a short run
# applying its relocations, millions of them in the sanitizer build).
# CORVANE_TEST_LINE_TABLES=OFF compiles the test code without debug
# information (a seventh of its compile time): a failed check names its file
# and line itself, and a sanitizer's report keeps the product's lines.
# CORVANE_TEST_UBSAN=OFF leaves the undefined-behaviour checks out of the
# test code in the sanitizer build (a fifth of its compile time); the
# product's code keeps them, and the test code keeps AddressSanitizer.
function(corvane_test_options target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
  if(NOT CORVANE_TEST_LINE_TABLES)
    target_compile_options(${target} PRIVATE -g0)
  endif()
  if(CORVANE_SANITIZE AND NOT CORVANE_TEST_UBSAN)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
  target_link_options(${target} PRIVATE -no-pie)
  # Fixed-address code throughout: the precompiled header and every file
  # that uses it are compiled alike. A folder whose programs cannot be (Qt's
  # need position-independent code) sets CORVANE_TEST_NO_PCH: each of its
  # programs then precompiles the header for itself.
  if(CORVANE_TEST_NO_PCH)
    target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common/support/test_pch.h)
    return()
  endif()
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  if(NOT target STREQUAL "corvane_test_main")
    target_precompile_headers(${target} REUSE_FROM corvane_test_main)
  endif()
endfunction()

# The folders every test program and shared test fixture sees as definitions.
function(corvane_test_definitions target)
  target_compile_definitions(${target} PRIVATE
    CORVANE_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    CORVANE_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endfunction()

# Fixture sources that several test programs share are compiled once, each as
# an object library of tests/common/support (its name is the file's path with "/"
# and "." as "_"); a test program that names one among its sources links the
# object library instead.
set(CORVANE_SHARED_TEST_SOURCES
    tests/common/net/engine.cpp tests/common/net/peer.cpp tests/network/cache/cache_fixture.cpp tests/ui/app/view/browser/view_fixture.cpp
    tests/standins/core/core_fixture.cpp tests/ui/app/view/webview/webview_fixture.cpp tests/crypto/pk/pk_test_util.cpp
    tests/crypto/cert/cert_test_util.cpp tests/network/auth/cookie_fixture.cpp tests/ui/feeds/feed_fixture.cpp
    tests/ui/screens/feeds/feedscreens_fixture.cpp)
function(corvane_shared_test_source_target out file)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${file})
  string(REGEX REPLACE "[/.]" "_" name "corvane_shared_${rel}")
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# corvane_test_sources(<target> files...)
# Adds sources to a test program: a shared fixture source as its object
# library, any other file as a source of the program.
function(corvane_test_sources target)
  foreach(file ${ARGN})
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${file})
    if(rel IN_LIST CORVANE_SHARED_TEST_SOURCES)
      corvane_shared_test_source_target(shared ${file})
      target_link_libraries(${target} PRIVATE ${shared})
    else()
      target_sources(${target} PRIVATE ${file})
    endif()
  endforeach()
endfunction()

# Test programs run one process each under CTest (a case runs alone by hand
# with --gtest_filter). A program that runs long is split into shards
# (gtest's own GTEST_TOTAL_SHARDS) so that the suite's processes finish
# together; CORVANE_TEST_SHARDS_<program> gives their number and
# CORVANE_TEST_COST_<program> its seconds in the sanitizer build, which CTest
# uses to start the longest first. A program past its time-out prints the
# stacks of its threads first (tests/common/support/test_main.cpp).
set(CORVANE_TEST_TIMEOUT 1200)
include(${CMAKE_CURRENT_LIST_DIR}/TestShards.cmake)
function(corvane_add_test_program target)
  set(shards 1)
  if(DEFINED CORVANE_TEST_SHARDS_${target})
    set(shards ${CORVANE_TEST_SHARDS_${target}})
  endif()
  set(cost 1)
  if(DEFINED CORVANE_TEST_COST_${target})
    math(EXPR cost "${CORVANE_TEST_COST_${target}} / ${shards}")
  endif()
  math(EXPR watchdog "${CORVANE_TEST_TIMEOUT} - 60")
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    if(shards EQUAL 1)
      set(name ${target})
      set(shard_env "")
    else()
      math(EXPR number "${i} + 1")
      set(name ${target}.${number}of${shards})
      set(shard_env "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}")
    endif()
    add_test(NAME ${name} COMMAND ${target} --gtest_brief=1 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${CORVANE_TEST_TIMEOUT} COST ${cost}
      ENVIRONMENT "CORVANE_BIN_DIR=${CMAKE_BINARY_DIR}/bin;CORVANE_TEST_WATCHDOG=${watchdog};${shard_env}")
  endforeach()
endfunction()

# corvane_test_program(<target> SOURCES files... [DEPENDS libs...])
# One GoogleTest executable of the named sources, registered with CTest: the
# test options, the test data, build and source folders as definitions, and
# the shared main with its watchdog.
function(corvane_test_program target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${target})
  corvane_test_sources(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE corvane_test_main ${ARG_DEPENDS} GTest::gtest Threads::Threads)
  corvane_test_options(${target})
  corvane_test_definitions(${target})
  corvane_add_test_program(${target})
endfunction()

# corvane_test(<target> [DEPENDS libs...])
# One GoogleTest executable of every .cpp in the calling folder, registered with CTest.
function(corvane_test target)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  corvane_test_program(${target} SOURCES ${srcs} DEPENDS ${ARG_DEPENDS})
endfunction()

# What a test of the browser view needs: the library started in the test
# program with the real components (the storage archive first, so that its
# real entry is linked instead of the component table's placeholder) and the
# browser application's own component, no test application; the started
# engine, the loopback peers and the browser view tests' fixture and page
# server; and the stand-in core's module built before the program runs.
set(CORVANE_VIEW_TEST_LIBS corvane_storage corvane_ui corvane_components corvane_network corvane_middleware
    corvane_framework corvane_testhost CorvanePlatform)
set(CORVANE_VIEW_TEST_SOURCES ${CMAKE_SOURCE_DIR}/tests/common/net/engine.cpp ${CMAKE_SOURCE_DIR}/tests/common/net/peer.cpp
    ${CMAKE_SOURCE_DIR}/tests/ui/app/view/browser/view_fixture.cpp)

# corvane_view_test(<target> [SOURCES files...] [DEPENDS libs...])
# corvane_test of the calling folder on the browser view's started library
# (above); SOURCES are further fixture sources compiled in, DEPENDS further
# libraries.
function(corvane_view_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  corvane_test(${target} DEPENDS ${CORVANE_VIEW_TEST_LIBS} ${ARG_DEPENDS})
  if(NOT TARGET ${target})
    return()
  endif()
  set(fixture ${CORVANE_VIEW_TEST_SOURCES})
  # The browser view's own folder globs its fixture already.
  list(FILTER fixture EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/")
  corvane_test_sources(${target} ${fixture} ${ARG_SOURCES})
  add_dependencies(${target} BrowserCoreComponent)
endfunction()

# corvane_frame_test(<target> SOURCES files... [DEPENDS libs...])
# A second test program of a folder whose other tests run on the tests'
# application component: the named sources (kept out of the folder's glob,
# for example as .cc files) on the browser view's started library (above),
# where the real browser application and its main frame run instead.
function(corvane_frame_test target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  corvane_test_program(${target} SOURCES ${ARG_SOURCES} ${CORVANE_VIEW_TEST_SOURCES}
                       DEPENDS ${CORVANE_VIEW_TEST_LIBS} ${ARG_DEPENDS})
  add_dependencies(${target} BrowserCoreComponent)
endfunction()
