// Field tables and generator polynomial g(x) = (x + a^1)(x + a^2)...(x + a^(2*RS_T)).
#pragma once

#include <cstdint>

#include "rs/gf16.h"
#include "rs/poly.h"
#include "rs/rs_state.h"

namespace kf {

template <int RS_T> constexpr void rs_setup(RsState<RS_T> &s) {
    gf_fill_tables(s);

    std::uint8_t *g = s.rs_generator;
    g[0] = s.gf_exp[1];
    g[1] = 1;
    for (int i = 2; i <= 2 * RS_T; ++i) {
        const std::uint8_t f[2] = {s.gf_exp[i], 1};
        poly_mul_trunc<RS_T>(g, static_cast<std::uint8_t>(i - 1), f, 1);
    }
    g[2 * RS_T] = 1;
}

} // namespace kf
