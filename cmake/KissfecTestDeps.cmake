# Test and benchmark dependencies. Native builds use Debian's packages; the win32 build compiles
# GoogleTest from the source tree that Debian's googletest package ships.
if(WIN32)
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # The win32 thread model of Debian's mingw-w64 (GCC 12) has no std::mutex, which
    # GoogleTest's Notification uses; a Win32 event stands in for it.
    target_compile_options(gtest PUBLIC
        "SHELL:-include ${CMAKE_SOURCE_DIR}/tests/wine/test_host/gtest_notification.h")
    if(NOT TARGET GTest::gtest_main)
        add_library(GTest::gtest ALIAS gtest)
        add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
else()
    find_package(GTest REQUIRED)
    find_package(benchmark QUIET)
    find_package(PkgConfig QUIET)
    find_library(KF_LIBFEC fec)
    find_path(KF_LIBFEC_INCLUDE fec.h)
endif()
include(GoogleTest)
