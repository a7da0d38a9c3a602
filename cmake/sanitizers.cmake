# -DLYRETTE_SANITIZE=ON builds every target (program, tests, benchmarks) with AddressSanitizer
# and UndefinedBehaviorSanitizer. Undefined behaviour ends the process, so a finding fails its
# test instead of scrolling by. Run the tests as .ci/run does (README, "Sanitizer build").
option(LYRETTE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(LYRETTE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
