// Differential test against libfec's char Reed-Solomon codec on the same shortened code:
// init_rs_char(4, 0x13, 1, 1, 2T, pad). libfec orders a codeword highest degree first, so its
// data are our D[m-1..0] and its parity our P[2T-1..0].
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

extern "C" {
#include <fec.h>
}

#include "rs/rs_codec.h"
#include "rs_test_util.h"

namespace {

using kf::test::Bytes;
using kf::test::make_state;

class LibfecCode {
public:
    LibfecCode(int rs_t, int pad) : rs_t_(rs_t), rs_(init_rs_char(4, 0x13, 1, 1, 2 * rs_t, pad)) {}
    ~LibfecCode() { free_rs_char(rs_); }
    LibfecCode(const LibfecCode &) = delete;
    LibfecCode &operator=(const LibfecCode &) = delete;
    bool ok() const { return rs_ != nullptr; }

    // Our block layout (P then D, lowest degree first) to libfec's and back.
    Bytes to_fec(const Bytes &block) const {
        const int p = 2 * rs_t_;
        Bytes out;
        out.insert(out.end(), block.rbegin(), block.rend() - p); // data, reversed
        out.insert(out.end(), block.rend() - p, block.rend());   // parity, reversed
        return out;
    }

    Bytes parity(const Bytes &data) const {
        Bytes fec_data(data.rbegin(), data.rend());
        Bytes par(2 * rs_t_);
        encode_rs_char(rs_, fec_data.data(), par.data());
        std::reverse(par.begin(), par.end());
        return par;
    }

    // Decodes a block given in our layout; returns our data order.
    Bytes decode_data(const Bytes &block, int &corrected) const {
        Bytes fec = to_fec(block);
        corrected = decode_rs_char(rs_, fec.data(), nullptr, 0);
        const std::size_t m = block.size() - 2 * rs_t_;
        return Bytes(fec.rend() - m, fec.rend());
    }

private:
    int rs_t_;
    void *rs_;
};

template <int RS_T> void differential(std::mt19937 &rng, int trials_per_length) {
    constexpr int P = 2 * RS_T;
    constexpr int D = kf::RsState<RS_T>::RS_DATA_NIBBLES;
    auto s = make_state<RS_T>();
    std::uniform_int_distribution<int> nibble(0, 15), nonzero(1, 15);
    for (int m = 1; m <= D; ++m) {
        LibfecCode fec(RS_T, D - m);
        ASSERT_TRUE(fec.ok()) << "init_rs_char failed for m=" << m;
        const int n = P + m;
        std::uniform_int_distribution<int> position(0, n - 1), error_count(0, RS_T);
        for (int trial = 0; trial < trials_per_length; ++trial) {
            Bytes data(m);
            for (auto &x : data) {
                x = std::uint8_t(nibble(rng));
            }
            const Bytes coded = kf::test::encode(s, data);
            ASSERT_EQ(Bytes(coded.begin(), coded.begin() + P), fec.parity(data))
                << "parity differs, m=" << m;

            Bytes damaged = coded;
            const int errors = error_count(rng);
            std::vector<int> positions;
            while (int(positions.size()) < errors) {
                const int p = position(rng);
                if (std::find(positions.begin(), positions.end(), p) == positions.end()) {
                    positions.push_back(p);
                    damaged[p] ^= std::uint8_t(nonzero(rng));
                }
            }

            const auto ours = kf::test::decode(s, damaged);
            int corrected = 0;
            const Bytes theirs = fec.decode_data(damaged, corrected);
            ASSERT_EQ(ours.data, data) << "m=" << m << " errors=" << errors;
            ASSERT_EQ(theirs, data) << "m=" << m << " errors=" << errors;
            ASSERT_EQ(corrected, errors);
            ASSERT_EQ(ours.errors_seen, errors > 0 ? 1 : 0);
        }
    }
}

TEST(RsLibfec, RandomBlocksOfEveryLengthT1) {
    std::mt19937 rng(20240601);
    differential<1>(rng, 2000);
}

TEST(RsLibfec, RandomBlocksOfEveryLengthT2) {
    std::mt19937 rng(20240602);
    differential<2>(rng, 2000);
}

// Whole strings of many blocks: our encoder's output block by block equals libfec's, and
// our decoder returns the data with up to RS_T errors in every block.
template <int RS_T> void multi_block(std::mt19937 &rng) {
    constexpr int P = 2 * RS_T;
    constexpr int D = kf::RsState<RS_T>::RS_DATA_NIBBLES;
    auto s = make_state<RS_T>();
    std::uniform_int_distribution<int> nibble(0, 15), nonzero(1, 15), length(0, 40 * D);
    for (int trial = 0; trial < 200; ++trial) {
        Bytes data(length(rng));
        for (auto &x : data) {
            x = std::uint8_t(nibble(rng));
        }
        const Bytes coded = kf::test::encode(s, data);
        Bytes damaged = coded;
        std::size_t in = 0, out = 0;
        while (in < data.size()) {
            const int m = int(std::min<std::size_t>(D, data.size() - in));
            const Bytes block_data(data.begin() + in, data.begin() + in + m);
            LibfecCode fec(RS_T, D - m);
            ASSERT_EQ(Bytes(coded.begin() + out, coded.begin() + out + P), fec.parity(block_data));
            std::uniform_int_distribution<int> position(0, P + m - 1);
            for (int e = 0; e < RS_T; ++e) { // may hit one position twice: still <= RS_T errors
                damaged[out + position(rng)] ^= std::uint8_t(nonzero(rng));
            }
            in += m;
            out += P + m;
        }
        ASSERT_EQ(out, coded.size());
        EXPECT_EQ(kf::test::decode(s, damaged).data, data) << "length " << data.size();
    }
}

TEST(RsLibfec, MultiBlockStringsT1) {
    std::mt19937 rng(7);
    multi_block<1>(rng);
}

TEST(RsLibfec, MultiBlockStringsT2) {
    std::mt19937 rng(8);
    multi_block<2>(rng);
}

} // namespace
