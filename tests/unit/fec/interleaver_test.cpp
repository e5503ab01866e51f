#include "fec/depth_text.h"
#include "fec/interleaver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace kf {
namespace {

std::vector<uint8_t> indices(size_t count) {
    std::vector<uint8_t> v(count);
    std::iota(v.begin(), v.end(), 0);
    return v;
}

TEST(Interleaver, WorkedExamples) {
    auto seven = indices(7);
    interleave_nibbles(seven.data(), 7, 2);
    EXPECT_EQ(seven, (std::vector<uint8_t>{0, 4, 1, 5, 2, 6, 3}));

    auto v = indices(55);
    interleave_nibbles(v.data(), 55, 3);
    const std::vector<uint8_t> head{0, 15, 30, 1, 16, 31, 2, 17, 32};
    EXPECT_EQ(std::vector<uint8_t>(v.begin(), v.begin() + 9), head);
    const std::vector<uint8_t> full_tail{13, 28, 43, 14, 29, 44};
    EXPECT_EQ(std::vector<uint8_t>(v.begin() + 39, v.begin() + 45), full_tail);
    const std::vector<uint8_t> short_span{45, 49, 52, 46, 50, 53, 47, 51, 54, 48};
    EXPECT_EQ(std::vector<uint8_t>(v.begin() + 45, v.end()), short_span);
}

// Short spans (fewer than 15 d nibbles) fill the columns j, j + d, j + 2d, ... one after
// another; 33 nibbles at depth 2 are a full span and a short one.
TEST(Interleaver, WorkedShortSpans) {
    const struct {
        uint16_t count, depth;
        std::vector<uint8_t> out;
    } cases[] = {
        {10, 4, {0, 3, 6, 8, 1, 4, 7, 9, 2, 5}},
        {17, 5, {0, 4, 8, 11, 14, 1, 5, 9, 12, 15, 2, 6, 10, 13, 16, 3, 7}},
        {33, 2, {0,  15, 1,  16, 2,  17, 3,  18, 4,  19, 5,  20, 6,  21, 7,  22, 8,
                 23, 9,  24, 10, 25, 11, 26, 12, 27, 13, 28, 14, 29, 30, 32, 31}},
    };
    for (const auto &c : cases) {
        auto v = indices(c.count);
        interleave_nibbles(v.data(), c.count, c.depth);
        EXPECT_EQ(v, c.out) << c.count << " at depth " << c.depth;
        deinterleave_nibbles(v.data(), c.count, c.depth);
        EXPECT_EQ(v, indices(c.count)) << c.count << " at depth " << c.depth;
    }
}

// In a full span nibble r of codeword j goes to r * d + j; every count comes back whole.
TEST(Interleaver, FullSpansForEveryDepthAndInverseForEveryCount) {
    for (uint16_t depth = 1; depth <= INTERLEAVE_MAX_DEPTH; ++depth) {
        const uint16_t span = static_cast<uint16_t>(15 * depth);
        for (uint16_t spans : {1, 2, 3}) {
            const uint16_t count = static_cast<uint16_t>(spans * span);
            std::vector<uint8_t> v(count);
            for (size_t i = 0; i < count; ++i)
                v[i] = static_cast<uint8_t>(i * 7 + i / 256);
            auto w = v;
            interleave_nibbles(w.data(), count, depth);
            for (size_t start = 0; start < count; start += span)
                for (size_t j = 0; j < depth; ++j)
                    for (size_t r = 0; r < 15; ++r)
                        ASSERT_EQ(w[start + r * depth + j], v[start + 15 * j + r])
                            << "depth " << depth << " span " << start / span << " codeword " << j
                            << " nibble " << r;
        }
        for (uint16_t count : {1, 2, 14, 15, 16, 44, 45, 46, 100, 959, 960, 961, 2000, 4095}) {
            std::vector<uint8_t> v(count);
            for (size_t i = 0; i < count; ++i)
                v[i] = static_cast<uint8_t>(i * 7 + i / 256);
            auto w = v;
            interleave_nibbles(w.data(), count, depth);
            deinterleave_nibbles(w.data(), count, depth);
            ASSERT_EQ(w, v) << depth << " " << count;
        }
    }
}

TEST(Interleaver, IdentityCases) {
    for (uint16_t depth : {0, 1, 65, 1000})
        for (uint16_t count : {5, 100, 960}) {
            auto v = indices(count);
            interleave_nibbles(v.data(), count, depth);
            EXPECT_EQ(v, indices(count)) << depth << " " << count;
        }
    auto small = indices(10); // count <= depth: every column holds one position
    interleave_nibbles(small.data(), 10, 10);
    EXPECT_EQ(small, indices(10));
}

TEST(Interleaver, ConsecutiveNibblesOfAFullSpanComeFromDifferentCodewords) {
    std::vector<uint8_t> v(960);
    for (size_t i = 0; i < 960; ++i)
        v[i] = static_cast<uint8_t>(i / 15); // codeword number
    interleave_nibbles(v.data(), 960, 64);
    for (size_t p = 0; p < 960; ++p)
        ASSERT_EQ(v[p], p % 64);
}

// The split and the permutation in one pass against nibble_split followed by the permutation,
// for every depth around the valid range and counts around span and column edges.
// The split forms against nibble_split and then the permutation, the byte forms against that
// and then nibble_merge: every depth around the valid range, counts around span and column
// edges, all within one or two spans of the even depths' pair path and the others' pieces.
std::vector<uint8_t> packed(const std::vector<uint8_t> &nibbles) {
    std::vector<uint8_t> bytes(nibbles.size() / 2);
    for (size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<uint8_t>(nibbles[2 * k] | nibbles[2 * k + 1] << 4);
    return bytes;
}

TEST(Interleaver, SplitAndByteFormsEqualTheSteps) {
    for (uint16_t depth : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 31, 32, 33, 63, 64, 65, 1000, 65535})
        for (uint32_t count = 0; count <= 4200;
             count = count < 130 ? count + 2 : (count * 5 / 4) & ~1u) {
            std::vector<uint8_t> bytes(count / 2);
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<uint8_t>(i * 37 + i / 7);
            std::vector<uint8_t> nibbles(count);
            for (size_t x = 0; x < count; ++x)
                nibbles[x] = static_cast<uint8_t>(x % 2 ? bytes[x / 2] >> 4 : bytes[x / 2] & 0x0F);
            const auto n = static_cast<uint16_t>(count);
            auto woven = nibbles;
            interleave_nibbles(woven.data(), n, depth);
            auto unwoven = nibbles;
            deinterleave_nibbles(unwoven.data(), n, depth);
            const std::pair<std::vector<uint8_t> &, InterleaveWay> cases[] = {
                {woven, InterleaveWay::Interleave}, {unwoven, InterleaveWay::Deinterleave}};
            for (const auto &[expected, way] : cases) {
                std::vector<uint8_t> out(count + 1, 0xEE);
                (way == InterleaveWay::Interleave
                     ? permute_split<InterleaveWay::Interleave>
                     : permute_split<InterleaveWay::Deinterleave>)(bytes.data(), out.data(), n,
                                                                   depth);
                ASSERT_EQ(out.back(), 0xEE);
                out.pop_back();
                ASSERT_EQ(out, expected)
                    << (way == InterleaveWay::Interleave) << " " << depth << " " << count;
                std::vector<uint8_t> out_bytes(count / 2 + 1, 0xEE);
                (way == InterleaveWay::Interleave
                     ? permute_bytes<InterleaveWay::Interleave>
                     : permute_bytes<InterleaveWay::Deinterleave>)(bytes.data(), out_bytes.data(),
                                                                   n, depth);
                ASSERT_EQ(out_bytes.back(), 0xEE);
                out_bytes.pop_back();
                ASSERT_EQ(out_bytes, packed(expected))
                    << (way == InterleaveWay::Interleave) << " " << depth << " " << count;
            }
        }
}

TEST(DepthText, Conversion) {
    const std::pair<const char *, uint16_t> cases[] = {
        {"0", 0},
        {"1", 1},
        {"64", 64},
        {"  \t12x", 12},
        {"+7", 7},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"65536", 0},
        {"65600", 64},
        {"-65472", 64},
        {"99999999999999", 0xFFFF},
        {"-99999999999999", 0},
        {"2147483647", 0xFFFF},
        {"-2147483648", 0},
    };
    for (const auto &[text, depth] : cases)
        EXPECT_EQ(depth_from_text(text), depth) << '"' << text << '"';
}

