// Host side on USER32: a plain window, PeekMessage / DispatchMessage, owned window lookup.
#include "host_window.h"

namespace kf::platform {
namespace {

struct OwnedSearch {
    HWND owner;
    std::vector<HWND> found;
};

// Compares the owner, which is a different relation from the parent of a child window. Returning
// TRUE keeps the enumeration going, so every match is collected.
BOOL CALLBACK match_owned(HWND window, LPARAM param) {
    auto *search = reinterpret_cast<OwnedSearch *>(param);
    if (GetWindow(window, GW_OWNER) == search->owner)
        search->found.push_back(window);
    return TRUE;
}

} // namespace

// STATIC is a class that USER32 registers itself, so no window class or window procedure is needed
// here. The style lacks WS_VISIBLE, so the window starts hidden.
WindowHandle create_host_window() {
    return CreateWindowExA(0, "STATIC", "kisslab", WS_OVERLAPPEDWINDOW, 100, 50, 800, 600, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

void destroy_host_window(WindowHandle window) {
    DestroyWindow(window);
}

// Empties the calling thread's queue and returns without waiting for more. The null window filter
// also lets through messages that belong to no window, such as those of thread timers, whose
// callbacks DispatchMessageA runs.
void run_host_messages(uint32_t) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

std::vector<WindowHandle> owned_windows(WindowHandle owner) {
    OwnedSearch search{owner, {}};
    // The enumeration finishes before the call returns, so passing the address of a local is fine.
    // It covers the calling thread's windows only.
    EnumThreadWindows(GetCurrentThreadId(), match_owned, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool is_window(WindowHandle window) {
    return IsWindow(window) != FALSE;
}

std::string window_title(WindowHandle window) {
    const int length = GetWindowTextLengthA(window);
    // One extra character leaves room for the terminator; the resize below then drops it and any
    // unused space.
    std::string title(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    const int copied = GetWindowTextA(window, title.data(), static_cast<int>(title.size()));
    title.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return title;
}

uint32_t window_style(WindowHandle window) {
    return static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE));
}

DialogResult send_command(WindowHandle dialog, WParam wparam) {
    // A real control notification carries the control's handle in lParam, so it is looked up from
    // the id in the low word.
    const HWND control = GetDlgItem(dialog, LOWORD(wparam));
    return static_cast<DialogResult>(
        SendMessageA(dialog, WM_COMMAND, wparam, reinterpret_cast<LPARAM>(control)));
}

} // namespace kf::platform
