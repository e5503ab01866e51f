#include "plugin_host.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace kfw {

Bytes hex(const char *text) {
    Bytes out;
    unsigned value = 0;
    int digits = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        const char c = *p;
        int nibble = -1;
        if (c >= '0' && c <= '9')
            nibble = c - '0';
        else if (c >= 'a' && c <= 'f')
            nibble = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            nibble = c - 'A' + 10;
        if (nibble < 0)
            continue;
        value = value * 16 + static_cast<unsigned>(nibble);
        if (++digits == 2) {
            out.push_back(static_cast<uint8_t>(value));
            value = 0;
            digits = 0;
        }
    }
    if (digits != 0)
        throw std::invalid_argument("odd number of hex digits");
    return out;
}

std::string to_hex(const Bytes &bytes) {
    std::string out;
    char cell[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(cell, sizeof cell, i == 0 ? "%02X" : " %02X", bytes[i]);
        out += cell;
    }
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

HostEvent option_event(int32_t option, int32_t op, int32_t value) {
    HostEvent e{};
    e.kind = HostEvent::Option;
    e.option = option;
    e.op = op;
    e.value = value;
    return e;
}

HostEvent log_event(const Bytes &text) {
    HostEvent e{};
    e.kind = HostEvent::Log;
    e.text = text;
    return e;
}

std::string describe(const std::vector<HostEvent> &events) {
    std::string out;
    char line[64];
    for (const HostEvent &e : events) {
        switch (e.kind) {
        case HostEvent::Log:
            out += "log [" + to_hex(e.text) + "]\n";
            break;
        case HostEvent::Option:
            std::snprintf(line, sizeof line, "option_control(%d, %d, %d)\n",
                          static_cast<int>(e.option), static_cast<int>(e.op),
                          static_cast<int>(e.value));
            out += line;
            break;
        case HostEvent::Prepare:
            out += "host_prepare()\n";
            break;
        case HostEvent::StrayWord:
            std::snprintf(line, sizeof line, "call through context word %d\n", e.word);
            out += line;
            break;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// A crash ends the test program at once with a report, rather than waiting for a debugger.

namespace {

LONG WINAPI report_crash(EXCEPTION_POINTERS *info) {
    std::fflush(stdout);
    std::fprintf(stderr, "fatal: unhandled exception %08lX at %p\n",
                 static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                 info->ExceptionRecord->ExceptionAddress);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

[[maybe_unused]] const bool crash_report_installed = [] {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(report_crash);
    return true;
}();

} // namespace

// ---------------------------------------------------------------------------------------------
// Host

Host *Host::current_ = nullptr;

namespace {

constexpr const char *HOST_CLASS = "kfw_host_main";

void register_host_class() {
    static bool registered = false;
    if (registered)
        return;
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.lpszClassName = HOST_CLASS;
    if (RegisterClassA(&wc) == 0)
        throw std::runtime_error("RegisterClassA failed");
    registered = true;
}

// Query results: only the state bit says anything; the other bits are noise the plug-in must
// not read as the state.
constexpr uint32_t QUERY_SET = 0x00000004 | 0x00010000;
constexpr uint32_t QUERY_CLEAR = ~0x00000004u;

} // namespace

Host::Host() {
    if (current_ != nullptr)
        throw std::logic_error("one Host at a time");
    register_host_class();
    window_ = CreateWindowExA(0, HOST_CLASS, "kfw host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 100,
                              640, 480, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (window_ == nullptr)
        throw std::runtime_error("CreateWindowExA failed (no display?)");
    current_ = this;
}

Host::~Host() {
    current_ = nullptr;
    DestroyWindow(window_);
}

int32_t __cdecl Host::log_text(const char *text) {
    const size_t n = std::strlen(text);
    current_->events.push_back(log_event(Bytes(text, text + n)));
    return 0x7FFFFFFF;
}

uint32_t __cdecl Host::option_control(int32_t option, int32_t op, int32_t value) {
    current_->events.push_back(option_event(option, op, value));
    if (option < 6 || option > 8)
        return 0;
    if (op == 0)
        return current_->option_set_[option] ? QUERY_SET : QUERY_CLEAR;
    if (op == 3)
        current_->option_set_[option] = option != 6;
    return 0xFFFFFFFF;
}

int32_t __cdecl Host::host_prepare() {
    HostEvent e{};
    e.kind = HostEvent::Prepare;
    current_->events.push_back(e);
    return 0x7FFFFFFF;
}

template <int Word> uint32_t __cdecl Host::stray_word() {
    HostEvent e{};
    e.kind = HostEvent::StrayWord;
    e.word = Word;
    current_->events.push_back(e);
    return 0;
}

uint32_t Host::stray_word_function(int word) {
    using Fn = uint32_t(__cdecl *)();
    static const Fn table[19] = {stray_word<0>,  stray_word<1>,  stray_word<2>,  stray_word<3>,
                                 stray_word<4>,  stray_word<5>,  stray_word<6>,  stray_word<7>,
                                 stray_word<8>,  stray_word<9>,  stray_word<10>, stray_word<11>,
                                 stray_word<12>, stray_word<13>, stray_word<14>, stray_word<15>,
                                 stray_word<16>, stray_word<17>, stray_word<18>};
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(table[word]));
}

ContextWords Host::context() const {
    ContextWords words = trap_context();
    words[WORD_MAIN_WINDOW] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window_));
    words[WORD_LOG_TEXT] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&log_text));
    words[WORD_HOST_PREPARE] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&host_prepare));
    words[WORD_OPTION_CONTROL] =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&option_control));
    return words;
}

