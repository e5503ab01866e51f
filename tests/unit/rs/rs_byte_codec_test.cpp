// The byte codec and nibble_pack against the nibble forms: the pair tables entry by entry
// against the direct encoder and syndromes, and whole byte strings against nibble_split, the
// direct encoder or decoder and nibble_merge.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "rs/rs_codec.h"
#include "rs_test_util.h"

namespace {

using kf::test::Bytes;
using kf::test::make_state;
using kf::test::split;

// nibble_merge into a buffer with room for an odd last nibble.
Bytes merge_all(const Bytes &nibbles) {
    // For an even count the last byte stays zero and is surplus; callers cut it off with resize.
    Bytes bytes(nibbles.size() / 2 + 1, 0);
    kf::nibble_merge(nibbles.data(), bytes.data(), std::uint16_t(nibbles.size()));
    return bytes;
}

// Reference path for the byte encoder: split, encode nibble by nibble, merge.
template <int RS_T> Bytes encode_direct_bytes(kf::RsState<RS_T> &s, const Bytes &data) {
    const Bytes nibbles = split(data);
    Bytes coded(nibbles.size() + 4 * RS_T * (nibbles.size() / 11 + 2));
    coded.resize(
        kf::rs_encode_direct(s, nibbles.data(), coded.data(), std::uint16_t(nibbles.size())));
    Bytes bytes = merge_all(coded);
    // Halving loses nothing: the data has two nibbles per byte and each block adds an even 2 *
    // RS_T, so the coded count is even.
    bytes.resize(coded.size() / 2);
    return bytes;
}

// Decoded bytes, the odd last nibble's byte included, and errors_seen.
struct Decoded {
    Bytes bytes;
    std::uint16_t nibbles;
    std::int32_t seen;
};

template <int RS_T> Decoded decode_direct_bytes(kf::RsState<RS_T> &s, const Bytes &coded) {
    const Bytes nibbles = split(coded);
    Bytes data(nibbles.size());
    Decoded d{{}, 0, -1};
    d.nibbles =
        kf::rs_decode_direct(s, nibbles.data(), data.data(), std::uint16_t(nibbles.size()), d.seen);
    data.resize(d.nibbles);
    d.bytes = merge_all(data);
    // Rounds up because the count can be odd. Eight received bytes are 16 nibbles: a block of 15
    // and one nibble too short to be a block, so with RS_T = 2 there are 11 data nibbles in 6
    // bytes.
    d.bytes.resize((d.nibbles + 1) / 2);
    return d;
}

template <int RS_T> Decoded decode_bytes(kf::RsState<RS_T> &s, const Bytes &coded) {
    // The filler beyond the result is a guard; the byte just after the result must still be 0xEE.
    Bytes out(coded.size() + 16, 0xEE);
    Decoded d{{}, 0, -1};
    d.nibbles =
        kf::rs_decode_bytes(s, coded.data(), out.data(), std::uint16_t(coded.size()), d.seen);
    const std::size_t written = (d.nibbles + 1) / 2;
    EXPECT_EQ(out[written], 0xEE) << "decoder wrote past its result";
    out.resize(written);
    d.bytes = out;
    return d;
}

// Both codes are linear, so a pair table that is right for every byte value at every place is
// right for every pair: each entry against the direct forms on a pair with only that byte set.
template <int RS_T> void expect_pair_tables_match_direct() {
    // A pair is two full blocks: D data bytes are 2 * D nibbles, and 30 coded nibbles make 15
    // bytes. D is odd, so the middle data byte spans both blocks; with D = 11, byte 5 holds the
    // last nibble of the first block and the first of the second.
    constexpr int D = kf::RsState<RS_T>::RS_DATA_NIBBLES;
    auto s = make_state<RS_T>();
    for (int q = 0; q < D; ++q) {
        for (int v = 0; v < 256; ++v) {
            Bytes data(D, 0);
            data[q] = std::uint8_t(v);
            Bytes coded(15);
            kf::rs_encode_pair(s, data.data(), coded.data());
            ASSERT_EQ(coded, encode_direct_bytes(s, data)) << "q=" << q << " v=" << v;
        }
    }
    for (int q = 0; q < 15; ++q) {
        for (int v = 0; v < 256; ++v) {
            Bytes coded(15, 0);
            coded[q] = std::uint8_t(v);
            const Bytes nibbles = split(coded);
            kf::RsPairPacked expected = 0;
            for (int block = 0; block < 2; ++block) {
                // The syndromes are computed from the codeword held in s, so each block must be
                // filled in before the call, and its result read before the next block replaces
                // it.
                kf::rs_fill_full_codeword(s, nibbles.data() + 15 * block);
                kf::rs_compute_syndromes(s);
                for (int i = 1; i <= 2 * RS_T; ++i) {
                    // Each block has its own 16-bit half, with S_1 in the lowest nibble. S_3 of
                    // the second block sits at bit 16 + 8 = 24; with RS_T = 1 the upper byte of
                    // each half stays zero.
                    expected |= kf::RsPairPacked(s.rs_syndrome[i]) << (16 * block + 4 * (i - 1));
                }
            }
            ASSERT_EQ(kf::rs_pair_syndromes(s, coded.data()), expected) << "q=" << q << " v=" << v;
        }
    }
}

TEST(RsByteCodec, PairTablesMatchDirectFormsT1) {
    expect_pair_tables_match_direct<1>();
}
TEST(RsByteCodec, PairTablesMatchDirectFormsT2) {
    expect_pair_tables_match_direct<2>();
}

// Every length up to several pairs and random longer ones; received strings as sent, with up
// to 2*RS_T + 1 damaged bytes per pair, cut short, and random.
template <int RS_T> void expect_byte_strings_match_direct(unsigned seed) {
    // Separate states keep either path from using what the other left behind, while each carries
    // its own leftovers from trial to trial.
    auto direct = make_state<RS_T>();
    auto fast = make_state<RS_T>();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255), nonzero(1, 255), cut(0, 9),
        damage(0, 2 * RS_T + 1);
    for (int trial = 0; trial < 3000; ++trial) {
        // The first 200 trials take each length from 0 to 99 twice; later ones are random up to
        // 1499.
        const std::size_t n = trial < 200 ? std::size_t(trial / 2) : std::size_t(rng() % 1500);
        Bytes data(n);
        for (auto &x : data) {
            x = std::uint8_t(byte(rng));
        }
        // Parity takes at most two bytes per block of 11 data nibbles. The added 16 leaves room
        // for the guard byte checked below.
        Bytes coded(n + 2 * (2 * n / 11 + 2) + 16, 0xEE);
        const auto length = kf::rs_encode_bytes(fast, data.data(), coded.data(), std::uint16_t(n));
        ASSERT_EQ(coded[length], 0xEE) << "encoder wrote past its result";
        coded.resize(length);
        ASSERT_EQ(coded, encode_direct_bytes(direct, data)) << "n=" << n;

        Bytes received = coded;
        const int variant = trial % 4;
        if (variant == 1 || variant == 2) {
            // Steps by 15 bytes, one pair of blocks; the last pair may be shorter.
            for (std::size_t start = 0; start < received.size(); start += 15) {
                const std::size_t b = std::min<std::size_t>(15, received.size() - start);
                for (int e = damage(rng); e > 0; --e) {
                    // XOR with a non-zero value changes the byte on each hit, but hits may fall on
                    // the same byte, so e is an upper limit on the damaged bytes.
                    received[start + rng() % b] ^= std::uint8_t(nonzero(rng));
                }
            }
        }
        if (variant == 2) {
            // The minimum keeps the unsigned subtraction from wrapping when the string is shorter
            // than the cut.
            received.resize(received.size() - std::min<std::size_t>(received.size(), cut(rng)));
        }
        if (variant == 3) {
            for (auto &x : received) {
                x = std::uint8_t(byte(rng));
            }
        }
        const Decoded want = decode_direct_bytes(direct, received);
        const Decoded got = decode_bytes(fast, received);
        ASSERT_EQ(got.nibbles, want.nibbles) << "variant " << variant << " r=" << received.size();
        ASSERT_EQ(got.bytes, want.bytes) << "variant " << variant << " r=" << received.size();
        ASSERT_EQ(got.seen, want.seen) << "variant " << variant << " r=" << received.size();
    }
}

