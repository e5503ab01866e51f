# Cross toolchain: Debian's mingw-w64 for 32-bit Windows (win32 thread model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KF_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KF_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${KF_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${KF_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${KF_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${KF_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every binary carries its C/C++ runtime, so it needs only system DLLs; ASLR and NX on.
# Linker warnings (such as a stdcall fix-up) fail the build.
set(kf_win32_link "-static -static-libgcc -static-libstdc++ -Wl,--dynamicbase -Wl,--nxcompat -Wl,--fatal-warnings")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${kf_win32_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${kf_win32_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${kf_win32_link}")
unset(kf_win32_link)

# Tests and tools run under Wine through this wrapper.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/wine/wine-run)