ContextWords Host::trap_context() const {
    ContextWords words{};
    for (int i = 0; i < 19; ++i)
        words[static_cast<size_t>(i)] = stray_word_function(i);
    return words;
}

std::vector<Bytes> Host::log_lines() const {
    std::vector<Bytes> lines;
    for (const HostEvent &e : events)
        if (e.kind == HostEvent::Log)
            lines.push_back(e.text);
    return lines;
}

// ---------------------------------------------------------------------------------------------
// Station

namespace {

using InfoFn = const void *(__cdecl *)();
using InitFn = void(__stdcall *)(const void *);
using CloseFn = void(__cdecl *)();
using StreamHookFn = uint8_t *(__cdecl *)(const uint8_t *, int32_t *);

template <typename Fn> Fn as(FARPROC p) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(p));
}

} // namespace

Station::Station(const std::string &dll_path, const std::string &name) {
    char temp[MAX_PATH];
    if (GetTempPathA(sizeof temp, temp) == 0)
        throw std::runtime_error("GetTempPathA failed");
    file_ = std::string(temp) + "kfw" + std::to_string(GetCurrentProcessId()) + "-" + name + ".dll";
    if (!CopyFileA(dll_path.c_str(), file_.c_str(), FALSE))
        throw std::runtime_error("cannot copy " + dll_path + " to " + file_);
    module_ = LoadLibraryA(file_.c_str());
    if (module_ == nullptr) {
        DeleteFileA(file_.c_str());
        throw std::runtime_error("LoadLibraryA failed for " + file_);
    }
    info_ = GetProcAddress(module_, "PluginInfo");
    init_ = GetProcAddress(module_, "PluginInit");
    close_ = GetProcAddress(module_, "PluginClose");
}

Station::~Station() {
    unload();
    DeleteFileA(file_.c_str());
}

void Station::unload() {
    if (module_ != nullptr)
        FreeLibrary(module_);
    module_ = nullptr;
}

const void *Station::descriptor_address() const {
    return as<InfoFn>(info_)();
}

DescriptorSlots Station::descriptor() const {
    DescriptorSlots slots{};
    std::memcpy(slots.data(), descriptor_address(), sizeof slots);
    return slots;
}

void Station::init(const ContextWords &context) {
    as<InitFn>(init_)(context.data());
}

void Station::close() {
    as<CloseFn>(close_)();
}

Bytes Station::stream_call(int slot, const Bytes &chunk) {
    const auto hook = reinterpret_cast<StreamHookFn>(static_cast<uintptr_t>(descriptor()[slot]));
    if (hook == nullptr)
        throw std::logic_error("stream hook slot is null");
    static const uint8_t nothing = 0;
    int32_t length = static_cast<int32_t>(chunk.size());
    const uint8_t *out = hook(chunk.empty() ? &nothing : chunk.data(), &length);
    if (length < 0)
        throw std::runtime_error("negative output length");
    if (length == 0)
        return {};
    return Bytes(out, out + length);
}

Bytes Station::rx(const Bytes &chunk) {
    return stream_call(1, chunk);
}
Bytes Station::tx(const Bytes &chunk) {
    return stream_call(2, chunk);
}

bool in_module(HMODULE module, const void *address) {
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQuery(address, &info, sizeof info) == 0)
        return false;
    return info.AllocationBase == reinterpret_cast<void *>(module);
}

