# Project-wide compile options: warnings as errors and Windows-1251 execution charset,
# so every text literal is stored in the binaries as the host expects it.
option(KF_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(WIN32)
    set(KF_PLATFORM win32)
else()
    set(KF_PLATFORM headless)
endif()

if(WIN32)
    set(KF_DIST_DIR "${CMAKE_SOURCE_DIR}/dist/win32")
else()
    set(KF_DIST_DIR "${CMAKE_SOURCE_DIR}/dist/native")
endif()
if(KF_SANITIZE)
    set(KF_DIST_DIR "${CMAKE_BINARY_DIR}/dist")
endif()

function(kf_apply_project_options)
    add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Werror -fexec-charset=CP1251)
    if(KF_SANITIZE)
        add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                            -fno-omit-frame-pointer)
        add_link_options(-fsanitize=address,undefined)
    endif()
endfunction()
