#include "text_calls.h"

#include <windows.h>

#include <psapi.h>

#include <cstring>
#include <string>
#include <vector>

namespace kf::platform {
namespace {

struct ControlText {
    HWND dialog;
    int control;
    std::string text;
};

std::vector<ControlText> &texts() {
    static std::vector<ControlText> t;
    return t;
}

// The entry found last is tried first: a module reads its depth field for every frame, and
// walking the entries of every loaded station would be timed as the module's own cost.
ControlText *find(HWND dialog, int control) {
    static size_t last = 0;
    auto &all = texts();
    if (last < all.size() && all[last].dialog == dialog && all[last].control == control)
        return &all[last];
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].dialog == dialog && all[i].control == control) {
            last = i;
            return &all[i];
        }
    }
    return nullptr;
}

// Must be set before any import is redirected, because read_text calls through it.
decltype(&GetDlgItemTextA) real_get_text = nullptr;

// The control on screen is not updated; the new text is visible only to reads that go through
// read_text. A null text is stored as empty.
BOOL WINAPI store_text(HWND dialog, int control, LPCSTR text) {
    if (ControlText *t = find(dialog, control))
        t->text = text != nullptr ? text : "";
    else
        texts().push_back({dialog, control, text != nullptr ? text : ""});
    return TRUE;
}

// The first read of a control takes its text from the real window.
UINT WINAPI read_text(HWND dialog, int control, LPSTR buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return 0;
    ControlText *t = find(dialog, control);
    if (t == nullptr) {
        char initial[256] = "";
        real_get_text(dialog, control, initial, sizeof initial);
        // Stored even when empty, so later reads of this control do not go back to the window.
        texts().push_back({dialog, control, initial});
        t = &texts().back();
    }
    // One byte is kept for the terminator: with size 5, a stored "123456" is returned as "1234"
    // and the result is 4.
    const size_t n = std::min(t->text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, t->text.data(), n);
    buffer[n] = '\0';
    return static_cast<UINT>(n);
}

// Points the module's imports of the two USER32 text functions at ours; false when it imports
// neither.
bool redirect_imports(HMODULE module) {
    // A module handle is the address the image is loaded at, and the offsets in its headers count
    // from there.
    auto *base = reinterpret_cast<BYTE *>(module);
    auto *dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0)
        return false;
    bool redirected = false;
    for (auto *imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress);
         imp->Name != 0; ++imp) {
        if (lstrcmpiA(reinterpret_cast<const char *>(base + imp->Name), "user32.dll") != 0)
            continue;
        // The two arrays run in parallel: the first still holds the imported names, the second the
        // addresses the loader filled in. They must advance together, so that a name matches its
        // slot.
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + imp->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + imp->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal has no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const char *name = reinterpret_cast<const char *>(
                reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData)->Name);
            void *ours = nullptr;
            if (std::strcmp(name, "SetDlgItemTextA") == 0)
                ours = reinterpret_cast<void *>(&store_text);
            else if (std::strcmp(name, "GetDlgItemTextA") == 0)
                ours = reinterpret_cast<void *>(&read_text);
            if (ours == nullptr)
                continue;
            // The import slots may lie in read-only memory, so the page is made writable for the
            // change and then given back its former protection.
            DWORD old = 0;
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                                &old))
                continue;
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(ours);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
            redirected = true;
        }
    }
    return redirected;
}

} // namespace

bool answer_text_calls_in_process(std::string &error) {
    // GetProcAddress reads USER32's export table, which the patching leaves alone, so this yields
    // the real function even on a repeated call.
    real_get_text = reinterpret_cast<decltype(&GetDlgItemTextA)>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleA("user32.dll"), "GetDlgItemTextA")));
    if (real_get_text == nullptr) {
        error = "USER32 has no GetDlgItemTextA";
        return false;
    }
    HMODULE modules[1024];
    DWORD needed = 0;
    if (!EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &needed)) {
        error = "cannot list the loaded modules";
        return false;
    }
    int plugins = 0;
    // needed is the size for all modules, even if the array was too small, hence the second bound.
    // Exporting PluginInfo is what marks a module as a plug-in; others keep their imports.
    for (DWORD i = 0; i < needed / sizeof(HMODULE) && i < 1024; ++i)
        if (GetProcAddress(modules[i], "PluginInfo") != nullptr && redirect_imports(modules[i]))
            ++plugins;
    if (plugins == 0) {
        error = "no loaded plug-in imports the USER32 text calls";
        return false;
    }
    return true;
}

} // namespace kf::platform
