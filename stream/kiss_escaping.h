#pragma once
// Finds the special bytes FEND and FESC 32 bytes at a time, and copies with and without escapes.
#include "platform/byte_block.h"
#include "stream/stream_state.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace kf {

// Bit i set when byte i of the 32 bytes at p is FEND or FESC.
inline uint32_t special_mask32(platform::ByteBlock low, platform::ByteBlock high) {
    return platform::match_mask(low, FEND, FESC) | platform::match_mask(high, FEND, FESC) << 16;
}

// The first FEND or FESC in [p, end), or end.
inline const uint8_t *find_special(const uint8_t *p, const uint8_t *end) {
    while (end - p >= 32) {
        const uint32_t mask = special_mask32(platform::load_block(p), platform::load_block(p + 16));
        if (mask != 0)
            return p + std::countr_zero(mask);
        p += 32;
    }
    while (p < end && *p != FEND && *p != FESC)
        ++p;
    return p;
}

// Copies bytes from src to dst up to the first FEND or FESC or `max` bytes, whichever comes
// first, and returns the count. Bytes of dst beyond the count but below `max` may be written.
inline size_t copy_until_special(uint8_t *dst, const uint8_t *src, size_t max) {
    size_t n = 0;
    while (max - n >= 32) {
        const platform::ByteBlock low = platform::load_block(src + n);
        const platform::ByteBlock high = platform::load_block(src + n + 16);
        platform::store_block(dst + n, low);
        platform::store_block(dst + n + 16, high);
        const uint32_t mask = special_mask32(low, high);
        if (mask != 0)
            return n + static_cast<size_t>(std::countr_zero(mask));
        n += 32;
    }
    if (max - n >= 16) {
        const platform::ByteBlock block = platform::load_block(src + n);
        platform::store_block(dst + n, block);
        const uint32_t mask = platform::match_mask(block, FEND, FESC);
        if (mask != 0)
            return n + static_cast<size_t>(std::countr_zero(mask));
        n += 16;
    }
    while (n < max && src[n] != FEND && src[n] != FESC) {
        dst[n] = src[n];
        ++n;
    }
    return n;
}

// Room a destination needs beyond its counted bytes for the block stores below.
inline constexpr size_t BLOCK_SLACK = 64;

// Escapes the first `count` (at most 32) bytes of the block at src into dst and returns the
// count written. Each special byte moves the rest of the block one byte further on, rewritten
// from src; reads 64 bytes from src and writes up to BLOCK_SLACK bytes past the count.
inline size_t escape_block(uint8_t *dst, const uint8_t *src, size_t count) {
    const platform::ByteBlock low = platform::load_block(src);
    const platform::ByteBlock high = platform::load_block(src + 16);
    platform::store_block(dst, low);
    platform::store_block(dst + 16, high);
    uint32_t mask = special_mask32(low, high);
    if (count < 32)
        mask &= (uint32_t{1} << count) - 1;
    size_t written = count;
    while (mask != 0) {
        const auto k = static_cast<size_t>(std::countr_zero(mask));
        uint8_t *const at = dst + written - count + k;
        at[0] = FESC;
        at[1] = src[k] == FEND ? TFEND : TFESC;
        platform::store_block(at + 2, platform::load_block(src + k + 1));
        platform::store_block(at + 18, platform::load_block(src + k + 17));
        ++written;
        mask &= mask - 1;
    }
    return written;
}

// Writes src escaped: FEND as FESC TFEND, FESC as FESC TFESC, every other byte as it is.
// Returns the count written; dst needs room for 2 * length + BLOCK_SLACK bytes. Blocks are
// read at a fixed stride while they lie within the first `readable` bytes of src (at least
// `length`), so the last block may read bytes past the frame, which are ignored.
inline size_t escape_copy(uint8_t *dst, const uint8_t *src, size_t length, size_t readable) {
    uint8_t *out = dst;
    size_t pos = 0;
    const size_t block_end = readable >= 64 ? std::min(length, readable - 32) : 0;
    for (; pos + 32 <= block_end; pos += 32)
        out += escape_block(out, src + pos, 32);
    if (pos < length && pos + 64 <= readable) {
        out += escape_block(out, src + pos, length - pos);
        pos = length;
    }
    while (pos < length) {
        const size_t run = copy_until_special(out, src + pos, length - pos);
        out += run;
        pos += run;
        if (pos == length)
            break;
        *out++ = FESC;
        *out++ = src[pos++] == FEND ? TFEND : TFESC;
    }
    return static_cast<size_t>(out - dst);
}

// Counts of a copy that reads and writes different numbers of bytes.
struct CopyCounts {
    size_t read;
    size_t written;
};

// Copies from src to dst in 32-byte blocks at a fixed stride, writing each escape inside a
// block as the byte it stands for, while at least 64 bytes are left to read and `room` leaves
// space for 32 more. Stops at a FEND, at a FESC that is not followed within the block by
// TFEND or TFESC, or when a block no longer fits; never counts more than `room` written.
// Bytes of dst up to BLOCK_SLACK beyond the count may be written. Always inlined: the call and
// its setup would cost as much as the blocks of a short frame.
[[gnu::always_inline]] inline CopyCounts unescape_copy_blocks(uint8_t *dst, size_t room,
                                                              const uint8_t *src, size_t length) {
    if (length < 64 || room < 32)
        return {0, 0};
    // Each escape writes one byte less than it reads, so the write position never passes the
    // read position.
    const uint8_t *const last = src + std::min(length - 64, room - 32);
    const uint8_t *p = src;
    uint8_t *q = dst;
    for (; p <= last; p += 32) {
        const platform::ByteBlock low = platform::load_block(p);
        const platform::ByteBlock high = platform::load_block(p + 16);
        platform::store_block(q, low);
        platform::store_block(q + 16, high);
        uint32_t mask = special_mask32(low, high);
        uint8_t *at = q;
        while (mask != 0) {
            const auto k = static_cast<size_t>(std::countr_zero(mask));
            const uint8_t next = p[k + 1];
            if (p[k] != FESC || k == 31 || (next != TFEND && next != TFESC))
                return {static_cast<size_t>(p + k - src), static_cast<size_t>(at + k - dst)};
            at[k] = next == TFEND ? FEND : FESC;
            platform::store_block(at + k + 1, platform::load_block(p + k + 2));
            platform::store_block(at + k + 17, platform::load_block(p + k + 18));
            --at;
            mask &= mask - 1;
        }
        q = at + 32;
    }
    return {static_cast<size_t>(p - src), static_cast<size_t>(q - dst)};
}

} // namespace kf
