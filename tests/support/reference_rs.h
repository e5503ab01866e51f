#pragma once
// The Reed-Solomon code over GF(16) from its definition: field tables, generator, systematic
// encoding, the syndrome test and nibble splitting.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kf::test {

using Bytes = std::vector<uint8_t>;

// GF(16) with x^4 + x + 1, by tables built here.
struct Gf16 {
    std::array<uint8_t, 15> exp{};
    std::array<uint8_t, 16> log{};
    Gf16() {
        unsigned v = 1;
        for (unsigned i = 0; i < 15; ++i) {
            exp[i] = static_cast<uint8_t>(v);
            log[v] = static_cast<uint8_t>(i);
            v <<= 1;
            if (v & 0x10)
                v ^= 0x13;
        }
    }
    uint8_t mul(uint8_t a, uint8_t b) const {
        return a == 0 || b == 0 ? 0 : exp[(log[a] + log[b]) % 15];
    }
    uint8_t pow_alpha(unsigned e) const { return exp[e % 15]; }
};

inline const Gf16 &gf() {
    static const Gf16 field;
    return field;
}

// The systematic shortened code: each block of up to 15 - 2t data nibbles goes out as its 2t
// parity nibbles (the remainder of x^2t D(x) by the generator with roots alpha^1..alpha^2t),
// then the data. Codeword polynomial: parity at degrees 0..2t-1, data from degree 2t.
struct RsReference {
    int t;
    std::vector<uint8_t> generator; // lowest degree first, monic, degree 2t

    explicit RsReference(int t_) : t(t_), generator{1} {
        for (int i = 1; i <= 2 * t; ++i) {
            std::vector<uint8_t> next(generator.size() + 1, 0);
            const uint8_t root = gf().pow_alpha(static_cast<unsigned>(i));
            for (size_t k = 0; k < generator.size(); ++k) {
                next[k + 1] ^= generator[k];
                next[k] ^= gf().mul(generator[k], root);
            }
            generator = next;
        }
    }
    size_t parity() const { return static_cast<size_t>(2 * t); }
    size_t data_per_block() const { return 15 - parity(); }

    Bytes encode(const Bytes &data) const {
        Bytes out;
        out.reserve(data.size() + parity() * (data.size() / data_per_block() + 1));
        for (size_t start = 0; start < data.size(); start += data_per_block()) {
            const size_t m = std::min(data_per_block(), data.size() - start);
            std::array<uint8_t, 15> rem{};
            for (size_t i = 0; i < m; ++i)
                rem[parity() + i] = data[start + i];
            for (size_t q = parity() + m; q-- > parity();) {
                const uint8_t lead = rem[q];
                if (lead == 0)
                    continue;
                for (size_t j = 0; j <= parity(); ++j)
                    rem[q - parity() + j] ^= gf().mul(generator[j], lead);
            }
            out.insert(out.end(), rem.begin(), rem.begin() + static_cast<long>(parity()));
            out.insert(out.end(), data.begin() + static_cast<long>(start),
                       data.begin() + static_cast<long>(start + m));
        }
        return out;
    }

    // A received block (parity then data, as sent) has a non-zero syndrome.
    bool block_damaged(const uint8_t *block, size_t b) const {
        for (unsigned i = 1; i <= static_cast<unsigned>(2 * t); ++i) {
            uint8_t s = 0;
            for (size_t k = 0; k < b; ++k)
                s ^= gf().mul(block[k], gf().pow_alpha(i * static_cast<unsigned>(k)));
            if (s != 0)
                return true;
        }
        return false;
    }
};

// What the decoder must give for a coded nibble string: the data nibble count, whether it saw
// damage, and the data nibbles of every undamaged block (0xFF where the decoder may correct).
struct DecodeExpectation {
    size_t data = 0;
    bool errors_seen = false;
    Bytes known;
};

inline DecodeExpectation expect_decode(const RsReference &rs, const uint8_t *nibbles,
                                       size_t count) {
    DecodeExpectation e;
    e.known.reserve(count);
    for (size_t start = 0; start < count; start += 15) {
        const size_t b = std::min<size_t>(15, count - start);
        if (b < rs.parity()) {
            e.errors_seen = true;
            break;
        }
        const bool damaged = rs.block_damaged(nibbles + start, b);
        e.errors_seen = e.errors_seen || damaged;
        for (size_t i = rs.parity(); i < b; ++i)
            e.known.push_back(damaged ? 0xFF : nibbles[start + i]);
    }
    e.data = e.known.size();
    return e;
}

inline Bytes split_nibbles(const Bytes &bytes) {
    Bytes out(2 * bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        out[2 * i] = bytes[i] & 0x0F;
        out[2 * i + 1] = bytes[i] >> 4;
    }
    return out;
}

inline Bytes merge_nibbles(const Bytes &nibbles) {
    Bytes out(nibbles.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<uint8_t>(nibbles[2 * i] | (nibbles[2 * i + 1] << 4));
    return out;
}

} // namespace kf::test
