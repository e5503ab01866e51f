// What follows the whole pairs of spans at the odd depths from 11: the packed permutation of a
// span and a short one against permute_bytes (itself proven against interleave_nibbles), at every
// length from a nibble pair to two spans, with both ways of holding the columns on receipt.
#include "fec/interleaver.h"
#include "fec/odd_span_rest.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace kf {
namespace {

using Bytes = std::vector<uint8_t>;

// Room past the bytes for the forms' reads and stores.
constexpr size_t ROOM = 64;

template <uint32_t D> void expect_rest_forms_match(std::mt19937 &rng) {
    const uint32_t span = INTERLEAVE_ROW_NIBBLES * D;
    for (uint32_t n = 2; n < 2 * span; n += 2) {
        Bytes src(n / 2 + ROOM);
        for (auto &b : src)
            b = uint8_t(rng());
        Bytes expected(n / 2), woven(n / 2 + ROOM);
        permute_bytes<InterleaveWay::Interleave>(src.data(), expected.data(), uint16_t(n),
                                                 uint16_t(D));
        weave_odd_rest<D>(src.data(), woven.data(), n);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), woven.begin()))
            << "depth " << D << " nibbles " << n;

        permute_bytes<InterleaveWay::Deinterleave>(src.data(), expected.data(), uint16_t(n),
                                                   uint16_t(D));
        Bytes words(n / 2 + ROOM), vectors(n / 2 + ROOM);
        unweave_odd_rest<D, uint64_t>(src.data(), words.data(), n);
        unweave_odd_rest<D, Octets2>(src.data(), vectors.data(), n);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), words.begin()))
            << "depth " << D << " nibbles " << n << " (words)";
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), vectors.begin()))
            << "depth " << D << " nibbles " << n << " (vectors)";
    }
}

TEST(OddSpanRest, MatchesThePermutationAtEveryLength) {
    std::mt19937 rng(91);
    // One group of column pairs, a full one and two.
    expect_rest_forms_match<11>(rng);
    expect_rest_forms_match<15>(rng);
    expect_rest_forms_match<31>(rng);
    expect_rest_forms_match<33>(rng);
    expect_rest_forms_match<63>(rng);
}

} // namespace
} // namespace kf
