# The fuzzers and the sanitized engine copy they link (SHOUPIN_FUZZ, clang only): coverage for
# libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, any report ending the run.
set(SHOUPIN_SANITIZERS address,undefined)

# A library the fuzzers link: instrumented, and passing the sanitizer runtimes on to them.
function(shoupin_sanitized_library target)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,${SHOUPIN_SANITIZERS}
                                           -fno-sanitize-recover=undefined -g -O1)
  target_link_options(${target} INTERFACE -fsanitize=${SHOUPIN_SANITIZERS})
endfunction()

function(shoupin_fuzzer target)
  target_compile_options(${target} PRIVATE -fsanitize=fuzzer,${SHOUPIN_SANITIZERS}
                                           -fno-sanitize-recover=undefined -g -O1)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,${SHOUPIN_SANITIZERS})
  shoupin_warnings(${target})
endfunction()
