# Strict warnings on our own code only; third-party headers come in as system includes.
# SHOUPIN_WERROR makes them fail the build (scripts/build and so CI turn it on); it stays off by
# default so that a newer compiler's new warnings do not stop someone building a release.
function(shoupin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(NOT SHOUPIN_WERROR)
    return()
  endif()
  target_compile_options(${target} PRIVATE -Werror)
  # With optimisation, GCC 12 reports false overlaps and bounds inside libstdc++'s string and vector
  # code (GCC bugs 105651, 107852); the warnings stay on, they just do not fail the build there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-error=restrict -Wno-error=array-bounds
                                             -Wno-error=stringop-overflow)
  endif()
endfunction()
