#include "host_console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace kf::platform {

std::string cp1251_to_utf8(std::string_view text) {
    if (text.empty())
        return {};
    const int n = static_cast<int>(text.size());
    std::wstring wide(static_cast<size_t>(n), L'\0');
    const int wn = MultiByteToWideChar(1251, 0, text.data(), n, wide.data(), n);
    if (wn <= 0)
        return std::string(text);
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

std::string executable_dir() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    std::string dir(path, length);
    const size_t slash = dir.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : dir.substr(0, slash);
}

} // namespace kf::platform
