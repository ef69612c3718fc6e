# AddressSanitizer + UndefinedBehaviorSanitizer for the whole tree; any finding stops the test.
if(ORVEL_SANITIZE)
    set(ORVEL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    add_compile_options(${ORVEL_SANITIZER_FLAGS})
    add_link_options(-fsanitize=address,undefined)
endif()

# libFuzzer targets (tests/fuzz): clang only. The libraries get the fuzzer's coverage
# instrumentation and AddressSanitizer + UndefinedBehaviorSanitizer; each fuzz target links the
# fuzzer's runtime, which the libraries' instrumentation resolves against.
if(ORVEL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "ORVEL_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
        -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# ThreadSanitizer for the concurrency stress test (tests/stress).
if(ORVEL_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
