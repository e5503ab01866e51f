#pragma once
// What the plug-ins use of the host: its context record and callbacks.
#include "platform/platform.h"

#include <cstdint>

namespace kf {

using LogTextFn = int32_t(KF_CDECL *)(const char *text);
using OptionControlFn = uint32_t(KF_CDECL *)(int32_t option, int32_t op, int32_t value);
using HostPrepareFn = int32_t(KF_CDECL *)();

// The host's context: 19 pointer-sized words (76 bytes on 32-bit Windows). Only the named
// words are read; the others belong to the host.
struct HostContext {
    platform::WindowHandle main_window; // word 0
    void *host_word1;
    void *host_word2;
    LogTextFn log_text; // word 3
    void *host_words4_6[3];
    HostPrepareFn host_prepare; // word 7
    void *host_words8_16[9];
    OptionControlFn option_control; // word 17
    void *host_word18;
};
static_assert(sizeof(HostContext) == 19 * sizeof(void *));

inline constexpr uint32_t OPTION_STATE_BIT = 4;

// Sets host options 6 (clear), 7 and 8 (set), then confirms all three.
void option_protocol(const HostContext &host);
// Writes one log line; nothing is written when the host gave no log callback.
void log_line(const HostContext &host, const char *text);
// Formats one result line into an 80-byte line buffer and writes it.
void log_result(const HostContext &host, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

} // namespace kf
