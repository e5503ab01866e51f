#pragma once
// Plain, slow models of what the plug-ins compute, written from the stream format and the code
// definitions rather than from the plug-ins' code: the fuzz targets compare the plug-ins with them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kf::fuzz {

using Bytes = std::vector<uint8_t>;

// A failed invariant: the message, then abort, so that libFuzzer keeps the input.
[[noreturn]] inline void fail(const char *what, long long a = 0, long long b = 0) {
    std::fprintf(stderr, "invariant failed: %s (%lld, %lld)\n", what, a, b);
    std::abort();
}
inline void check(bool ok, const char *what, long long a = 0, long long b = 0) {
    if (!ok)
        fail(what, a, b);
}

inline constexpr uint8_t FEND = 0xC0, FESC = 0xDB, TFEND = 0xDC, TFESC = 0xDD;
inline constexpr size_t FRAME_LIMIT = 8176;

// Bit by bit CRC-16/X-25.
inline uint16_t crc_x25(const uint8_t *data, size_t n) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408)
                            : static_cast<uint16_t>(crc >> 1);
    }
    return static_cast<uint16_t>(~crc);
}

// The frame's last two bytes, low first, are the check sequence of the bytes before them.
inline bool frame_intact(const uint8_t *frame, size_t n) {
    if (n < 2)
        return false;
    const uint16_t crc = crc_x25(frame, n - 2);
    return frame[n - 2] == (crc & 0xFF) && frame[n - 1] == (crc >> 8);
}

inline Bytes append_fcs(Bytes content) {
    const uint16_t crc = crc_x25(content.data(), content.size());
    content.push_back(static_cast<uint8_t>(crc));
    content.push_back(static_cast<uint8_t>(crc >> 8));
    return content;
}

inline void escape_into(Bytes &out, const Bytes &frame) {
    out.push_back(FEND);
    for (uint8_t b : frame) {
        if (b == FEND) {
            out.push_back(FESC);
            out.push_back(TFEND);
        } else if (b == FESC) {
            out.push_back(FESC);
            out.push_back(TFESC);
        } else {
            out.push_back(b);
        }
    }
    out.push_back(FEND);
}

// One direction's reassembly, one byte at a time: the frames each chunk completes.
struct StreamModel {
    StreamModel(bool transmit_side, size_t min) : transmit(transmit_side), min_frame(min) {}
    bool transmit;
    size_t min_frame; // receive side: shorter frames are dropped
    bool escape = false;
    Bytes frame;

    bool clean() const { return !escape && frame.empty(); }

    void append(uint8_t b) {
        frame.push_back(b);
        if (frame.size() > FRAME_LIMIT) {
            if (transmit)
                frame.clear();
            else
                frame.resize(FRAME_LIMIT);
        }
    }

    std::vector<Bytes> consume(const uint8_t *data, size_t length) {
        std::vector<Bytes> done;
        for (size_t i = 0; i < length; ++i) {
            const uint8_t b = data[i];
            if (escape) {
                escape = false;
                if (b == TFEND)
                    append(FEND);
                else if (b == TFESC)
                    append(FESC);
            } else if (b == FEND) {
                if (transmit ? !frame.empty() : frame.size() >= min_frame)
                    done.push_back(frame);
                frame.clear();
            } else if (b == FESC) {
                escape = true;
            } else {
                append(b);
            }
        }
        return done;
    }
};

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

// Block interleaving by its definition: within each span of up to 15 d nibbles, column j holds
// the positions j, j + d, j + 2d, ... below the span's length m; the input fills column 0 from
// the top, then column 1, and so on. Depths 0 and above 64 change nothing.
inline std::vector<size_t> interleave_order(size_t count, unsigned depth) {
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = i;
    if (depth == 0 || depth > 64)
        return order;
    size_t i = 0;
    for (size_t start = 0; start < count; start += 15 * depth) {
        const size_t m = std::min<size_t>(15 * depth, count - start);
        for (size_t j = 0; j < depth; ++j)
            for (size_t p = j; p < m; p += depth)
                order[i++] = start + p;
    }
    return order;
}

