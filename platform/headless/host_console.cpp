/*
 * Converts Windows-1251 text to UTF-8 through iconv and answers the terminal and read calls from
 * the stream's file descriptor; the binary mode and code page calls have nothing to do on this
 * platform.
 */
#include "host_console.h"

#include <iconv.h>
#include <unistd.h>

namespace kf::platform {

std::string cp1251_to_utf8(std::string_view text) {
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(text);
    std::string in(text);
    // No character of the code page takes more than three UTF-8 bytes, so two input bytes get 2 *
    // 3 + 4 = 10.
    std::string out(in.size() * 3 + 4, '\0');
    char *src = in.data();
    size_t src_left = in.size();
    char *dst = out.data();
    size_t dst_left = out.size();
    while (src_left > 0) {
        // On failure iconv leaves src at the byte it rejected, so the loop steps over that one and
        // resumes.
        if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1)) {
            // 0x98 has no character in the code page: shown as '?'.
            if (dst_left == 0)
                break;
            *dst++ = '?';
            --dst_left;
            ++src;
            --src_left;
        }
    }
    iconv_close(cd);
    out.resize(out.size() - dst_left);
    return out;
}

bool is_terminal(std::FILE *stream) {
    return isatty(fileno(stream)) != 0;
}

void set_binary_mode(std::FILE *) {}

void use_utf8_console() {}

long read_available(std::FILE *stream, void *buffer, size_t size) {
    return static_cast<long>(read(fileno(stream), buffer, size));
}

} // namespace kf::platform
