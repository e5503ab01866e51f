// Host loop on USER32: a plain window, PeekMessage / DispatchMessage, owned dialog lookup.
#include "host_loop.h"

#include <vector>

namespace kf::platform {
namespace {

struct OwnedSearch {
    HWND owner;
    HWND found;
};

// Returning FALSE stops the enumeration at the first match; TRUE moves on to the next window.
BOOL CALLBACK match_owned(HWND window, LPARAM param) {
    auto *search = reinterpret_cast<OwnedSearch *>(param);
    if (GetWindow(window, GW_OWNER) == search->owner) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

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

WindowHandle create_host_window() {
    // STATIC is a predefined window class, so none has to be registered first.
    return CreateWindowExA(0, "STATIC", "kisslab", WS_OVERLAPPEDWINDOW, 100, 50, 800, 600, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

void destroy_host_window(WindowHandle window) {
    DestroyWindow(window);
}

// The elapsed time is ignored because timers here follow the real clock. The loop drains the queue
// without waiting, and dispatching a timer message calls its timer procedure.
void run_host_messages(uint32_t) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

WindowHandle find_owned_dialog(WindowHandle owner) {
    // `found` starts as null and stays so when no window of the calling thread has this owner.
    OwnedSearch search{owner, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), match_owned, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void click_button(WindowHandle dialog, int control_id) {
    // SendMessage returns only after the dialog procedure has handled the click.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(control_id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, control_id)));
}

const char *module_file_suffix() {
    return ".dll";
}

unsigned processor_count() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors == 0 ? 1 : info.dwNumberOfProcessors;
}

void sleep_ms(uint32_t ms) {
    Sleep(ms);
}

void run_threads(unsigned count, const std::function<void(unsigned)> &body) {
    // Sized once up front: the threads hold pointers to these elements, which a growing vector
    // would move.
    std::vector<ThreadStart> starts(count);
    std::vector<HANDLE> threads;
    for (unsigned i = 0; i < count; ++i) {
        starts[i] = {&body, i};
        // If a thread cannot be created, its index runs on the calling thread instead, so no index
        // is skipped; the later ones start after it finishes.
        if (HANDLE h = CreateThread(nullptr, 0, thread_entry, &starts[i], 0, nullptr))
            threads.push_back(h);
        else
            body(i);
    }
    // The wait also keeps `starts` and `body` alive for as long as a thread may read them.
    for (HANDLE h : threads) {
        WaitForSingleObject(h, INFINITE);
        CloseHandle(h);
    }
}

} // namespace kf::platform