TEST(RsByteCodec, ByteStringsMatchDirectFormsT1) {
    // A fixed seed makes a failing trial come up again on the next run with the same standard
    // library.
    expect_byte_strings_match_direct<1>(41);
}
TEST(RsByteCodec, ByteStringsMatchDirectFormsT2) {
    expect_byte_strings_match_direct<2>(42);
}

TEST(NibblePack, EqualsNibbleMergeAlsoInPlace) {
    std::mt19937 rng(3);
    for (std::uint16_t count = 0; count <= 70; ++count) {
        Bytes nibbles(count);
        for (auto &x : nibbles) {
            x = std::uint8_t(rng() & 0x0F);
        }
        // Equal filler in both buffers makes an untouched last byte compare equal, and a stray
        // write by just one of the functions show.
        Bytes expected(count / 2 + 1, 0x5A), packed(count / 2 + 1, 0x5A);
        const auto n = kf::nibble_merge(nibbles.data(), expected.data(), count);
        ASSERT_EQ(kf::nibble_pack(nibbles.data(), packed.data(), count), n) << count;
        ASSERT_EQ(packed, expected) << count;
        Bytes in_place = nibbles;
        // Enlarges the buffer only for count 0, where count / 2 + 1 exceeds count.
        in_place.resize(std::max<std::size_t>(count, count / 2 + 1), 0x5A);
        kf::nibble_pack(in_place.data(), in_place.data(), count);
        // Compares whole bytes only; for count 3 that is one byte, without the odd nibble's.
        ASSERT_TRUE(std::equal(expected.begin(), expected.begin() + count / 2, in_place.begin()))
            << count;
    }
}

} // namespace
