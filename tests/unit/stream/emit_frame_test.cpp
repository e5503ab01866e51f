// emit_frame, which copies blocks and runs between special bytes, against escaping byte by byte.
#include "reference_kiss.h"
#include "stream/stream_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace kf {
namespace {

using Bytes = std::vector<uint8_t>;

// Frames of every short length and some long ones, from no special byte to nothing else, and
// bytes next to the special values (0xBF, 0xC1, 0xDA, 0xDC) that a word-wise search must not
// take for them. Each frame is appended after the previous one, as frames of one call are, and
// escaped both from a buffer that ends with it and from one whose further bytes are special.
TEST(EmitFrame, MatchesBytewiseEscaping) {
    std::mt19937 rng(11);
    const uint8_t specials[] = {FEND, FESC};
    const uint8_t neighbours[] = {0xBF, 0xC1, 0xDA, TFEND, 0x40, 0x5B};
    auto s = std::make_unique<StreamState>();
    Bytes expected;
    for (const int percent : {0, 1, 10, 50, 100}) {
        std::vector<size_t> lengths;
        for (size_t n = 0; n <= 40; ++n)
            lengths.push_back(n);
        lengths.insert(lengths.end(), {255, 1000, 4095, 8176});
        for (const size_t n : lengths) {
            Bytes frame(n);
            for (auto &b : frame) {
                const int roll = static_cast<int>(rng() % 100);
                if (roll < percent)
                    b = specials[rng() % 2];
                else if (roll < percent + 20)
                    b = neighbours[rng() % 6];
                else
                    b = static_cast<uint8_t>(rng());
            }
            if (s->out_buf.pos > 60000) {
                s->out_buf.pos = 0;
                expected.clear();
            }
            const Bytes one = test::kiss_frame(frame);
            // Read only up to its end, then from a buffer whose bytes past the frame are special.
            Bytes padded = frame;
            padded.resize(n + 100, FEND);
            for (size_t k = n; k < padded.size(); k += 2)
                padded[k] = FESC;
            for (const size_t readable : {n, padded.size()}) {
                emit_frame(*s, padded.data(), n, readable);
                expected.insert(expected.end(), one.begin(), one.end());
                ASSERT_EQ(s->out_buf.pos, expected.size()) << percent << "% length " << n;
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), output_data(s->out_buf)))
                    << percent << "% length " << n << " readable " << readable;
            }
        }
    }
}

} // namespace
} // namespace kf
