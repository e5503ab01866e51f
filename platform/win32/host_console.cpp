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

long read_available(std::FILE *stream, void *buffer, size_t size) {
    return _read(_fileno(stream), buffer, static_cast<unsigned>(size));
}

} // namespace kf::platform
