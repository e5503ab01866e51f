// Helpers for the codec tests: a set-up state per code and byte-level encode/decode.
#pragma once

#include <cstdint>
#include <vector>

#include "rs/rs_codec.h"

namespace kf::test {

using Bytes = std::vector<std::uint8_t>;

template <int RS_T> RsState<RS_T> make_state() {
    RsState<RS_T> s{};
    rs_setup(s);
    return s;
}

inline Bytes split(const Bytes &bytes) {
    Bytes nibbles(2 * bytes.size());
    nibble_split(bytes.data(), nibbles.data(), static_cast<std::uint16_t>(bytes.size()));
    return nibbles;
}

inline Bytes merge(const Bytes &nibbles) {
    // Half the count plus one leaves room for an odd last nibble (5 nibbles get 3 bytes) and keeps
    // the buffer non-empty for empty input.
    Bytes bytes(nibbles.size() / 2 + 1, 0);
    bytes.resize(
        nibble_merge(nibbles.data(), bytes.data(), static_cast<std::uint16_t>(nibbles.size())));
    return bytes;
}

template <int RS_T> Bytes encode(RsState<RS_T> &s, const Bytes &data) {
    constexpr std::size_t d = RsState<RS_T>::RS_DATA_NIBBLES;
    // Each started block of d nibbles costs 2 * RS_T parity nibbles, so d + 1 nibbles count as two
    // blocks. The extra last element is a guard.
    Bytes out(data.size() + 2 * RS_T * ((data.size() + d - 1) / d) + 1, 0xEE);
    const std::uint16_t n =
        rs_encode(s, data.data(), out.data(), static_cast<std::uint16_t>(data.size()));
    // 0xEE is no nibble value, so a nibble written just past the result shows up here.
    EXPECT_EQ(out[n], 0xEE) << "encoder wrote past its result";
    out.resize(n);
    return out;
}

struct Decoded {
    Bytes data;
    std::int32_t errors_seen;
};

template <int RS_T> Decoded decode(RsState<RS_T> &s, const Bytes &coded) {
    // The output is sized for no more nibbles than came in, plus the guard. The count starts at
    // -1, distinct from the 0 or 1 the tests expect.
    Decoded d{Bytes(coded.size() + 1, 0xEE), -1};
    const std::uint16_t n = rs_decode(s, coded.data(), d.data.data(),
                                      static_cast<std::uint16_t>(coded.size()), d.errors_seen);
    EXPECT_EQ(d.data[n], 0xEE) << "decoder wrote past its result";
    d.data.resize(n);
    return d;
}

} // namespace kf::test
