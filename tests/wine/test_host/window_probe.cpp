#include "window_probe.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace kfw {

// ---------------------------------------------------------------------------------------------
// Live window

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return s;
}

} // namespace

std::u16string window_text(HWND window) {
    wchar_t buffer[256];
    const int n = GetWindowTextW(window, buffer, 256);
    return std::u16string(buffer, buffer + std::max(n, 0));
}

Bytes window_text_ansi(HWND window) {
    char buffer[256];
    const int n = GetWindowTextA(window, buffer, sizeof buffer);
    return Bytes(buffer, buffer + std::max(n, 0));
}

std::vector<LiveControl> live_controls(HWND dialog) {
    std::vector<LiveControl> out;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        char name[64];
        const int n = GetClassNameA(child, name, sizeof name);
        out.push_back({lower(std::string(name, name + std::max(n, 0))), GetDlgCtrlID(child),
                       static_cast<uint32_t>(GetWindowLongA(child, GWL_STYLE)),
                       static_cast<uint32_t>(GetWindowLongA(child, GWL_EXSTYLE)),
                       window_text(child)});
    }
    return out;
}

std::vector<int> tab_order(HWND dialog) {
    std::vector<int> ids;
    const HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    for (HWND item = first; item != nullptr && ids.size() < 32;) {
        ids.push_back(GetDlgCtrlID(item));
        item = GetNextDlgTabItem(dialog, item, FALSE);
        if (item == first)
            break;
    }
    return ids;
}

std::string field(HWND dialog, int id) {
    if (GetDlgItem(dialog, id) == nullptr)
        return "<none>";
    char buffer[64];
    const UINT n = GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
    return std::string(buffer, n);
}

void set_field(HWND dialog, int id, const char *text) {
    if (!SetDlgItemTextA(dialog, id, text))
        throw std::runtime_error("SetDlgItemTextA failed for control " + std::to_string(id));
}

Box window_box(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

std::string describe(const Box &box) {
    char text[96];
    std::snprintf(text, sizeof text, "%ld,%ld %ldx%ld", box.left, box.top, box.width, box.height);
    return text;
}

std::string font_face(HWND window) {
    const auto font = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
    if (font == nullptr)
        return "<no font>";
    LOGFONTA lf{};
    GetObjectA(font, sizeof lf, &lf);
    return lf.lfFaceName;
}

namespace {

struct OwnedSearch {
    HWND owner;
    std::vector<HWND> found;
};

BOOL CALLBACK collect_owned(HWND window, LPARAM param) {
    auto *s = reinterpret_cast<OwnedSearch *>(param);
    if (GetWindow(window, GW_OWNER) == s->owner)
        s->found.push_back(window);
    return TRUE;
}

BOOL CALLBACK collect_name(HMODULE, LPCSTR, LPSTR name, LONG_PTR param) {
    reinterpret_cast<std::vector<int> *>(param)->push_back(
        IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<uintptr_t>(name)) : -1);
    return TRUE;
}

BOOL CALLBACK collect_language(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR param) {
    reinterpret_cast<std::vector<WORD> *>(param)->push_back(language);
    return TRUE;
}

} // namespace

