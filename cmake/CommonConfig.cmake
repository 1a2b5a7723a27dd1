# Flags shared by every target of the project, carried by one interface target.
add_library(taxi_common_cfg INTERFACE)

target_compile_features(taxi_common_cfg INTERFACE cxx_std_20)

target_compile_definitions(taxi_common_cfg INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_USE_QSTRINGBUILDER
    QT_NO_KEYWORDS
    QT_DISABLE_DEPRECATED_BEFORE=0x060400
    TAXI_APP_VERSION="${PROJECT_VERSION}"
)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(taxi_common_cfg INTERFACE
        -Wall -Wextra -pedantic -Wold-style-cast -Wshadow=local -Wnon-virtual-dtor)
    option(TAXI_WERROR "Treat compiler warnings as errors" OFF)
    if(TAXI_WERROR)
        target_compile_options(taxi_common_cfg INTERFACE -Werror)
    endif()
    option(TAXI_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
    # Fuzz targets (fuzz/): libFuzzer with address and undefined-behaviour checks, clang only.
    option(TAXI_FUZZ "Build the fuzz targets (needs clang with libFuzzer)" OFF)
    if(TAXI_FUZZ)
        if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
            message(FATAL_ERROR "TAXI_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
        endif()
        target_compile_options(taxi_common_cfg INTERFACE
            -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
        target_link_options(taxi_common_cfg INTERFACE -fsanitize=address,undefined)
    endif()
    if(TAXI_SANITIZE)
        target_compile_options(taxi_common_cfg INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
        target_link_options(taxi_common_cfg INTERFACE -fsanitize=address,undefined)
    endif()
endif()
