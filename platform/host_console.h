#pragma once
// Console helpers for host tools: the plug-ins' Windows-1251 texts shown in UTF-8, terminal
// detection and binary standard streams.
#include <cstdio>
#include <string>
#include <string_view>

namespace kf::platform {

std::string cp1251_to_utf8(std::string_view text);
bool is_terminal(std::FILE *stream);
// Switches a standard stream to binary mode where the platform distinguishes it.
void set_binary_mode(std::FILE *stream);
// Makes a console that standard output or standard error writes to show the tools' UTF-8 text
// whatever its own code page (866 or 1251 in a Russian cmd.exe); the console gets its code page
// back when the program exits. Those streams are then buffered: what must show at once is
// flushed. Nothing where terminals take UTF-8 anyway. Call it before any output.
void use_utf8_console();
// Reads up to `size` bytes from the stream's file as soon as any are there, as a pipe or a
// terminal gives them, bypassing the stream's buffer (not to be mixed with its buffered reads):
// the count, 0 at the end, -1 on a failure or an interrupt, with errno set.
long read_available(std::FILE *stream, void *buffer, size_t size);

} // namespace kf::platform
