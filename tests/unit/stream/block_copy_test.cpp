// The block copies of the stream layer against the byte-at-a-time model of the stream format:
// escapes at every offset of a block, escapes split by a block or a chunk edge, broken escapes,
// frames around the length limit, in both directions and under any chunking.
#include "reference_kiss.h"
#include "reference_stream.h"
#include "stream/stream_layer.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace kf {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ordinary(size_t n, std::mt19937 &rng) {
    Bytes out(n);
    for (auto &b : out) {
        do
            b = static_cast<uint8_t>(rng());
        while (b == FEND || b == FESC);
    }
    return out;
}

void append(Bytes &to, const Bytes &what) {
    to.insert(to.end(), what.begin(), what.end());
}

// Streams that put the special bytes where the block copies change course.
std::vector<Bytes> streams() {
    std::mt19937 rng(5);
    std::vector<Bytes> out;
    // One escape, then a second one, at every offset of the first two blocks.
    for (uint8_t second : {TFEND, TFESC, uint8_t(0x41), FEND, FESC}) {
        Bytes s;
        for (size_t at = 0; at < 70; ++at) {
            append(s, ordinary(at, rng));
            s.insert(s.end(), {FESC, TFEND});
            append(s, ordinary(at % 7, rng));
            s.insert(s.end(), {FESC, second});
            append(s, ordinary(90, rng));
            s.push_back(FEND);
        }
        out.push_back(s);
    }
    // Random bytes from a small alphabet at several densities of special bytes.
    const uint8_t alphabet[] = {FEND, FESC, TFEND, TFESC, 0x00, 0xC1, 0xDA, 0xFF};
    for (const unsigned special_in_256 : {2u, 16u, 128u}) {
        Bytes s(30000);
        for (auto &b : s) {
            b = rng() % 256 < special_in_256 ? alphabet[rng() % 8] : static_cast<uint8_t>(rng());
            if (rng() % 4096 == 0)
                b = FEND;
        }
        out.push_back(s);
    }
    // Frames around the length limit, with escapes next to it.
    constexpr auto LIMIT = static_cast<size_t>(FRAME_LIMIT);
    for (const size_t n : {LIMIT - 40, LIMIT - 1, LIMIT, LIMIT + 1, LIMIT + 40}) {
        Bytes s;
        for (int escape_near_end = 0; escape_near_end < 2; ++escape_near_end) {
            Bytes frame = ordinary(n, rng);
            if (escape_near_end) {
                for (size_t k = n - 40; k < n; k += 3)
                    frame[k] = FEND;
            }
            test::escape_into(s, frame);
        }
        out.push_back(s);
    }
    return out;
}

struct Passage {
    std::vector<Bytes> frames; // as handed to the transform
    Bytes output;
};

Passage pass_through(Direction dir, const Bytes &stream, std::mt19937 &rng, size_t max_chunk) {
    auto s = std::make_unique<StreamState>();
    Passage r;
    auto identity = [&r](uint8_t *frame, uint16_t n) {
        r.frames.emplace_back(frame, frame + n);
        return n;
    };
    for (size_t pos = 0; pos < stream.size();) {
        const size_t n = std::min<size_t>(1 + rng() % max_chunk, stream.size() - pos);
        int32_t length = static_cast<int32_t>(n);
        const uint8_t *out = nullptr;
        if (dir == Direction::Transmit) {
            out = tx_stream_call(*s, stream.data() + pos, &length, identity);
        } else {
            // The idle timer is left to the platform layer; this checks the framing only.
            output_begin_call(s->out_buf);
            stream_consume(*s, dir, 1, stream.data() + pos, n, identity);
            output_end_call(s->out_buf);
            out = output_data(s->out_buf);
            length = static_cast<int32_t>(s->out_buf.pos);
        }
        r.output.insert(r.output.end(), out, out + length);
        pos += n;
    }
    return r;
}

TEST(BlockCopy, MatchesTheBytewiseStreamModel) {
    std::mt19937 rng(17);
    for (const Direction dir : {Direction::Transmit, Direction::Receive}) {
        const bool transmit = dir == Direction::Transmit;
        int index = 0;
        for (const Bytes &stream : streams()) {
            test::StreamModel model(transmit, 1);
            const std::vector<Bytes> expected = model.consume(stream.data(), stream.size());
            Bytes expected_output;
            for (const Bytes &frame : expected)
                test::escape_into(expected_output, frame);
            for (const size_t max_chunk : {size_t(1), size_t(70), size_t(100000)}) {
                const Passage got = pass_through(dir, stream, rng, max_chunk);
                ASSERT_EQ(got.frames, expected) << (transmit ? "transmit" : "receive") << " stream "
                                                << index << " chunks up to " << max_chunk;
                ASSERT_EQ(got.output, expected_output)
                    << (transmit ? "transmit" : "receive") << " stream " << index;
            }
            ++index;
        }
    }
}

} // namespace
} // namespace kf
