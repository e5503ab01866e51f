#include "host_system.h"

#include <atomic>
#include <io.h>
#include <windows.h>

namespace kf::platform {
namespace {

// Atomic because Windows runs the console handler on a separate thread while other code polls the
// flag.
std::atomic<bool> interrupted{false};

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        interrupted = true;
        // TRUE marks the event as handled, so the default handler does not end the process on
        // Ctrl+C; the program has to notice the flag and stop itself.
        return TRUE;
    default:
        return FALSE;
    }
}

// One argument as the C runtime's command-line parser reads it back.
std::string quote_argument(const std::string &arg) {
    // An empty argument needs quotes too, or it would disappear from the command line and shift
    // the ones after it.
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos)
        return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special to the parser only in front of a quote. One backslash before a
        // quote becomes 2 * 1 + 1 = 3, read back as one backslash and a literal quote; before any
        // other character the run is copied unchanged.
        if (c == '"')
            out.append(2 * backslashes + 1, '\\');
        else
            out.append(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    // A trailing run stands before the closing quote, so it is doubled; otherwise its last
    // backslash would escape that quote.
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

std::string last_error_text() {
    // Read first, since a later API call may overwrite the thread's last error.
    const DWORD code = GetLastError();
    char text[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, text, sizeof text, nullptr);
    // System messages usually end in a full stop and a line break; both are cut so the error
    // number can follow on the same line. If no message was found, n is 0 and only the number
    // remains.
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.'))
        --n;
    std::string message(text, n);
    message.append(" (error ").append(std::to_string(code)).append(")");
    return message;
}

} // namespace

void catch_interrupts() {
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool interrupt_requested() {
    return interrupted.load();
}

int run_program(const std::vector<std::string> &argv, std::string &error) {
    std::string command_line;
    for (const auto &arg : argv) {
        if (!command_line.empty())
            command_line.push_back(' ');
        command_line.append(quote_argument(arg));
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // With no application name given, Windows takes the program from the first token and searches
    // the usual directories and PATH. The command line is passed as a writable buffer, as the call
    // requires.
    if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        error = "cannot start " + argv[0] + ": " + last_error_text();
        return -1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

bool program_installed(const std::string &name) {
    // The places CreateProcess looks in: the program's directory, the current one, the system
    // directories and the search path.
    char found[MAX_PATH];
    return SearchPathA(nullptr, name.c_str(), ".exe", MAX_PATH, found, nullptr) != 0;
}

int terminal_columns(std::FILE *stream) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(handle, &info))
        return 0;
    // The window edges are inclusive, so columns 0 to 79 give 79 - 0 + 1 = 80. This is the visible
    // width, not that of the scroll buffer; output redirected to a file gives 0 above.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

std::string executable_directory() {
    char buf[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
    // A result equal to the buffer size means the path was cut off, so it is treated like a
    // failure.
    if (n == 0 || n >= MAX_PATH)
        return "";
    std::string path(buf, n);
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

bool replace_file(const std::string &from, const std::string &to, std::string &error) {
    // Without the flag that allows copying, a move to another volume fails instead of turning into
    // a copy and delete.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    error = last_error_text();
    return false;
}

unsigned long process_id() {
    return GetCurrentProcessId();
}

bool process_alive(unsigned long id) {
    HANDLE process =
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (process == nullptr)
        return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

} // namespace kf::platform