// Every depth with random bytes: groups of 16 codeword pairs within a span and across spans,
// the pairs left over, and the short last span.
TEST(Interleaver, ByteFormEqualsTheStepsAtEveryDepth) {
    std::mt19937 rng(1405);
    for (uint16_t depth = 0; depth <= 66; ++depth) {
        const uint32_t span = 15u * depth;
        for (uint32_t count :
             {span, 2 * span, 16 * span, 16 * span + 2, 17 * span, 17 * span + 30, 3000u, 5632u}) {
            count &= ~1u;
            if (count > 8000)
                continue;
            std::vector<uint8_t> bytes(count / 2);
            for (auto &b : bytes)
                b = static_cast<uint8_t>(rng());
            std::vector<uint8_t> nibbles(count);
            for (size_t x = 0; x < count; ++x)
                nibbles[x] = static_cast<uint8_t>(x % 2 ? bytes[x / 2] >> 4 : bytes[x / 2] & 0x0F);
            const auto n = static_cast<uint16_t>(count);
            for (InterleaveWay way : {InterleaveWay::Interleave, InterleaveWay::Deinterleave}) {
                auto expected = nibbles;
                (way == InterleaveWay::Interleave ? interleave_nibbles : deinterleave_nibbles)(
                    expected.data(), n, depth);
                std::vector<uint8_t> out(count / 2 + 1, 0xEE);
                (way == InterleaveWay::Interleave
                     ? permute_bytes<InterleaveWay::Interleave>
                     : permute_bytes<InterleaveWay::Deinterleave>)(bytes.data(), out.data(), n,
                                                                   depth);
                ASSERT_EQ(out.back(), 0xEE);
                out.pop_back();
                ASSERT_EQ(out, packed(expected))
                    << (way == InterleaveWay::Interleave) << " " << depth << " " << count;
            }
        }
    }
}

