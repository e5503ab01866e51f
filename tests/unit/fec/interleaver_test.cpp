#include "fec/depth_text.h"
#include "fec/interleave/interleaver.h"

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

// Nibbles one per byte, in nibble_split's order, and back.
std::vector<uint8_t> split(const std::vector<uint8_t> &bytes) {
    std::vector<uint8_t> nibbles;
    for (uint8_t b : bytes)
        nibbles.insert(nibbles.end(),
                       {static_cast<uint8_t>(b & 0x0F), static_cast<uint8_t>(b >> 4)});
    return nibbles;
}

std::vector<uint8_t> merged(const std::vector<uint8_t> &nibbles) {
    std::vector<uint8_t> bytes(nibbles.size() / 2);
    for (size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<uint8_t>(nibbles[2 * k] | nibbles[2 * k + 1] << 4);
    return bytes;
}

using Permutation = void (*)(const uint8_t *, uint8_t *, uint32_t, uint32_t);

template <InterleaveWay way>
void packed_reference(const uint8_t *src, uint8_t *dst, uint32_t count, uint32_t depth) {
    permute_bytes_reference<way>(src, dst, static_cast<uint16_t>(count),
                                 static_cast<uint16_t>(depth));
}

// Each form on packed bytes, with the depths it serves, against the split, the reference
// permutation and the merge. (The even depths' forms are fused with the codec; fec_paths_test
// checks them against the codec's direct form and the same reference.)
struct PackedForm {
    const char *name;
    std::vector<uint16_t> depths;
    Permutation interleave, deinterleave;
};

std::vector<uint16_t> odd_depths() {
    std::vector<uint16_t> depths;
    for (uint16_t d = 3; d <= 63; d += 2)
        depths.push_back(d);
    return depths;
}

std::vector<uint16_t> every_depth() {
    std::vector<uint16_t> depths = {1000, 65535};
    for (uint16_t d = 0; d <= 66; ++d)
        depths.push_back(d);
    return depths;
}

// Counts around the forms' edges at depth d: short counts, whole spans and pairs of spans, three
// and four of them (where the small depths' groups begin), a chunk of 128 codeword pairs and one
// more, 16, 17, 19, 20 and 32 pairs of spans (the small depths' groups of sixteen, and a last
// group of one, three or four after them), each with what may follow
// (nothing, a few nibbles, a short span of 8 rows and of 8 and a bit, a span and a half), and
// longer counts at no particular edge.
std::vector<uint32_t> counts_for(uint32_t d) {
    std::vector<uint32_t> counts;
    for (uint32_t n = 0; n <= 130; n += 2)
        counts.push_back(n);
    for (uint32_t n = 130; n <= 8000; n = (n * 5 / 4) & ~1u)
        counts.push_back(n);
    const uint32_t columns = std::clamp<uint32_t>(d, 1, 64), span = 15 * columns, pair = 2 * span;
    for (uint32_t pairs :
         {0u, 1u, 2u, 3u, 4u, 128 / columns, 128 / columns + 1, 16u, 17u, 19u, 20u, 32u})
        for (uint32_t extra :
             {0u, 2u, 30u, 8 * columns, 8 * columns + 2, span - 1, span + 1, pair - 2}) {
            const uint32_t count = (pairs * pair + extra) & ~1u;
            if (count <= 24000)
                counts.push_back(count);
        }
    return counts;
}

TEST(Interleaver, PackedFormsEqualTheReference) {
    using Way = InterleaveWay;
    const PackedForm forms[] = {
        {"reference on packed bytes", every_depth(), packed_reference<Way::Interleave>,
         packed_reference<Way::Deinterleave>},
        {"odd depths", odd_depths(), permute_odd_depths<Way::Interleave>,
         permute_odd_depths<Way::Deinterleave>},
    };
    constexpr size_t GUARD = 64;
    std::mt19937 rng(1405);
    for (const PackedForm &form : forms)
        for (uint16_t depth : form.depths)
            for (uint32_t count : counts_for(depth)) {
                if (form.interleave != packed_reference<Way::Interleave> && count <= depth)
                    continue; // the fast forms' callers copy those
                // Exactly the source's bytes, so that reads past them are caught under ASan.
                std::vector<uint8_t> bytes(count / 2);
                std::generate(bytes.begin(), bytes.end(), [&] { return uint8_t(rng()); });
                const auto n = static_cast<uint16_t>(count);
                for (Way way : {Way::Interleave, Way::Deinterleave}) {
                    const bool weave = way == Way::Interleave;
                    auto nibbles = split(bytes);
                    (weave ? interleave_nibbles : deinterleave_nibbles)(nibbles.data(), n, depth);
                    const auto expected = merged(nibbles);
                    for (uint8_t fill : {0x00, 0xFF}) {
                        std::vector<uint8_t> out(count / 2 + GUARD, fill);
                        (weave ? form.interleave : form.deinterleave)(bytes.data(), out.data(),
                                                                      count, depth);
                        const auto where = [&] {
                            return ::testing::Message()
                                   << form.name << (weave ? " weave" : " unweave") << " depth "
                                   << depth << " count " << count;
                        };
                        ASSERT_EQ(std::vector<uint8_t>(out.begin() + count / 2, out.end()),
                                  std::vector<uint8_t>(GUARD, fill))
                            << where();
                        out.resize(count / 2);
                        ASSERT_EQ(out, expected) << where();
                    }
                }
            }
}

} // namespace
} // namespace kf
