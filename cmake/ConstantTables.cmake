# Sources whose tables the compiler works out at build time (the network's
# lexer) need more constant-evaluation steps than clang allows by default
# (GCC's budget is large enough). Included by the tree and by the fuzz build.
function(corvane_constant_tables target source)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS
                                "-fconstexpr-steps=30000000")
  endif()
endfunction()
