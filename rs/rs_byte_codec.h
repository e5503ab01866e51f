// The block codec on byte strings: the same coded and decoded bytes as nibble_split, rs_encode
// or rs_decode and nibble_merge in a row, without the nibble strings. The parity nibbles of a
// block are an even number, so a block pair's data and coded nibbles start on a byte: two
// blocks are read and written as whole bytes with the pair tables, the rest of a string goes
// through the nibble codec.
#pragma once

#include <cstdint>
#include <cstring>

#include "rs/nibble.h"
#include "rs/rs_decode.h"
#include "rs/rs_encode.h"
#include "rs/rs_state.h"

namespace kf {

// Byte layout of a block pair: H parity bytes per block; the first block's data are the pair's
// data bytes 0..M-1 and the low half of byte M, the second block's the high half of byte M and
// bytes M+1..D-1.
template <int RS_T> struct RsPairLayout {
    static constexpr int P = RsState<RS_T>::RS_PARITY_NIBBLES;
    static constexpr int D = RsState<RS_T>::RS_DATA_NIBBLES; // data bytes of a pair
    static constexpr int H = P / 2;
    static constexpr int M = (D - 1) / 2;
};

// The 15 coded bytes of the block pair whose D data bytes are src.
template <int RS_T>
inline void rs_encode_pair(const RsState<RS_T> &s, const std::uint8_t *src, std::uint8_t *dst) {
    using L = RsPairLayout<RS_T>;
    RsPairPacked parity = 0;
#pragma GCC unroll 16
    for (int q = 0; q < L::D; ++q) {
        parity ^= s.rs_pair_parity_table[q][src[q]];
    }
    const std::uint32_t first = parity & 0xFFFF;
    const std::uint32_t second = parity >> 16;
#pragma GCC unroll 8
    for (int k = 0; k < L::H; ++k) {
        dst[k] = static_cast<std::uint8_t>(first >> (8 * k));
    }
    std::memcpy(dst + L::H, src, L::M);
    dst[L::H + L::M] = static_cast<std::uint8_t>((src[L::M] & 0x0F) | (second & 0x0F) << 4);
#pragma GCC unroll 8
    for (int k = 1; k < L::H; ++k) {
        dst[L::H + L::M + k] = static_cast<std::uint8_t>(second >> (8 * k - 4));
    }
    dst[2 * L::H + L::M] =
        static_cast<std::uint8_t>((second >> (4 * (L::P - 1))) | (src[L::M] & 0xF0));
    std::memcpy(dst + 2 * L::H + L::M + 1, src + L::M + 1, L::M);
}

// The D data bytes of a block pair whose 15 coded bytes src have all syndromes zero.
template <int RS_T> inline void rs_pair_data(const std::uint8_t *src, std::uint8_t *dst) {
    using L = RsPairLayout<RS_T>;
    std::memcpy(dst, src + L::H, L::M);
    dst[L::M] =
        static_cast<std::uint8_t>((src[L::H + L::M] & 0x0F) | (src[2 * L::H + L::M] & 0xF0));
    std::memcpy(dst + L::M + 1, src + 2 * L::H + L::M + 1, L::M);
}

template <int RS_T>
inline RsPairPacked rs_pair_syndromes(const RsState<RS_T> &s, const std::uint8_t *src) {
    RsPairPacked syn = 0;
#pragma GCC unroll 16
    for (int q = 0; q < 15; ++q) {
        syn ^= s.rs_pair_syndrome_table[q][src[q]];
    }
    return syn;
}

// The data bytes of a block pair with non-zero syndromes from its 30 coded nibbles, each block
// as rs_decode treats it: copied when its own syndromes are zero, else corrected.
template <int RS_T>
void rs_correct_pair_nibbles(RsState<RS_T> &s, RsPairPacked syn, const std::uint8_t *nibbles,
                             std::uint8_t *dst) {
    constexpr int P = RsState<RS_T>::RS_PARITY_NIBBLES;
    constexpr int D = RsState<RS_T>::RS_DATA_NIBBLES;
    std::uint8_t data[2 * D];
    for (int block = 0; block < 2; ++block) {
        const auto block_syn = static_cast<RsPacked>(syn >> (16 * block));
        const std::uint8_t *in = nibbles + 15 * block;
        if (block_syn == 0)
            std::memcpy(data + D * block, in + P, D);
        else
            rs_correct_block(s, block_syn, in, data + D * block, 15);
    }
    nibble_pack(data, dst, 2 * D);
}

// The same from the pair's 15 coded bytes. Kept out of line, so that the clean path holds no
// bytes for it.
template <int RS_T>
[[gnu::noinline]] void rs_correct_pair(RsState<RS_T> &s, RsPairPacked syn, const std::uint8_t *src,
                                       std::uint8_t *dst) {
    std::uint8_t nibbles[30];
    nibble_split(src, nibbles, 15);
    rs_correct_pair_nibbles(s, syn, nibbles, dst);
}

// The coded bytes of the last k < D data bytes of a string: one shortened block, or a full one
// and a shortened one. A shortened block's parity is that of the full block with zero data in
// the missing places, and zero bytes add nothing to the parity, so the pair table serves; the
// output is the pair's, cut short. Returns the coded length, k + H per block.
template <int RS_T>
inline int rs_encode_pair_tail(const RsState<RS_T> &s, const std::uint8_t *src, std::uint8_t *dst,
                               int k) {
    using L = RsPairLayout<RS_T>;
    RsPairPacked parity = 0;
    for (int q = 0; q < k; ++q) {
        parity ^= s.rs_pair_parity_table[q][src[q]];
    }
    const std::uint32_t first = parity & 0xFFFF;
    for (int j = 0; j < L::H; ++j) {
        dst[j] = static_cast<std::uint8_t>(first >> (8 * j));
    }
    if (2 * k <= L::D) {
        std::memcpy(dst + L::H, src, static_cast<std::size_t>(k));
        return L::H + k;
    }
    const std::uint32_t second = parity >> 16;
    std::memcpy(dst + L::H, src, L::M);
    dst[L::H + L::M] = static_cast<std::uint8_t>((src[L::M] & 0x0F) | (second & 0x0F) << 4);
    for (int j = 1; j < L::H; ++j) {
        dst[L::H + L::M + j] = static_cast<std::uint8_t>(second >> (8 * j - 4));
    }
    dst[2 * L::H + L::M] =
        static_cast<std::uint8_t>((second >> (4 * (L::P - 1))) | (src[L::M] & 0xF0));
    std::memcpy(dst + 2 * L::H + L::M + 1, src + L::M + 1, static_cast<std::size_t>(k - L::M - 1));
    return 2 * L::H + k;
}

// The last r < 15 coded bytes of a string, as rs_decode ends a string: a received piece whose
// syndromes are zero is copied out of its bytes; a piece with errors, and one whose last block
// holds no data nibble, goes through the nibble decoder. Returns the data nibbles written.
template <int RS_T>
inline std::uint16_t rs_decode_pair_tail(RsState<RS_T> &s, const std::uint8_t *src,
                                         std::uint8_t *dst, int r, std::int32_t &errors_seen) {
    using L = RsPairLayout<RS_T>;
    const int second_block = 2 * r - 15; // nibbles of a second block, when positive
    if ((2 * r >= L::P + 2 && 2 * r < 15) || second_block > L::P) {
        RsPairPacked syn = 0;
        for (int q = 0; q < r; ++q) {
            syn ^= s.rs_pair_syndrome_table[q][src[q]];
        }
        if (syn == 0) {
            errors_seen = 0;
            if (second_block < 0) {
                std::memcpy(dst, src + L::H, static_cast<std::size_t>(r - L::H));
                return static_cast<std::uint16_t>(2 * r - L::P);
            }
            std::memcpy(dst, src + L::H, L::M);
            dst[L::M] = static_cast<std::uint8_t>((src[L::H + L::M] & 0x0F) |
                                                  (src[2 * L::H + L::M] & 0xF0));
            std::memcpy(dst + L::M + 1, src + 2 * L::H + L::M + 1,
                        static_cast<std::size_t>(r - 2 * L::H - L::M - 1));
            return static_cast<std::uint16_t>(2 * r - 2 * L::P);
        }
    }
    std::uint8_t nibbles[30];
    std::uint8_t data[30];
    const auto count = nibble_split(src, nibbles, static_cast<std::uint16_t>(r));
    const std::uint16_t n = rs_decode(s, nibbles, data, count, errors_seen);
    nibble_merge(data, dst, n);
    return n;
}

// Coded bytes of n data bytes: nibble_split, rs_encode and nibble_merge in one. Returns the
// coded length in bytes, half of rs_encode's result. src and dst must not overlap.
template <int RS_T>
inline std::uint16_t rs_encode_bytes(RsState<RS_T> &s, const std::uint8_t *src, std::uint8_t *dst,
                                     std::uint16_t n) {
    constexpr int D = RsState<RS_T>::RS_DATA_NIBBLES;
    std::uint8_t *const start = dst;
    int remaining = n;
    for (; remaining >= D; remaining -= D) {
        rs_encode_pair(s, src, dst);
        src += D;
        dst += 15;
    }
    if (remaining > 0) {
        dst += rs_encode_pair_tail(s, src, dst, remaining);
    }
    return static_cast<std::uint16_t>(dst - start);
}

// Decoded bytes of r coded bytes: nibble_split, rs_decode and nibble_merge in one, with the
// same errors_seen. Returns the number of data nibbles; the decoded length in bytes is half of
// it, and an odd last nibble is the low half of the byte after them, as nibble_merge leaves it.
// src and dst must not overlap.
template <int RS_T>
inline std::uint16_t rs_decode_bytes(RsState<RS_T> &s, const std::uint8_t *src, std::uint8_t *dst,
                                     std::uint16_t r, std::int32_t &errors_seen) {
    constexpr int D = RsState<RS_T>::RS_DATA_NIBBLES;
    std::int32_t seen = 0;
    std::uint8_t *const start = dst;
    int remaining = r;
    for (; remaining >= 15; remaining -= 15) {
        const RsPairPacked syn = rs_pair_syndromes(s, src);
        if (syn == 0) {
            rs_pair_data<RS_T>(src, dst);
        } else {
            rs_correct_pair(s, syn, src, dst);
            seen = 1;
        }
        src += 15;
        dst += D;
    }
    std::uint16_t tail = 0;
    if (remaining > 0) {
        std::int32_t tail_seen = 0;
        tail = rs_decode_pair_tail(s, src, dst, remaining, tail_seen);
        seen |= tail_seen;
    }
    errors_seen = seen;
    return static_cast<std::uint16_t>(2 * (dst - start) + tail);
}

} // namespace kf
