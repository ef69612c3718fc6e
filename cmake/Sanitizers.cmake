# AddressSanitizer + UndefinedBehaviorSanitizer for the whole tree; any finding stops the test.
if(ORVEL_SANITIZE)
    set(ORVEL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
        -fno-omit-frame-pointer)
    add_compile_options(${ORVEL_SANITIZER_FLAGS})
    add_link_options(-fsanitize=address,undefined)
endif()
