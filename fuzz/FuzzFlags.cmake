# Compiler flags of the libFuzzer build (-DQEL_FUZZ=ON, clang only): every library is built with
# coverage instrumentation, AddressSanitizer and UndefinedBehaviorSanitizer; the harnesses link
# libFuzzer's main (fuzz/CMakeLists.txt).
option(QEL_FUZZ "Build the fuzz harnesses as libFuzzer programs (clang)" OFF)

if(QEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QEL_FUZZ needs clang (CC=clang CXX=clang++), not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  # UBSan's function check fails on the indirect calls into coroutine frames under
  # fuzzer-no-link, so it is left out of this build.
  add_compile_options(-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize=function
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
