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

// Every product a*b of two nibbles, built from gf_mul: a lookup where a loop is too slow.
struct GfProducts {
    std::uint8_t product[16][16];
};

constexpr GfProducts gf_make_products() {
    GfProducts p{};
    for (int a = 0; a < 16; ++a) {
        for (int b = 0; b < 16; ++b) {
            p.product[a][b] = gf_mul(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b));
        }
    }
    return p;
}

inline constexpr GfProducts GF_PRODUCTS = gf_make_products();

// gf_mul by lookup; both operands must be nibbles.
constexpr std::uint8_t gf_mul_lookup(std::uint8_t a, std::uint8_t b) {
    return GF_PRODUCTS.product[a][b];
}

// power_products[j][c][e] = c * alpha^(e*j) for e = 0..15 (alpha^15 = 1): row j, column c is
// term j of a polynomial with coefficient c evaluated at all sixteen points alpha^e.
struct GfPowerProducts {
    std::uint8_t power_products[15][16][16];
};

constexpr GfPowerProducts gf_make_power_products() {
    GfTables t{};
    gf_fill_tables(t);
    GfPowerProducts p{};
    for (int j = 0; j < 15; ++j) {
        for (int c = 0; c < 16; ++c) {
            for (int e = 0; e < 16; ++e) {
                p.power_products[j][c][e] =
                    gf_mul(static_cast<std::uint8_t>(c), t.gf_exp[(e * j) % 15]);
            }
        }
    }
    return p;
}

inline constexpr GfPowerProducts GF_POWER_PRODUCTS = gf_make_power_products();

constexpr std::uint8_t gf_inv(const GfTables &t, std::uint8_t a) {
    return t.gf_exp[15 - t.gf_log[a]];
}

constexpr std::uint8_t gf_div(const GfTables &t, std::uint8_t a, std::uint8_t b) {
    return gf_mul(a, gf_inv(t, b));
}

} // namespace kf
