/*
 * Talks to the host through the callbacks of its context record; a null option or log callback
 * turns the matching function into a no-op.
 */
#include "frame/host_interface.h"

#include <cstdarg>
#include <cstdio>
#include <initializer_list>

namespace kf {
namespace {

void ensure_option(const HostContext &host, int32_t option, bool want_set) {
    // The state is queried first because op 3 toggles: sent to an option already in the wanted
    // state, it would flip it the wrong way.
    const bool is_set = (host.option_control(option, 0, 0) & OPTION_STATE_BIT) != 0;
    if (is_set != want_set)
        host.option_control(option, 3, 0);
}

} // namespace

void option_protocol(const HostContext &host) {
    if (host.option_control == nullptr)
        return;
    ensure_option(host, 6, false);
    ensure_option(host, 7, true);
    ensure_option(host, 8, true);
    for (int32_t option : {6, 7, 8})
        host.option_control(option, 1, 1);
}

void log_line(const HostContext &host, const char *text) {
    if (host.log_text != nullptr)
        host.log_text(text);
}

void log_result(const HostContext &host, const char *format, ...) {
    char line[80];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 79 characters plus the terminating zero.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    log_line(host, line);
}

} // namespace kf
