// GF(16) arithmetic over x^4 + x + 1 with alpha = 2.
#pragma once

#include <cstdint>

namespace kf {

inline constexpr std::uint8_t GF_POLY = 0x13;

// Antilog and log tables. gf_exp[15] = 1 and gf_log[0] = 0 are deliberate: they give
// gf_inv(0) = 1 and gf_div(a, 0) = a.
struct GfTables {
    std::uint8_t gf_exp[16];
    std::uint8_t gf_log[16];
};

constexpr void gf_fill_tables(GfTables &t) {
    std::uint8_t v = 1;
    for (std::uint8_t i = 0; i < 15; ++i) {
        t.gf_exp[i] = v;
        t.gf_log[v] = i;
        v = static_cast<std::uint8_t>(v << 1);
        if (v & 0x10) {
            v ^= GF_POLY;
        }
    }
    t.gf_exp[15] = 1;
    t.gf_log[0] = 0;
}

// Shift-and-add product; only the low four bits of b are used.
constexpr std::uint8_t gf_mul(std::uint8_t a, std::uint8_t b) {
    std::uint8_t p = 0;
    for (int bit = 0; bit < 4; ++bit) {
        if ((b >> bit) & 1) {
            p ^= a;
        }
        a = static_cast<std::uint8_t>(a << 1);
        if (a & 0x10) {
            a ^= GF_POLY;
        }
    }
    return p;
}

constexpr std::uint8_t gf_inv(const GfTables &t, std::uint8_t a) {
    return t.gf_exp[15 - t.gf_log[a]];
}

constexpr std::uint8_t gf_div(const GfTables &t, std::uint8_t a, std::uint8_t b) {
    return gf_mul(a, gf_inv(t, b));
}

} // namespace kf
