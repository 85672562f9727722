# Strict warnings on our own code only; third-party headers come in as system includes.
function(shoupin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
