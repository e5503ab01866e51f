#pragma once
// A Win32 test host of our own: loads a plug-in DLL by file name, offers it a context record with
// recording callbacks and a main window, and dispatches this thread's messages.
#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kfw {

using Bytes = std::vector<uint8_t>;

// "C0 41 C0" -> {0xC0, 0x41, 0xC0}.
Bytes hex(const char *text);
std::string to_hex(const Bytes &bytes);
Bytes concat(std::initializer_list<Bytes> parts);

// What the plug-in did with the host: every callback in call order.
struct HostEvent {
    enum Kind { Log, Option, Prepare, StrayWord } kind;
    Bytes text;                            // Log: the line's bytes, without the NUL
    int32_t option = 0, op = 0, value = 0; // Option
    int word = 0;                          // StrayWord: which context word was called

    bool operator==(const HostEvent &) const = default;
};
HostEvent option_event(int32_t option, int32_t op, int32_t value);
HostEvent log_event(const Bytes &text);
std::string describe(const std::vector<HostEvent> &events);

// The 19 32-bit words of the context record (76 bytes).
using ContextWords = std::array<uint32_t, 19>;
inline constexpr int WORD_MAIN_WINDOW = 0;
inline constexpr int WORD_LOG_TEXT = 3;
inline constexpr int WORD_HOST_PREPARE = 7;
inline constexpr int WORD_OPTION_CONTROL = 17;

// One host per test: a plain main window, options 6 to 8 with a state each, and the record of
// callbacks. Words of the context that the plug-ins never call point to functions that record
// the call as a stray word.
class Host {
public:
    Host();
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    HWND main_window() const { return window_; }
    // State bit (value 4) of options 6, 7 and 8 as the queries report it.
    void set_option_state(int option, bool set) { option_set_[option] = set; }
    bool option_state(int option) const { return option_set_[option]; }

    ContextWords context() const;
    // A record whose every word points to a stray-word recorder (window word included).
    ContextWords trap_context() const;

    std::vector<HostEvent> events;
    std::vector<Bytes> log_lines() const;

private:
    static int32_t __cdecl log_text(const char *text);
    static uint32_t __cdecl option_control(int32_t option, int32_t op, int32_t value);
    static int32_t __cdecl host_prepare();
    template <int Word> static uint32_t __cdecl stray_word();
    static uint32_t stray_word_function(int word);

    HWND window_ = nullptr;
    std::array<bool, 9> option_set_{};
    static Host *current_;
};

// The plug-in's descriptor as the host reads it: seven 32-bit slots.
using DescriptorSlots = std::array<uint32_t, 7>;

// One station: a copy of the plug-in file under a name of its own, loaded with LoadLibraryA, so
// that every station has the module's static state to itself.
class Station {
public:
    // Copies `dll_path` to the temporary directory as kfw<pid>-<name>.dll and loads it.
    Station(const std::string &dll_path, const std::string &name);
    ~Station();
    Station(const Station &) = delete;
    Station &operator=(const Station &) = delete;

    HMODULE module() const { return module_; }
    const std::string &file() const { return file_; }
    FARPROC plugin_info() const { return info_; }
    FARPROC plugin_init() const { return init_; }
    FARPROC plugin_close() const { return close_; }

    const void *descriptor_address() const;
    DescriptorSlots descriptor() const;
    void init(const ContextWords &context);
    void close();
    // Unloads early (the destructor then only deletes the file).
    void unload();

    Bytes rx(const Bytes &chunk);
    Bytes tx(const Bytes &chunk);

private:
    Bytes stream_call(int slot, const Bytes &chunk);

    std::string file_;
    HMODULE module_ = nullptr;
    FARPROC info_ = nullptr;
    FARPROC init_ = nullptr;
    FARPROC close_ = nullptr;
};

// The thread timer calls a module makes, seen by routing its SetTimer and KillTimer imports
// through recorders (the module calls USER32 through its import address table).
struct TimerCall {
    enum Kind { Set, Kill } kind;
    HWND window;
    UINT_PTR id;     // Set: the identifier asked for; Kill: the one stopped
    UINT period;     // Set only
    UINT_PTR result; // Set: the new timer's identifier; Kill: the result
};
// Returns false when the module imports neither function.
bool watch_timer_imports(HMODULE module, std::vector<TimerCall> *sink);

// Points the module's import of `function` from `dll` at `replacement`, so that the module's
// calls go there; false when the module does not import it.
bool replace_import(HMODULE module, const char *dll, const char *function, const void *replacement);

// True when `address` lies in the image of `module`.
bool in_module(HMODULE module, const void *address);

// Exported names with their ordinals, read from the export directory of the mapped image.
struct Export {
    std::string name;
    uint32_t ordinal;
    bool operator==(const Export &) const = default;
};
std::vector<Export> module_exports(HMODULE module);

// Dispatches this thread's messages (PeekMessage + DispatchMessage) for `ms` milliseconds.
// Records when thread timer messages (WM_TIMER without a window) were dispatched, in
// milliseconds from `origin`, and counts faults raised during the dispatch (a vectored
// exception handler sees them before DispatchMessage swallows them).
struct Dispatch {
    std::vector<DWORD> thread_timer_at;
    int faults = 0;
};
void dispatch_for(DWORD ms, DWORD origin, Dispatch &record);

} // namespace kfw
