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

# corvane_test(<target> [DEPENDS libs...])
# One GoogleTest executable of every .cpp in the calling folder, registered with CTest.
function(corvane_test target)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main Threads::Threads)
  corvane_test_options(${target})
  target_compile_definitions(${target} PRIVATE
    CORVANE_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    CORVANE_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 ENVIRONMENT "CORVANE_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endfunction()
