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
# optimising), and the program is linked as a fixed-address executable. CTest
# starts each case in a process of its own, and a position-independent test
# program spends most of a short case applying its relocations, millions of
# them in the sanitizer build.
function(corvane_test_options target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
  target_link_options(${target} PRIVATE -no-pie)
endfunction()

# corvane_test_program(<target> SOURCES files... [DEPENDS libs...])
# One GoogleTest executable of the named sources, registered with CTest: the
# test options, the test data, build and source folders as definitions, and
# its cases discovered from the built program.
function(corvane_test_program target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main Threads::Threads)
  corvane_test_options(${target})
  target_compile_definitions(${target} PRIVATE
    CORVANE_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    CORVANE_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 ENVIRONMENT "CORVANE_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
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
set(CORVANE_VIEW_TEST_SOURCES ${CMAKE_SOURCE_DIR}/tests/net/engine.cpp ${CMAKE_SOURCE_DIR}/tests/net/peer.cpp
    ${CMAKE_SOURCE_DIR}/tests/browserview/view_fixture.cpp)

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
  target_sources(${target} PRIVATE ${fixture} ${ARG_SOURCES})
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
