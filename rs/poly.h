// Polynomials over GF(16): arrays of nibbles, coefficient of x^k at index k. Every
// operation is told the degree, never the array size.
#pragma once

#include <cstdint>

#include "rs/gf16.h"

namespace kf {

// Value of p (degree n) at alpha^e, 0 <= e <= 15. Horner's rule with the multiplication by
// alpha^e done in the log domain.
constexpr std::uint8_t poly_eval(const GfTables &t, const std::uint8_t *p, std::uint8_t n,
                                 std::uint8_t e) {
    std::uint8_t acc = p[n];
    for (int k = n - 1; k >= 0; --k) {
        if (acc != 0) {
            int s = t.gf_log[acc] + e;
            if (s >= 15) {
                s -= 15;
            }
            acc = t.gf_exp[s];
        }
        acc ^= p[k];
    }
    return acc;
}

// a = a * b with every term above degree 2*RS_T dropped. Writes a[0..min(na + nb, 2*RS_T)],
// highest first so the product can overwrite a. b must not overlap a.
template <int RS_T>
constexpr void poly_mul_trunc(std::uint8_t *a, std::uint8_t na, const std::uint8_t *b,
                              std::uint8_t nb) {
    const int top = (na + nb < 2 * RS_T) ? na + nb : 2 * RS_T;
    for (int k = top; k >= 0; --k) {
        std::uint8_t sum = 0;
        for (int i = (k < na) ? k : na, j = k - i; i >= 0 && j <= nb; --i, ++j) {
            sum ^= gf_mul(a[i], b[j]);
        }
        a[k] = sum;
    }
}

// Divides buf[0..top] in place by the monic polynomial of degree ng with lower coefficients
// g[0..ng-1]: buf[0..ng-1] becomes the remainder, buf[ng..top] zero.
constexpr void poly_mod(std::uint8_t *buf, std::uint8_t top, const std::uint8_t *g,
                        std::uint8_t ng) {
    if (ng == 0 || top < ng) {
        return;
    }
    for (int q = top; q >= ng; --q) {
        if (buf[q] == 0) {
            continue;
        }
        const std::uint8_t lead = buf[q];
        buf[q] = 0;
        for (int j = ng - 1; j >= 0; --j) {
            buf[q - ng + j] ^= gf_mul(g[j], lead);
        }
    }
}

// p = x * p (degree n); writes p[0..n+1].
constexpr void poly_shift(std::uint8_t *p, std::uint8_t n) {
    for (int i = n; i >= 0; --i) {
        p[i + 1] = p[i];
    }
    p[0] = 0;
}

// Formal derivative in place (degree n); writes p[0..n]. Only odd-degree terms survive.
constexpr void poly_derivative(std::uint8_t *p, std::uint8_t n) {
    for (int i = 0; i < n; ++i) {
        p[i] = (i % 2 == 0) ? p[i + 1] : 0;
    }
    p[n] = 0;
}

} // namespace kf
