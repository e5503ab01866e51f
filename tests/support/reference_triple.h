#pragma once
// Triple bit repetition by its definition: three copies of every bit, majority on receipt.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kf::test {

using Bytes = std::vector<uint8_t>;

// Triple repetition, bit k of the stream being bit k % 8 of byte k / 8.
inline bool stream_bit(const Bytes &b, size_t k) {
    return (b[k / 8] >> (k % 8)) & 1;
}

inline Bytes reference_triple_encode(const Bytes &frame) {
    Bytes out(3 * frame.size(), 0);
    for (size_t k = 0; k < 8 * frame.size(); ++k)
        if (stream_bit(frame, k))
            for (size_t r = 0; r < 3; ++r)
                out[(3 * k + r) / 8] |= static_cast<uint8_t>(1u << ((3 * k + r) % 8));
    return out;
}

inline Bytes reference_triple_decode(const Bytes &coded) {
    Bytes out(coded.size() / 3, 0);
    for (size_t j = 0; j < 8 * out.size(); ++j) {
        const int ones =
            stream_bit(coded, 3 * j) + stream_bit(coded, 3 * j + 1) + stream_bit(coded, 3 * j + 2);
        if (ones >= 2)
            out[j / 8] |= static_cast<uint8_t>(1u << (j % 8));
    }
    return out;
}

} // namespace kf::test
