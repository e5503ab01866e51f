#pragma once
// Rows of bytes held as groups of 16 vectors: groups[g][r] holds bytes 16 g .. 16 g + 15 of row
// r. Windows of 16 bytes of a row at offsets known at compile time, whole or with one nibble of
// each byte, and the vectors of a row stored from a nibble on.
#include "fec/byte_transpose.h"

#include <cstdint>

namespace kf {

template <uint32_t G> struct RowGroups {
    static constexpr uint32_t GROUPS = G;
    Bytes16 groups[G][16];
};

enum class Halves { Both, High, Low };

// Row r's bytes OFF .. OFF + 15 (OFF = -1: a zero byte, then bytes 0 .. 14), whole or with only
// their high halves (moved to the low halves) or their low halves (moved to the high halves).
// Zeros follow the row's last group.
template <int OFF, Halves halves = Halves::Both, uint32_t G>
inline Bytes16 window(const RowGroups<G> &p, uint32_t r) {
    const auto vector = [&](uint32_t g) {
        const Bytes16 v = p.groups[g][r];
        if constexpr (halves == Halves::High)
            return high_to_low(v);
        else if constexpr (halves == Halves::Low)
            return low_to_high(v);
        else
            return v;
    };
    if constexpr (OFF < 0)
        return lanes_up<-OFF>(vector(0));
    else if constexpr (OFF % 16 == 0)
        return vector(OFF / 16);
    else if constexpr (OFF / 16 + 1 == G)
        return lanes_down<OFF % 16>(vector(OFF / 16));
    else
        return bytes_from<OFF % 16>(vector(OFF / 16), vector(OFF / 16 + 1));
}

inline Bytes16 lane0_low() {
    const Bytes16 index = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    return reinterpret_cast<Bytes16>(index == 0) & splat16(0x0F);
}

// Vector J of row r's nibbles stored from a nibble on, as bytes: from a byte (ODD false), or
// from the high half of a byte (ODD true), whose low half is the low half of lane 0 of before.
template <uint32_t J, bool ODD, uint32_t G>
inline Bytes16 row_from_nibble(const RowGroups<G> &p, uint32_t r, Bytes16 before) {
    constexpr int at = 16 * static_cast<int>(J);
    if constexpr (!ODD) {
        return window<at>(p, r);
    } else {
        const Bytes16 v = window<at - 1, Halves::High>(p, r) | window<at, Halves::Low>(p, r);
        if constexpr (J > 0)
            return v;
        else
            return v | (before & lane0_low());
    }
}

} // namespace kf
