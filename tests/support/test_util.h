#pragma once
// Small helpers of the tests that host the built modules.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace kf::test {

// dist/<platform>/<relative_path> of this build.
inline std::string dist_path(const std::string &relative_path) {
    return std::string(KF_TEST_DIST_DIR) + "/" + relative_path;
}

inline std::vector<uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

inline std::string hex(const std::vector<uint8_t> &data) {
    std::string out;
    char buf[8];
    for (uint8_t b : data) {
        std::snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", b);
        out += buf;
    }
    return out;
}

// The bytes of a text (a module's Windows-1251 name or log line) in hex.
inline std::string text_hex(const std::string &text) {
    return hex(std::vector<uint8_t>(text.begin(), text.end()));
}

} // namespace kf::test