// Nibbles one per byte, in nibble_split's order.
std::vector<uint8_t> split(const std::vector<uint8_t> &bytes) {
    std::vector<uint8_t> nibbles;
    for (uint8_t b : bytes)
        nibbles.insert(nibbles.end(),
                       {static_cast<uint8_t>(b & 0x0F), static_cast<uint8_t>(b >> 4)});
    return nibbles;
}

// Odd depths around the edges of their packed forms: one and two pairs of spans, a chunk of
// them (128 codeword pairs) and one more, 16, 17 and 32 (the small depths' groups), each with
// what may follow (nothing, a few nibbles, a span and a half); nothing is written past the
// bytes, read past the source (exactly its size) or left unwritten in them.
TEST(Interleaver, OddDepthsAroundPairsOfSpans) {
    constexpr size_t GUARD = 64;
    std::mt19937 rng(1417);
    for (uint32_t depth = 3; depth <= 63; depth += 2) {
        const uint32_t pair = 30 * depth, chunk = 128 / depth;
        for (uint32_t pairs : {1u, 2u, chunk, chunk + 1, 16u, 17u, 32u})
            for (uint32_t extra : {0u, 2u, 30u, 15 * depth - 1, 15 * depth + 1, pair - 2}) {
                const uint32_t count = (pairs * pair + extra) & ~1u;
                if (count > 24000)
                    continue;
                std::vector<uint8_t> bytes(count / 2);
                std::generate(bytes.begin(), bytes.end(), [&] { return uint8_t(rng()); });
                const auto nibbles = split(bytes);
                const auto n = static_cast<uint16_t>(count);
                for (InterleaveWay way : {InterleaveWay::Interleave, InterleaveWay::Deinterleave}) {
                    const bool weave = way == InterleaveWay::Interleave;
                    auto expected = nibbles;
                    (weave ? interleave_nibbles : deinterleave_nibbles)(
                        expected.data(), n, static_cast<uint16_t>(depth));
                    for (uint8_t fill : {0x00, 0xFF}) {
                        std::vector<uint8_t> out(count / 2 + GUARD, fill);
                        (weave ? permute_bytes<InterleaveWay::Interleave>
                               : permute_bytes<InterleaveWay::Deinterleave>)(bytes.data(),
                                                                             out.data(), n,
                                                                             static_cast<uint16_t>(
                                                                                 depth));
                        ASSERT_EQ(std::vector<uint8_t>(out.begin() + count / 2, out.end()),
                                  std::vector<uint8_t>(GUARD, fill))
                            << weave << " " << depth << " " << count;
                        out.resize(count / 2);
                        ASSERT_EQ(out, packed(expected)) << weave << " " << depth << " " << count;
                    }
                }
            }
    }
}

} // namespace
} // namespace kf