std::vector<HWND> owned_windows(HWND owner) {
    OwnedSearch search{owner, {}};
    EnumThreadWindows(GetCurrentThreadId(), collect_owned, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// ---------------------------------------------------------------------------------------------
// Template resource

namespace {

class Reader {
public:
    Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint16_t word() {
        need(2);
        uint16_t v;
        std::memcpy(&v, data_ + pos_, 2);
        pos_ += 2;
        return v;
    }
    uint32_t dword() {
        need(4);
        uint32_t v;
        std::memcpy(&v, data_ + pos_, 4);
        pos_ += 4;
        return v;
    }
    int16_t short_value() { return static_cast<int16_t>(word()); }
    std::u16string string() {
        std::u16string s;
        for (uint16_t c = word(); c != 0; c = word())
            s.push_back(static_cast<char16_t>(c));
        return s;
    }
    NameOrOrdinal name_or_ordinal() {
        NameOrOrdinal n;
        const uint16_t first = word();
        if (first == 0xFFFF) {
            n.is_ordinal = true;
            n.ordinal = word();
        } else if (first != 0) {
            n.name.push_back(static_cast<char16_t>(first));
            n.name += string();
        }
        return n;
    }
    void align4() { pos_ = (pos_ + 3) & ~size_t{3}; }
    void skip(size_t n) {
        need(n);
        pos_ += n;
    }
    size_t position() const { return pos_; }

private:
    void need(size_t n) const {
        if (pos_ + n > size_)
            throw std::runtime_error("dialog template ends early");
    }
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

std::string kind_of(const NameOrOrdinal &cls) {
    if (cls.is_ordinal) {
        switch (cls.ordinal) {
        case 0x80:
            return "button";
        case 0x81:
            return "edit";
        case 0x82:
            return "static";
        case 0x83:
            return "listbox";
        case 0x84:
            return "scrollbar";
        case 0x85:
            return "combobox";
        default: {
            char text[16];
            std::snprintf(text, sizeof text, "#%u", static_cast<unsigned>(cls.ordinal));
            return text;
        }
        }
    }
    std::string name;
    for (char16_t c : cls.name)
        name.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return lower(name);
}

} // namespace

DialogTemplate load_dialog_template(HMODULE module, int id, WORD language) {
    HRSRC found = FindResourceExA(module, MAKEINTRESOURCEA(5) /* RT_DIALOG */, MAKEINTRESOURCEA(id),
                                  language);
    if (found == nullptr)
        throw std::runtime_error("no dialog resource " + std::to_string(id) + " of language " +
                                 std::to_string(language));
    HGLOBAL loaded = LoadResource(module, found);
    const auto *data = static_cast<const uint8_t *>(LockResource(loaded));
    const size_t size = SizeofResource(module, found);
    if (data == nullptr)
        throw std::runtime_error("LoadResource failed");

    DialogTemplate t;
    t.resource_bytes = size;
    Reader r(data, size);
    t.style = r.dword();
    if (t.style == 0xFFFF0001u) { // dlgVer 1, signature 0xFFFF
        t.extended = true;
        return t;
    }
    t.ex_style = r.dword();
    const uint16_t count = r.word();
    t.x = r.short_value();
    t.y = r.short_value();
    t.cx = r.short_value();
    t.cy = r.short_value();
    t.menu = r.name_or_ordinal();
    t.window_class = r.name_or_ordinal();
    t.title = r.string();
    if (t.style & DS_SETFONT) {
        t.point_size = r.word();
        t.font = r.string();
    }
    for (uint16_t i = 0; i < count; ++i) {
        r.align4();
        TemplateItem item{};
        item.style = r.dword();
        item.ex_style = r.dword();
        item.x = r.short_value();
        item.y = r.short_value();
        item.cx = r.short_value();
        item.cy = r.short_value();
        item.id = r.word();
        item.kind = kind_of(r.name_or_ordinal());
        const NameOrOrdinal text = r.name_or_ordinal();
        item.text = text.is_ordinal ? u"#" : text.name;
        r.skip(r.word()); // creation data
        t.items.push_back(item);
    }
    t.parsed_bytes = r.position();
    return t;
}

std::vector<int> dialog_resource_ids(HMODULE module) {
    std::vector<int> ids;
    EnumResourceNamesA(module, MAKEINTRESOURCEA(5), collect_name, reinterpret_cast<LONG_PTR>(&ids));
    return ids;
}

std::vector<WORD> dialog_resource_languages(HMODULE module, int id) {
    std::vector<WORD> languages;
    EnumResourceLanguagesA(module, MAKEINTRESOURCEA(5), MAKEINTRESOURCEA(id), collect_language,
                           reinterpret_cast<LONG_PTR>(&languages));
    return languages;
}

// ---------------------------------------------------------------------------------------------
// Input

void pump(HWND dialog, DWORD ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (dialog != nullptr && IsWindow(dialog) && IsDialogMessageA(dialog, &msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= ms)
            break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - elapsed, QS_ALLINPUT);
    }
}

void press_key(HWND dialog, HWND target, UINT virtual_key) {
    const UINT scan = MapVirtualKeyA(virtual_key, 0 /* MAPVK_VK_TO_VSC */);
    PostMessageA(target, WM_KEYDOWN, virtual_key, 1 | (scan << 16));
    PostMessageA(target, WM_KEYUP, virtual_key, 1 | (scan << 16) | 0xC0000000u);
    pump(dialog, 50);
}

void click_button(HWND dialog, int id) {
    SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0);
    pump(dialog, 50);
}

void mouse_click(HWND dialog, HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    INPUT in[3]{};
    for (INPUT &i : in) {
        i.type = INPUT_MOUSE;
        i.mi.dx = (x * 65536 + w / 2) / w;
        i.mi.dy = (y * 65536 + h / 2) / h;
    }
    in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
    in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &in[0], sizeof(INPUT));
    pump(dialog, 50);
    SendInput(2, &in[1], sizeof(INPUT));
    pump(dialog, 150);
}

