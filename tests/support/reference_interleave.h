#pragma once
// Block interleaving by its definition, and the depth a typed text gives.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace kf::test {

using Bytes = std::vector<uint8_t>;

// Block interleaving by its definition: within each span of up to 15 d nibbles, column j holds
// the positions j, j + d, j + 2d, ... below the span's length m; the input fills column 0 from
// the top, then column 1, and so on. Depths 0 and above 64 change nothing.
inline std::vector<size_t> interleave_order(size_t count, unsigned depth) {
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = i;
    if (depth == 0 || depth > 64)
        return order;
    size_t i = 0;
    for (size_t start = 0; start < count; start += 15 * depth) {
        const size_t m = std::min<size_t>(15 * depth, count - start);
        for (size_t j = 0; j < depth; ++j)
            for (size_t p = j; p < m; p += depth)
                order[i++] = start + p;
    }
    return order;
}

// Input position i goes to output position order[i].
inline Bytes reference_interleave(const Bytes &in, unsigned depth) {
    const auto order = interleave_order(in.size(), depth);
    Bytes out(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[order[i]] = in[i];
    return out;
}

inline Bytes reference_deinterleave(const Bytes &in, unsigned depth) {
    const auto order = interleave_order(in.size(), depth);
    Bytes out(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = in[order[i]];
    return out;
}

// The depth a text gives: at most its first 15 characters, up to a NUL, by the C library's
// conversion, held as a 32-bit integer (clamped) and reduced to its low 16 bits.
inline unsigned reference_depth(const std::string &text) {
    std::string cut = text.substr(0, 15);
    cut = cut.substr(0, cut.find('\0'));
    long long v = std::strtoll(cut.c_str(), nullptr, 10);
    v = std::clamp<long long>(v, INT32_MIN, INT32_MAX);
    return static_cast<uint32_t>(static_cast<int32_t>(v)) & 0xFFFF;
}

} // namespace kf::test
