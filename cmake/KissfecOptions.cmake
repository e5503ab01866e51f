# Project-wide compile options: warnings as errors and Windows-1251 execution charset,
# so every text literal is stored in the binaries as the host expects it.
option(KF_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(KF_TSAN "Build with ThreadSanitizer (the lab's workers and the interrupt flag)" OFF)
option(KF_FUZZ "Build the libFuzzer targets (clang) with ASan, UBSan and coverage instrumentation" OFF)
# For bisecting a fault: the interleaving modules run the reference form at every depth.
option(KF_REFERENCE_INTERLEAVER "Interleave every depth through the reference form" OFF)

if(KF_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KF_FUZZ needs clang: configure with the fuzz preset")
endif()
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT KF_FUZZ)
    # clang stores text literals only as UTF-8; the plug-ins' texts must be Windows-1251.
    message(FATAL_ERROR "Plug-ins are built with GCC; clang is only used for the fuzz build")
endif()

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
if(KF_SANITIZE AND KF_TSAN)
    message(FATAL_ERROR "ThreadSanitizer does not go with AddressSanitizer: one of KF_SANITIZE, KF_TSAN")
endif()
if(KF_SANITIZE OR KF_FUZZ OR KF_TSAN OR KF_REFERENCE_INTERLEAVER)
    set(KF_DIST_DIR "${CMAKE_BINARY_DIR}/dist")
endif()

if(KF_FUZZ)
    # Plug-ins, kfwin and the fuzzers share one ASan runtime, the shared one, so that modules
    # loaded at run time find it. The fuzzers link libFuzzer themselves (KF_FUZZER_RUNTIME):
    # clang's -fsanitize=fuzzer would put libstdc++ ahead of the ASan runtime.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
                    OUTPUT_VARIABLE kf_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(KF_ASAN_RUNTIME_DIR "${kf_asan_runtime}" DIRECTORY)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.fuzzer-x86_64.a
                    OUTPUT_VARIABLE KF_FUZZER_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

function(kf_apply_project_options)
    add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Werror)
    if(WIN32)
        # Minimum processor of the DLLs: SSE2, which every CPU that runs Windows 8 or later has.
        # Floating point in SSE registers rounds every operation to double, as on x86-64.
        add_compile_options(-msse2 -mfpmath=sse)
    endif()
    if(KF_FUZZ)
        # Texts stay UTF-8 here (clang knows no other execution charset); no fuzz target
        # looks at them.
        add_compile_options(-fsanitize=address,undefined,fuzzer-no-link
                            -fno-sanitize-recover=all -fno-omit-frame-pointer)
        add_link_options(-fsanitize=address,undefined -shared-libsan
                         "-Wl,-rpath,${KF_ASAN_RUNTIME_DIR}")
    else()
        add_compile_options(-fexec-charset=CP1251)
    endif()
    if(KF_SANITIZE)
        add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                            -fno-omit-frame-pointer)
        add_link_options(-fsanitize=address,undefined)
    endif()
    if(KF_TSAN)
        # GCC 12 takes some std::vector inserts for reads past an array under this
        # instrumentation (its bug 107852): warned about, not refused.
        add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-error=array-bounds)
        add_link_options(-fsanitize=thread)
        # Module copies stay mapped until the process ends (platform/headless/module_loader.cpp).
        add_compile_definitions(KF_MODULES_STAY_MAPPED)
    endif()
endfunction()
