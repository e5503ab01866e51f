// Syndrome decoder steps for one block in rs_codeword: syndromes, Berlekamp-Massey for the
// error locator, Chien search over all sixteen exponents, Forney's formula for the values.
// Beyond RS_T errors nothing is checked: a correction is applied at every root found.
#pragma once

#include <cstdint>

#include "rs/gf16.h"
#include "rs/poly.h"
#include "rs/rs_state.h"

namespace kf {

// rs_syndrome = 1, S_1 .. S_2T with S_i = r(alpha^i); returns the OR of S_1 .. S_2T.
template <int RS_T> constexpr std::uint8_t rs_compute_syndromes(RsState<RS_T> &s) {
    std::uint8_t any = 0;
    s.rs_syndrome[0] = 1;
    for (int i = 1; i <= 2 * RS_T; ++i) {
        s.rs_syndrome[i] = poly_eval(s, s.rs_codeword, 14, static_cast<std::uint8_t>(i));
        any |= s.rs_syndrome[i];
    }
    return any;
}

// Locator into rs_locator (and rs_locator_next), its length into rs_degree.
template <int RS_T> constexpr void rs_berlekamp_massey(RsState<RS_T> &s) {
    std::uint8_t *lambda = s.rs_locator;
    std::uint8_t *next = s.rs_locator_next;
    std::uint8_t *b = s.rs_correction;
    const std::uint8_t *syn = s.rs_syndrome;

    for (int j = 0; j <= 2 * RS_T; ++j) {
        lambda[j] = next[j] = b[j] = 0;
    }
    lambda[0] = next[0] = b[0] = 1;
    int len = 0; // L
    int k = 0;   // highest index of b in use

    for (int r = 1; r <= 2 * RS_T; ++r) {
        std::uint8_t d = 0;
        for (int j = 0; j <= len; ++j) {
            d ^= gf_mul(lambda[j], syn[r - j]);
        }
        if (d == 0) {
            poly_shift(b, static_cast<std::uint8_t>(k));
            ++k;
            continue;
        }
        // k < r <= 2*RS_T here, so next[j + 1] stays within the array.
        for (int j = 0; j <= k && j < 2 * RS_T; ++j) {
            next[j + 1] ^= gf_mul(b[j], d);
        }
        if (2 * len < r) {
            const std::uint8_t d_inv = gf_inv(s, d);
            for (int j = 0; j <= len; ++j) {
                b[j] = gf_mul(lambda[j], d_inv);
            }
            k = len;
            len = r - len;
        } else {
            poly_shift(b, static_cast<std::uint8_t>(k));
            ++k;
        }
        for (int j = 0; j <= len; ++j) {
            lambda[j] = next[j];
        }
    }
    s.rs_degree = static_cast<std::uint8_t>(len);
}

// Root exponents e in 0..15 of the locator, rising, into rs_correction. A root at 1 is listed
// twice, as e = 0 and e = 15.
template <int RS_T> constexpr void rs_chien_search(RsState<RS_T> &s) {
    s.rs_root_count = 0;
    for (std::uint8_t e = 0; e <= 15; ++e) {
        if (poly_eval(s, s.rs_locator, s.rs_degree, e) == 0) {
            s.rs_correction[s.rs_root_count++] = e;
        }
    }
}

// Error value at position q = 15 - e: Omega(a^e) * a^q / Lambda'(a^e), with
// Omega = Lambda * (1 + S) truncated above degree 2T. A zero derivative leaves the dividend
// (gf_div). e = 0 maps to position 15, outside the codeword, and is dropped.
template <int RS_T> constexpr void rs_forney(RsState<RS_T> &s) {
    const std::uint8_t len = s.rs_degree;
    poly_mul_trunc<RS_T>(s.rs_locator, len, s.rs_syndrome, 2 * RS_T);
    poly_derivative(s.rs_locator_next, len);
    s.rs_degree = static_cast<std::uint8_t>(len > 0 ? len - 1 : 0);

    for (int i = 0; i < s.rs_root_count; ++i) {
        const std::uint8_t e = s.rs_correction[i];
        const int q = 15 - e;
        if (q >= 15) {
            continue;
        }
        const std::uint8_t omega = poly_eval(s, s.rs_locator, 2 * RS_T, e);
        const std::uint8_t deriv = poly_eval(s, s.rs_locator_next, s.rs_degree, e);
        s.rs_codeword[q] ^= gf_div(s, gf_mul(omega, s.gf_exp[q]), deriv);
    }
}

} // namespace kf
