#pragma once
// Encoding with interleaving, and de-interleaving with decoding, at the odd depths from
// WEAVE_ODD_MIN_DEPTH to 63: whole pairs of spans through their rows, with the depth known at
// compile time (fec/span_pair_weave.h); what follows them (at most a span and the short last
// one) through the byte codec and a permutation of its coded bytes (fec/odd_span_rest.h).
#include "fec/interleaver.h"
#include "fec/odd_span_rest.h"
#include "fec/span_pair_weave.h"
#include "fec/weave_even.h"
#include "rs/rs_byte_codec.h"

#include <array>
#include <cstring>

namespace kf {

// Below this depth the half rows of a pair of spans are a byte or a few long; those depths permute
// the coded bytes instead.
inline constexpr uint16_t WEAVE_ODD_MIN_DEPTH = SPAN_PAIR_FIRST_DEPTH;

namespace weave_odd_detail {

constexpr uint32_t ROWS = INTERLEAVE_ROW_NIBBLES;
// What follows the whole pairs of spans: less than two spans, and room for the reads and stores
// past them.
constexpr uint32_t REST_BYTES = ROWS * INTERLEAVE_MAX_DEPTH + 80;

using RestForm = void (*)(const uint8_t *, uint8_t *, uint32_t);

template <uint32_t... I> constexpr auto rest_weavers(std::integer_sequence<uint32_t, I...>) {
    return std::array<RestForm, sizeof...(I)>{&weave_odd_rest<SPAN_PAIR_FIRST_DEPTH + 2 * I>...};
}
template <uint32_t... I> constexpr auto rest_unweavers(std::integer_sequence<uint32_t, I...>) {
    return std::array<RestForm, sizeof...(I)>{&unweave_odd_rest<SPAN_PAIR_FIRST_DEPTH + 2 * I>...};
}
inline constexpr auto REST_WEAVERS =
    rest_weavers(std::make_integer_sequence<uint32_t, SPAN_PAIR_DEPTHS>{});
inline constexpr auto REST_UNWEAVERS =
    rest_unweavers(std::make_integer_sequence<uint32_t, SPAN_PAIR_DEPTHS>{});

} // namespace weave_odd_detail

// The n data bytes at data, coded and interleaved at the odd depth d (WEAVE_ODD_MIN_DEPTH to 63)
// into out; returns the coded length. Reads and writes up to WEAVE_EVEN_ROOM bytes past the data
// and the coded frame.
template <int RS_T>
uint16_t weave_odd(RsState<RS_T> &s, const uint8_t *data, uint8_t *out, uint16_t n, uint16_t d) {
    using namespace weave_odd_detail;
    constexpr uint32_t D = RsState<RS_T>::RS_DATA_NIBBLES;
    const uint32_t span_pair_data = D * d, span_pair_bytes = ROWS * d;
    const uint32_t span_pairs = n / span_pair_data;
    const uint32_t taken = span_pairs * span_pair_data, written = span_pairs * span_pair_bytes;
    const uint32_t form = (d - SPAN_PAIR_FIRST_DEPTH) / 2u;
    // The rest coded first, so that its bytes are in the cache, not in flight, when its
    // permutation reads them.
    uint8_t coded[REST_BYTES];
    uint16_t rest = 0;
    if (taken < n) {
        rest = rs_encode_bytes(s, data + taken, coded, static_cast<uint16_t>(n - taken));
        std::memset(coded + rest, 0, 16);
    }
    SPAN_PAIR_WEAVERS<RS_T>[form](s, data, out, span_pairs);
    if (rest > 0)
        REST_WEAVERS[form](coded, out + written, 2u * rest);
    return static_cast<uint16_t>(written + rest);
}

// The r coded bytes at in, de-interleaved at the odd depth d (WEAVE_ODD_MIN_DEPTH to 63) and
// decoded into data; returns the data nibbles as rs_decode_bytes does and sets errors_seen. Reads
// and writes up to WEAVE_EVEN_ROOM bytes past the coded frame and the data.
template <int RS_T>
uint16_t unweave_odd(RsState<RS_T> &s, const uint8_t *in, uint8_t *data, uint16_t r, uint16_t d,
                     int32_t &errors_seen) {
    using namespace weave_odd_detail;
    constexpr uint32_t D = RsState<RS_T>::RS_DATA_NIBBLES;
    const uint32_t span_pair_data = D * d, span_pair_bytes = ROWS * d;
    const uint32_t span_pairs = r / span_pair_bytes;
    const uint32_t taken = span_pairs * span_pair_bytes, written = span_pairs * span_pair_data;
    const uint32_t form = (d - SPAN_PAIR_FIRST_DEPTH) / 2u;
    const auto rest = static_cast<uint16_t>(r - taken);
    // The rest de-interleaved first, so that its bytes are in the cache, not in flight, when the
    // decoder reads them.
    uint8_t coded[REST_BYTES];
    if (rest > 0)
        REST_UNWEAVERS[form](in + taken, coded, 2u * rest);
    bool seen = SPAN_PAIR_UNWEAVERS<RS_T>[form](s, in, data, span_pairs);
    uint16_t tail = 0;
    if (rest > 0) {
        int32_t tail_seen = 0;
        tail = rs_decode_bytes(s, coded, data + written, rest, tail_seen);
        seen |= tail_seen != 0;
    }
    errors_seen = seen ? 1 : 0;
    return static_cast<uint16_t>(2 * written + tail);
}

} // namespace kf
