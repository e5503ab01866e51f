#include "host_console.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace kf::platform {
namespace {

UINT saved_output_code_page = 0;

// Buffers of the console streams, so that every write hands whole UTF-8 sequences to the
// console: unbuffered, the formatted output goes out a byte at a time.
char stdout_buffer[1 << 16];
char stderr_buffer[1 << 16];

void restore_output_code_page() {
    // Before the runtime's own flush at exit, which would come after the code page is back.
    std::fflush(stdout);
    std::fflush(stderr);
    SetConsoleOutputCP(saved_output_code_page);
}

bool is_console(DWORD standard_handle) {
    const HANDLE handle = GetStdHandle(standard_handle);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

} // namespace

std::string cp1251_to_utf8(std::string_view text) {
    if (text.empty())
        return {};
    const int n = static_cast<int>(text.size());
    // Windows-1251 has one byte per character, so n wide characters are enough.
    std::wstring wide(static_cast<size_t>(n), L'\0');
    const int wn = MultiByteToWideChar(1251, 0, text.data(), n, wide.data(), n);
    if (wn <= 0)
        return std::string(text);
    // Four bytes per UTF-16 unit is an upper bound; resize() trims the rest.
    std::string out(static_cast<size_t>(wn) * 4, '\0');
    const int un = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wn, out.data(),
                                       static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(un > 0 ? static_cast<size_t>(un) : 0);
    return out;
}

bool is_terminal(std::FILE *stream) {
    return _isatty(_fileno(stream)) != 0;
}

void set_binary_mode(std::FILE *stream) {
    _setmode(_fileno(stream), _O_BINARY);
}

void use_utf8_console() {
    // The console decodes the bytes written to it by its output code page, which it shares with
    // the shell that started the program. In text mode the runtime converts what it writes to a
    // console from its own locale's code page, so the console streams go in binary mode; the
    // console starts a new line at a bare line feed.
    const bool out = is_console(STD_OUTPUT_HANDLE), err = is_console(STD_ERROR_HANDLE);
    if (saved_output_code_page != 0 || (!out && !err))
        return;
    const UINT code_page = GetConsoleOutputCP();
    if (code_page == 0 || code_page == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8))
        return;
    saved_output_code_page = code_page;
    std::atexit(restore_output_code_page);
    if (out) {
        _setmode(_fileno(stdout), _O_BINARY);
        std::setvbuf(stdout, stdout_buffer, _IOFBF, sizeof stdout_buffer);
    }
    if (err) {
        _setmode(_fileno(stderr), _O_BINARY);
        std::setvbuf(stderr, stderr_buffer, _IOFBF, sizeof stderr_buffer);
    }
}

long read_available(std::FILE *stream, void *buffer, size_t size) {
    return _read(_fileno(stream), buffer, static_cast<unsigned>(size));
}

} // namespace kf::platform