// Input position i goes to output position order[i].
inline Bytes reference_interleave(const Bytes &in, unsigned depth) {
    const auto order = interleave_order(in.size(), depth);
    Bytes out(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[order[i]] = in[i];
    return out;
}

inline Bytes reference_deinterleave(const Bytes &in, unsigned depth) {
    const auto order = interleave_order(in.size(), depth);
    Bytes out(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        out[i] = in[order[i]];
    return out;
}

// The depth a text gives: at most its first 15 characters, up to a NUL, by the C library's
// conversion, held as a 32-bit integer (clamped) and reduced to its low 16 bits.
inline unsigned reference_depth(const std::string &text) {
    std::string cut = text.substr(0, 15);
    cut = cut.substr(0, cut.find('\0'));
    long long v = std::strtoll(cut.c_str(), nullptr, 10);
    v = std::clamp<long long>(v, INT32_MIN, INT32_MAX);
    return static_cast<uint32_t>(static_cast<int32_t>(v)) & 0xFFFF;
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

// Triple repetition, bit k of the stream being bit k % 8 of byte k / 8.
inline bool stream_bit(const Bytes &b, size_t k) {
    return (b[k / 8] >> (k % 8)) & 1;
}

inline Bytes reference_triple_encode(const Bytes &frame) {
    Bytes out(3 * frame.size(), 0);
    for (size_t k = 0; k < 8 * frame.size(); ++k)
        if (stream_bit(frame, k))
            for (size_t r = 0; r < 3; ++r)
                out[(3 * k + r) / 8] |= static_cast<uint8_t>(1u << ((3 * k + r) % 8));
    return out;
}

inline Bytes reference_triple_decode(const Bytes &coded) {
    Bytes out(coded.size() / 3, 0);
    for (size_t j = 0; j < 8 * out.size(); ++j) {
        const int ones =
            stream_bit(coded, 3 * j) + stream_bit(coded, 3 * j + 1) + stream_bit(coded, 3 * j + 2);
        if (ones >= 2)
            out[j / 8] |= static_cast<uint8_t>(1u << (j % 8));
    }
    return out;
}

// A small deterministic generator for choices that would take too many input bytes.
struct Prng {
    uint32_t state;
    explicit Prng(uint32_t seed) : state(seed * 2654435761u + 0x9E3779B9u) {}
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// Reads operations and their arguments from a fuzz input; past its end every read gives 0.
class OpReader {
public:
    OpReader(const uint8_t *data, size_t size) : p_(data), n_(size) {}
    bool empty() const { return n_ == 0; }
    size_t left() const { return n_; }
    uint8_t u8() {
        if (n_ == 0)
            return 0;
        --n_;
        return *p_++;
    }
    uint32_t u16() { return u8() | (static_cast<uint32_t>(u8()) << 8); }
    uint32_t u24() { return u16() | (static_cast<uint32_t>(u8()) << 16); }
    Bytes take(size_t k) {
        k = std::min(k, n_);
        Bytes out(p_, p_ + k);
        p_ += k;
        n_ -= k;
        return out;
    }
    // length bytes: a pattern from the input repeated (a zero byte when there is none). An
    // empty pattern reads nothing.
    Bytes pattern(size_t length) {
        if (length == 0)
            return {};
        Bytes pat = take(static_cast<size_t>(u8() % 32) + 1);
        if (pat.empty())
            pat.push_back(0);
        Bytes out(length);
        for (size_t i = 0; i < length; ++i)
            out[i] = pat[i % pat.size()];
        return out;
    }
    // A length up to `limit`, spread over the orders of magnitude so that long runs stay rare.
    size_t scaled_length(size_t limit) {
        const unsigned bits = u8() % 22;
        const size_t cap = std::min(limit, (size_t{1} << bits));
        return u24() % (cap + 1);
    }
    // A chunk of any size up to 1 MiB: small ones raw from the input, large ones patterned.
    Bytes chunk() {
        const uint8_t kind = u8();
        if (kind < 0xE0)
            return take(kind);
        return pattern(scaled_length(size_t{1} << 20));
    }

private:
    const uint8_t *p_;
    size_t n_;
};

} // namespace kf::fuzz
