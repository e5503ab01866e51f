// Berlekamp-Massey, Chien search and Forney's formula of rs_decode_steps.h as one pass over
// local copies of the arrays, with products and evaluations by table lookup and fixed loop
// bounds. The working arrays are left exactly as the three direct steps leave them.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "rs/gf16.h"
#include "rs/le_words.h"
#include "rs/rs_state.h"

namespace kf {

// Bit k of the result is set when byte k of the word, a nibble, is zero.
inline std::uint8_t nibble_zero_bytes(std::uint64_t word) {
    constexpr std::uint64_t ONES = 0x0101010101010101u;
    const std::uint64_t nonzero = (word | word >> 1 | word >> 2 | word >> 3) & ONES;
    // The bits at 0, 8, .., 56 gathered into the top byte, bit 8k landing on bit 56 + k.
    return static_cast<std::uint8_t>(((nonzero ^ ONES) * 0x0102040810204080u) >> 56);
}

// Bit e of the result is set when p (N + 1 coefficients) vanishes at alpha^e, e = 0..15.
// Term j at all sixteen points is one row of the power table, summed eight points a word.
template <int N> inline std::uint16_t poly_zero_mask(const std::uint8_t *p) {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
#pragma GCC unroll 16
    for (int j = 0; j <= N; ++j) {
        const std::uint8_t *row = GF_POWER_PRODUCTS.power_products[j][p[j]];
        low ^= load_le64(row);
        high ^= load_le64(row + 8);
    }
    return static_cast<std::uint16_t>(nibble_zero_bytes(low) | nibble_zero_bytes(high) << 8);
}

// p(alpha^e) over the coefficients 0..n (n <= N), as independent table terms.
template <int N> inline std::uint8_t poly_eval_terms(const std::uint8_t *p, int n, std::uint8_t e) {
    std::uint8_t acc = 0;
#pragma GCC unroll 16
    for (int j = 0; j <= N; ++j) {
        const std::uint8_t term = GF_POWER_PRODUCTS.power_products[j][p[j]][e];
        acc = static_cast<std::uint8_t>(acc ^ (j <= n ? term : 0));
    }
    return acc;
}

// x * p over entries 0..k+1 of an array of N + 1, like poly_shift(p, k): higher entries kept.
template <int N> inline void poly_shift_masked(std::uint8_t *p, int k) {
#pragma GCC unroll 16
    for (int i = N - 1; i >= 0; --i) {
        p[i + 1] = i <= k ? p[i] : p[i + 1];
    }
    p[0] = 0;
}

// rs_berlekamp_massey, rs_chien_search and rs_forney in one, on a block in rs_codeword whose
// syndromes are in rs_syndrome. The locator's entries above its length L stay zero, which lets
// every sum run over all entries.
template <int RS_T> inline void rs_correct_codeword(RsState<RS_T> &s) {
    constexpr int N = 2 * RS_T; // highest entry of every polynomial
    std::uint8_t syn[N + 1];
    std::uint8_t lambda[N + 1] = {1};
    std::uint8_t next[N + 1] = {1};
    std::uint8_t b[N + 1] = {1};
#pragma GCC unroll 16
    for (int j = 0; j <= N; ++j) {
        syn[j] = s.rs_syndrome[j];
    }
    int len = 0;
    int k = 0;
#pragma GCC unroll 16
    for (int r = 1; r <= N; ++r) {
        std::uint8_t d = 0;
#pragma GCC unroll 16
        for (int j = 0; j < r; ++j) {
            d ^= gf_mul_lookup(lambda[j], syn[r - j]);
        }
        if (d == 0) {
            poly_shift_masked<N>(b, k);
            ++k;
            continue;
        }
#pragma GCC unroll 16
        for (int j = 0; j < N; ++j) {
            next[j + 1] =
                static_cast<std::uint8_t>(next[j + 1] ^ (j <= k ? gf_mul_lookup(b[j], d) : 0));
        }
        if (2 * len < r) {
            const std::uint8_t d_inv = gf_inv(s, d);
#pragma GCC unroll 16
            for (int j = 0; j <= N; ++j) {
                b[j] = j <= len ? gf_mul_lookup(lambda[j], d_inv) : b[j];
            }
            k = len;
            len = r - len;
        } else {
            poly_shift_masked<N>(b, k);
            ++k;
        }
#pragma GCC unroll 16
        for (int j = 0; j <= N; ++j) {
            lambda[j] = j <= len ? next[j] : lambda[j];
        }
    }

    std::uint16_t roots = poly_zero_mask<N>(lambda);

    // Omega = Lambda * (1 + S) truncated above degree 2T; Lambda' in place of next.
    std::uint8_t omega[N + 1];
#pragma GCC unroll 16
    for (int m = 0; m <= N; ++m) {
        std::uint8_t sum = 0;
#pragma GCC unroll 16
        for (int i = 0; i <= m; ++i) {
            sum ^= gf_mul_lookup(lambda[i], syn[m - i]);
        }
        omega[m] = sum;
    }
#pragma GCC unroll 16
    for (int i = 0; i < N; ++i) {
        next[i] = i < len ? ((i % 2 == 0) ? next[i + 1] : 0) : next[i];
    }
    next[len] = 0;
    const int deriv_degree = len > 0 ? len - 1 : 0;

    std::uint8_t root_count = 0;
    std::uint8_t found[N + 1];
    while (roots != 0) {
        const auto e = static_cast<std::uint8_t>(std::countr_zero(roots));
        roots = static_cast<std::uint16_t>(roots & (roots - 1));
        found[root_count++] = e;
        if (e == 0) {
            continue; // position 15, outside the codeword
        }
        const int q = 15 - e;
        const std::uint8_t value = poly_eval_terms<N>(omega, N, e);
        const std::uint8_t deriv = poly_eval_terms<N>(next, deriv_degree, e);
        s.rs_codeword[q] ^= gf_mul_lookup(gf_mul_lookup(value, s.gf_exp[q]), gf_inv(s, deriv));
    }

#pragma GCC unroll 16
    for (int j = 0; j <= N; ++j) {
        s.rs_locator[j] = omega[j];
        s.rs_locator_next[j] = next[j];
        s.rs_correction[j] = j < root_count ? found[j] : b[j];
    }
    s.rs_degree = static_cast<std::uint8_t>(deriv_degree);
    s.rs_root_count = root_count;
}

} // namespace kf