void type_into(HWND edit, const char *text) {
    SendMessageA(edit, EM_SETSEL, 0, -1);
    SendMessageA(edit, WM_CHAR, VK_BACK, 1);
    for (const char *p = text; *p != '\0'; ++p)
        SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(*p), 1);
}

CommandSpy *CommandSpy::current_ = nullptr;

CommandSpy::CommandSpy(HWND dialog) : dialog_(dialog) {
    if (current_ != nullptr)
        throw std::logic_error("one CommandSpy at a time");
    current_ = this;
    previous_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&proc)));
}

CommandSpy::~CommandSpy() {
    if (IsWindow(dialog_))
        SetWindowLongPtrA(dialog_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    current_ = nullptr;
}

LRESULT CALLBACK CommandSpy::proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COMMAND && window == current_->dialog_) {
        char name[16] = "";
        if (lparam != 0)
            GetClassNameA(reinterpret_cast<HWND>(lparam), name, sizeof name);
        (lower(name) == "edit" ? current_->edit_notifications : current_->commands)
            .push_back(wparam);
    }
    return CallWindowProcA(current_->previous_, window, message, wparam, lparam);
}

// ---------------------------------------------------------------------------------------------
// Context probe

ContextProbe *ContextProbe::current_ = nullptr;

ContextProbe::ContextProbe(const Host &host) : host_(host) {
    if (current_ != nullptr)
        throw std::logic_error("one ContextProbe at a time");
    current_ = this;
}

ContextProbe::~ContextProbe() {
    current_ = nullptr;
}

ContextWords ContextProbe::context() const {
    ContextWords words = host_.context();
    words[WORD_LOG_TEXT] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&log_text));
    words[WORD_HOST_PREPARE] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&host_prepare));
    return words;
}

std::vector<Bytes> ContextProbe::lines() const {
    std::vector<Bytes> out;
    for (const ProbeEvent &e : events)
        if (e.kind == ProbeEvent::Log)
            out.push_back(e.text);
    return out;
}

int32_t __cdecl ContextProbe::log_text(const char *text) {
    current_->events.push_back({ProbeEvent::Log, Bytes(text, text + std::strlen(text)),
                                owned_windows(current_->host_.main_window()).size()});
    return 0x7FFFFFFF;
}

int32_t __cdecl ContextProbe::host_prepare() {
    current_->events.push_back(
        {ProbeEvent::Prepare, {}, owned_windows(current_->host_.main_window()).size()});
    return 0x7FFFFFFF;
}

// ---------------------------------------------------------------------------------------------
// Frames

int32_t frame_hook(const Station &station, const uint8_t *frame, int32_t length) {
    using FrameHook = int32_t(__cdecl *)(const uint8_t *, int32_t);
    const auto hook = reinterpret_cast<FrameHook>(static_cast<uintptr_t>(station.descriptor()[5]));
    if (hook == nullptr)
        throw std::logic_error("frame hook slot is null");
    return hook(frame, length);
}

int32_t frame_hook(const Station &station, const Bytes &frame) {
    static const uint8_t nothing = 0;
    return frame_hook(station, frame.empty() ? &nothing : frame.data(),
                      static_cast<int32_t>(frame.size()));
}

} // namespace kfw
