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

// The data bytes of a block pair with non-zero syndromes, each block as rs_decode treats it:
// copied when its own syndromes are zero, else corrected. Kept out of line, so that the clean
// path holds no bytes for it.
template <int RS_T>
[[gnu::noinline]] void rs_correct_pair(RsState<RS_T> &s, RsPairPacked syn, const std::uint8_t *src,
                                       std::uint8_t *dst) {
    constexpr int P = RsState<RS_T>::RS_PARITY_NIBBLES;
    constexpr int D = RsState<RS_T>::RS_DATA_NIBBLES;
    std::uint8_t nibbles[30];
    std::uint8_t data[2 * D];
    nibble_split(src, nibbles, 15);
    for (int block = 0; block < 2; ++block) {
        const auto block_syn = static_cast<RsPacked>(syn >> (16 * block));
        const std::uint8_t *in = nibbles + 15 * block;
        if (block_syn == 0)
            std::memcpy(data + D * block, in + P, D);
        else
            rs_correct_block(s, block_syn, in, data + D * block, 15);
    }
    nibble_merge(data, dst, 2 * D);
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
        // Fewer than two blocks' data: at most 2D - 2 nibbles, coded into 2D - 2 + 2P.
        std::uint8_t nibbles[2 * D];
        std::uint8_t coded[2 * D + 2 * RsState<RS_T>::RS_PARITY_NIBBLES];
        const auto count = nibble_split(src, nibbles, static_cast<std::uint16_t>(remaining));
        dst += nibble_merge(coded, dst, rs_encode(s, nibbles, coded, count));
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
        std::uint8_t nibbles[30];
        std::uint8_t data[30];
        std::int32_t tail_seen = 0;
        const auto count = nibble_split(src, nibbles, static_cast<std::uint16_t>(remaining));
        tail = rs_decode(s, nibbles, data, count, tail_seen);
        nibble_merge(data, dst, tail);
        seen |= tail_seen;
    }
    errors_seen = seen;
    return static_cast<std::uint16_t>(2 * (dst - start) + tail);
}

} // namespace kf
