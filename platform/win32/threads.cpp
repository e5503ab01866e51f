// Worker threads on Win32 threads (the toolchain's standard library has no std::thread).
#include "threads.h"

#include <vector>
#include <windows.h>

namespace kf::platform {
namespace {

// Points to the caller's function instead of copying it; this holds because run_threads waits for
// its threads before returning.
struct ThreadStart {
    const std::function<void(unsigned)> *body;
    unsigned index;
};

DWORD WINAPI thread_entry(LPVOID param) {
    auto *start = static_cast<ThreadStart *>(param);
    (*start->body)(start->index);
    return 0;
}

} // namespace

unsigned processor_count() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors == 0 ? 1 : info.dwNumberOfProcessors;
}

bool windows_on_several_threads() {
    // Wine's ntdll exports its version; Windows' does not.
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr;
}

void sleep_ms(uint32_t ms) {
    Sleep(ms);
}

void run_threads(unsigned count, const std::function<void(unsigned)> &body) {
    // Sized once up front, so the addresses handed to the threads stay valid.
    std::vector<ThreadStart> starts(count);
    std::vector<HANDLE> threads;
    for (unsigned i = 0; i < count; ++i) {
        starts[i] = {&body, i};
        // If a thread cannot be created, its index runs here on the calling thread, so the body
        // still gets every index from 0 to count - 1; later threads start only after it returns.
        if (HANDLE h = CreateThread(nullptr, 0, thread_entry, &starts[i], 0, nullptr))
            threads.push_back(h);
        else
            body(i);
    }
    // Waiting on one handle at a time avoids the 64-handle limit of WaitForMultipleObjects.
    for (HANDLE h : threads) {
        WaitForSingleObject(h, INFINITE);
        CloseHandle(h);
    }
}

} // namespace kf::platform
