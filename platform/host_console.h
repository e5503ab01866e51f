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
// Reads up to `size` bytes from the stream's file as soon as any are there, as a pipe or a
// terminal gives them, bypassing the stream's buffer (not to be mixed with its buffered reads):
// the count, 0 at the end, -1 on a failure or an interrupt, with errno set.
long read_available(std::FILE *stream, void *buffer, size_t size);

} // namespace kf::platform
