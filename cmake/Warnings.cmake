# Strict warnings on our own code only; third-party headers come in as system includes.
function(shoupin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # GCC 12 reports false -Wrestrict overlaps inside libstdc++'s string code at -O3 (GCC bug
  # 105651); the warning stays on, it just does not fail the build there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-error=restrict)
  endif()
endfunction()
