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

} // namespace kf::platform
