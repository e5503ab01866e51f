// Sixteen codeword pairs as rows against the direct encoder and decoder: the row tables entry by
// entry (both codes are linear, so that covers every pair), and whole groups of random pairs,
// clean and damaged, through the group decoder.
#include "fec/interleave/pair_rows.h"
#include "rs/rs_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

namespace kf {
namespace {

using Bytes = std::vector<uint8_t>;

// The rows of a pair from its 30 coded nibbles: row r = nibble r of both codewords.
Bytes rows_of(const Bytes &coded) {
    Bytes rows(15);
    for (int r = 0; r < 15; ++r)
        rows[r] = uint8_t(coded[r] | coded[15 + r] << 4);
    return rows;
}

template <int RS_T> Bytes direct_coded(RsState<RS_T> &s, const uint8_t *data) {
    constexpr int D = RsState<RS_T>::RS_DATA_NIBBLES;
    Bytes nibbles(2 * D), coded(30);
    nibble_split(data, nibbles.data(), uint16_t(D));
    rs_encode_direct(s, nibbles.data(), coded.data(), uint16_t(2 * D));
    return coded;
}

template <int RS_T> struct Group {
    static constexpr int D = RsState<RS_T>::RS_DATA_NIBBLES;
    // Room for the 16 bytes read past the group's data.
    std::array<uint8_t, 16 * D + 16> data{};
    Bytes16 rows[16];
    uint8_t lane(int r, int c) const { return rows[r][c]; }
};

// Every data byte value at every place, sixteen values per group; every row byte value at every
// row for the syndromes.
template <int RS_T> void expect_row_tables_match_direct() {
    constexpr int D = RsState<RS_T>::RS_DATA_NIBBLES;
    WeaveState<RS_T> s{};
    weave_setup(s);
    for (int q = 0; q < D; ++q) {
        for (int v0 = 0; v0 < 256; v0 += 16) {
            Group<RS_T> g;
            for (int c = 0; c < 16; ++c)
                g.data[D * c + q] = uint8_t(v0 + c);
            group_rows_from_data(s, g.data.data(), g.rows);
            for (int c = 0; c < 16; ++c) {
                const Bytes expected = rows_of(direct_coded(s, g.data.data() + D * c));
                for (int r = 0; r < 15; ++r)
                    ASSERT_EQ(g.lane(r, c), expected[r])
                        << "q " << q << " v " << v0 + c << " r " << r;
                ASSERT_EQ(g.lane(15, c), 0);
            }
        }
    }
    for (int r = 0; r < 15; ++r) {
        for (int v = 0; v < 256; ++v) {
            Bytes rows(15, 0), nibbles(30, 0);
            rows[r] = uint8_t(v);
            nibbles[r] = uint8_t(v & 0x0F);
            nibbles[15 + r] = uint8_t(v >> 4);
            RsPairPacked expected = 0;
            for (int block = 0; block < 2; ++block) {
                rs_fill_full_codeword(s, nibbles.data() + 15 * block);
                rs_compute_syndromes(s);
                for (int i = 1; i <= 2 * RS_T; ++i)
                    expected |= RsPairPacked(s.rs_syndrome[i]) << (16 * block + 4 * (i - 1));
            }
            ASSERT_EQ(pair_rows_syndromes(s, rows.data(), 1), expected) << "r " << r << " v " << v;
        }
    }
}

TEST(PairRows, RowTablesMatchDirectFormsT1) {
    expect_row_tables_match_direct<1>();
}
TEST(PairRows, RowTablesMatchDirectFormsT2) {
    expect_row_tables_match_direct<2>();
}

// Random groups laid out in place as rows of 16 bytes (row r of pair c at r * 16 + c), with
// none, a few or many nibbles damaged, decoded as the direct decoder decodes each pair (the
// first count pairs).
template <int RS_T> void expect_group_decode_matches_direct(unsigned seed) {
    constexpr int D = RsState<RS_T>::RS_DATA_NIBBLES;
    WeaveState<RS_T> s{};
    weave_setup(s);
    std::mt19937 rng(seed);
    for (int trial = 0; trial < 400; ++trial) {
        const uint32_t count = trial % 4 == 3 ? 1 + rng() % 16 : 16;
        std::array<uint8_t, 16 * 16> in{};
        std::vector<Bytes> coded(16);
        for (int c = 0; c < 16; ++c) {
            uint8_t data[D];
            for (auto &b : data)
                b = uint8_t(rng());
            coded[c] = direct_coded(s, data);
            for (int e = int(rng() % 4) * (trial % 3); e > 0; --e)
                coded[c][rng() % 30] ^= uint8_t(1 + rng() % 15);
            const Bytes rows = rows_of(coded[c]);
            for (int r = 0; r < 15; ++r)
                in[16 * r + c] = rows[r];
        }
        Bytes16 rows[16];
        for (int r = 0; r < 16; ++r)
            rows[r] = r < 15 ? load16(in.data() + 16 * r) : Bytes16{};
        std::array<uint8_t, 16 * D + 16> out;
        out.fill(0xEE);
        const auto column = [&](uint32_t c) { return in.data() + c; };
        const bool seen = group_decode(s, rows, column, 16, count, out.data());
        bool expected_seen = false;
        for (uint32_t c = 0; c < count; ++c) {
            Bytes data(30);
            int32_t pair_seen = 0;
            data.resize(rs_decode_direct(s, coded[c].data(), data.data(), 30, pair_seen));
            expected_seen |= pair_seen != 0;
            Bytes expected(D);
            nibble_merge(data.data(), expected.data(), uint16_t(data.size()));
            ASSERT_EQ(Bytes(out.begin() + D * c, out.begin() + D * (c + 1)), expected)
                << "trial " << trial << " pair " << c;
        }
        ASSERT_EQ(seen, expected_seen) << "trial " << trial;
    }
}

TEST(PairRows, GroupDecodeMatchesDirectT1) {
    expect_group_decode_matches_direct<1>(11);
}
TEST(PairRows, GroupDecodeMatchesDirectT2) {
    expect_group_decode_matches_direct<2>(12);
}

} // namespace
} // namespace kf