std::vector<Export> module_exports(HMODULE module) {
    const auto *base = reinterpret_cast<const uint8_t *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::vector<Export> out;
    if (dir.VirtualAddress == 0)
        return out;
    const auto *exp = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + dir.VirtualAddress);
    const auto *names = reinterpret_cast<const DWORD *>(base + exp->AddressOfNames);
    const auto *ordinals = reinterpret_cast<const WORD *>(base + exp->AddressOfNameOrdinals);
    for (DWORD i = 0; i < exp->NumberOfNames; ++i)
        out.push_back({reinterpret_cast<const char *>(base + names[i]), exp->Base + ordinals[i]});
    // Functions reachable by ordinal only show up with an empty name.
    for (DWORD f = 0; f < exp->NumberOfFunctions; ++f) {
        bool named = false;
        for (DWORD i = 0; i < exp->NumberOfNames; ++i)
            named = named || ordinals[i] == f;
        const auto *functions = reinterpret_cast<const DWORD *>(base + exp->AddressOfFunctions);
        if (!named && functions[f] != 0)
            out.push_back({"", exp->Base + f});
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Timer imports

namespace {

std::vector<TimerCall> *timer_sink = nullptr;

UINT_PTR WINAPI recorded_set_timer(HWND window, UINT_PTR id, UINT period, TIMERPROC proc) {
    const UINT_PTR result = SetTimer(window, id, period, proc);
    if (timer_sink != nullptr)
        timer_sink->push_back({TimerCall::Set, window, id, period, result});
    return result;
}

BOOL WINAPI recorded_kill_timer(HWND window, UINT_PTR id) {
    const BOOL result = KillTimer(window, id);
    if (timer_sink != nullptr)
        timer_sink->push_back({TimerCall::Kill, window, id, 0, static_cast<UINT_PTR>(result)});
    return result;
}

} // namespace

bool replace_import(HMODULE module, const char *dll, const char *function,
                    const void *replacement) {
    auto *base = reinterpret_cast<uint8_t *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0)
        return false;
    bool replaced = false;
    for (auto *imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress);
         imp->Name != 0; ++imp) {
        if (lstrcmpiA(reinterpret_cast<const char *>(base + imp->Name), dll) != 0)
            continue;
        const auto *names = reinterpret_cast<const uint32_t *>(
            base + (imp->OriginalFirstThunk != 0 ? imp->OriginalFirstThunk : imp->FirstThunk));
        auto *slots = reinterpret_cast<uint32_t *>(base + imp->FirstThunk);
        for (size_t i = 0; names[i] != 0; ++i) {
            if (names[i] & IMAGE_ORDINAL_FLAG32)
                continue;
            const char *name =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names[i])->Name;
            if (std::strcmp(name, function) != 0)
                continue;
            DWORD old = 0;
            if (!VirtualProtect(&slots[i], sizeof slots[i], PAGE_READWRITE, &old))
                return false;
            slots[i] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(replacement));
            VirtualProtect(&slots[i], sizeof slots[i], old, &old);
            replaced = true;
        }
    }
    return replaced;
}

bool watch_timer_imports(HMODULE module, std::vector<TimerCall> *sink) {
    timer_sink = sink;
    const bool set = replace_import(module, "user32.dll", "SetTimer",
                                    reinterpret_cast<const void *>(&recorded_set_timer));
    const bool kill = replace_import(module, "user32.dll", "KillTimer",
                                     reinterpret_cast<const void *>(&recorded_kill_timer));
    return set || kill;
}

// ---------------------------------------------------------------------------------------------
// Message dispatch

namespace {

int *fault_counter = nullptr;

LONG CALLBACK count_faults(EXCEPTION_POINTERS *info) {
    switch (info->ExceptionRecord->ExceptionCode) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        if (fault_counter != nullptr)
            ++*fault_counter;
        break;
    default:
        break;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

void dispatch_for(DWORD ms, DWORD origin, Dispatch &record) {
    PVOID handler = AddVectoredExceptionHandler(1, count_faults);
    fault_counter = &record.faults;
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_TIMER && msg.hwnd == nullptr)
                record.thread_timer_at.push_back(GetTickCount() - origin);
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= ms)
            break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - elapsed, QS_ALLINPUT);
    }
    fault_counter = nullptr;
    RemoveVectoredExceptionHandler(handler);
}

} // namespace kfw
