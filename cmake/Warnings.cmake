# Strict warnings on our own code only; third-party headers come in as system includes.
function(shoupin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  # At -O3, GCC 12 reports false overlaps and bounds inside libstdc++'s string and vector code
  # (GCC bugs 105651, 107852); the warnings stay on, they just do not fail the build there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-error=restrict -Wno-error=array-bounds
                                             -Wno-error=stringop-overflow)
  endif()
endfunction()
