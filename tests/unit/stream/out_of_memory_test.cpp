// The stream layer's output buffer when memory runs short, and its size after a large call.
// This executable's calls of malloc and realloc are wrapped at link time (-Wl,--wrap), so a test
// can refuse requests above a limit and see every request the layer makes.
#include "stream/stream_layer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

extern "C" void *__real_malloc(size_t size);
extern "C" void *__real_realloc(void *p, size_t size);

namespace {

constexpr size_t NO_LIMIT = std::numeric_limits<size_t>::max();
size_t allocation_limit = NO_LIMIT;
bool recording = false;
std::vector<size_t> requests; // sizes asked for while recording

bool refused(size_t size) {
    if (recording)
        requests.push_back(size);
    return size > allocation_limit;
}

} // namespace

extern "C" void *__wrap_malloc(size_t size) {
    return refused(size) ? nullptr : __real_malloc(size);
}
extern "C" void *__wrap_realloc(void *p, size_t size) {
    return refused(size) ? nullptr : __real_realloc(p, size);
}

namespace kf {

void PrintTo(Direction dir, std::ostream *os) {
    *os << (dir == Direction::Transmit ? "transmit" : "receive");
}

namespace {

using Bytes = std::vector<uint8_t>;

// Records the layer's requests and applies a limit for the life of the object.
struct AllocationWatch {
    explicit AllocationWatch(size_t limit) {
        requests.clear();
        allocation_limit = limit;
        recording = true;
    }
    ~AllocationWatch() {
        recording = false;
        allocation_limit = NO_LIMIT;
    }
};

int transformed = 0; // frames handed to the transform
auto identity = [](uint8_t *, uint16_t n) {
    ++transformed;
    return n;
};

// One call in either direction with the identity transform; the output as bytes.
Bytes call(StreamState &s, Direction dir, const Bytes &chunk) {
    transformed = 0;
    int32_t length = static_cast<int32_t>(chunk.size());
    const uint8_t *out = dir == Direction::Transmit
                             ? tx_stream_call(s, chunk.data(), &length, identity)
                             : rx_stream_call(s, chunk.data(), &length, 0, nullptr, identity);
    return Bytes(out, out + length);
}

// `count` frames of `length` bytes 0xDB, each escaped to 2 * length + 2 bytes of output.
Bytes escape_heavy_frames(int count, int length) {
    Bytes chunk;
    for (int f = 0; f < count; ++f) {
        for (int i = 0; i < length; ++i)
            chunk.insert(chunk.end(), {FESC, TFESC});
        chunk.push_back(FEND);
    }
    return chunk;
}

class StreamOutOfMemory : public ::testing::TestWithParam<Direction> {
protected:
    std::unique_ptr<StreamState> s = std::make_unique<StreamState>();
};

INSTANTIATE_TEST_SUITE_P(BothDirections, StreamOutOfMemory,
                         ::testing::Values(Direction::Transmit, Direction::Receive),
                         [](const auto &param_info) {
                             return param_info.param == Direction::Transmit ? "Transmit"
                                                                            : "Receive";
                         });

TEST_P(StreamOutOfMemory, FramesAfterAFailedGrowthAreDropped) {
    // Three frames of 10002 output bytes and a short one: the first finds room in a doubled
    // buffer, growing for the second fails both ways, and the rest of the call is dropped
    // without another attempt and without being transformed, the short frame included.
    Bytes chunk = escape_heavy_frames(3, 5000);
    chunk.insert(chunk.end(), {0x41, 0x42, FEND});
    {
        AllocationWatch watch(20000);
        EXPECT_EQ(call(*s, GetParam(), chunk).size(), 10002u);
        EXPECT_EQ(requests, (std::vector<size_t>{2 * OUTPUT_FIXED_SIZE, 2 * 2 * OUTPUT_FIXED_SIZE,
                                                 10002 + 10002 + BLOCK_SLACK}));
        EXPECT_EQ(transformed, 2);
    }
    // The layer goes on: with memory to be had, the same chunk comes out whole.
    EXPECT_EQ(call(*s, GetParam(), chunk).size(), 3 * 10002u + 4);
}

TEST_P(StreamOutOfMemory, ExactSizeIsAskedForWhenDoublingFails) {
    // One frame whose output needs more than the fixed buffer but less than twice it.
    const Bytes chunk = escape_heavy_frames(1, 5000);
    const size_t needed = 10002 + BLOCK_SLACK;
    AllocationWatch watch(needed);
    const Bytes out = call(*s, GetParam(), chunk);
    EXPECT_EQ(out.size(), 10002u);
    EXPECT_EQ(requests, (std::vector<size_t>{2 * OUTPUT_FIXED_SIZE, needed}));
}

TEST_P(StreamOutOfMemory, MillionFramesWithoutRoomEndFast) {
    Bytes chunk;
    chunk.reserve(2'000'000);
    for (int i = 0; i < 1'000'000; ++i)
        chunk.insert(chunk.end(), {0x41, FEND});
    AllocationWatch watch(0);
    const auto start = std::chrono::steady_clock::now();
    const Bytes out = call(*s, GetParam(), chunk);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_LT(elapsed.count(), 0.5);
    EXPECT_EQ(requests.size(), 2u) << "one doubling and one exact request in the whole call";
    // The frames that fit the fixed buffer are there whole (each reserves its worst case).
    const size_t fitted = (OUTPUT_FIXED_SIZE - (2 + 2 + BLOCK_SLACK)) / 3 + 1;
    EXPECT_EQ(static_cast<size_t>(transformed), fitted + 1);
    ASSERT_EQ(out.size(), 3 * fitted);
    for (size_t i = 0; i < out.size(); i += 3)
        ASSERT_EQ((Bytes{out[i], out[i + 1], out[i + 2]}), (Bytes{FEND, 0x41, FEND})) << i;
}

TEST_P(StreamOutOfMemory, GrownBufferIsGivenBackByTheNextCallThatFits) {
    const Bytes large = escape_heavy_frames(100, 5000);
    const Bytes small = escape_heavy_frames(1, 10);
    EXPECT_EQ(call(*s, GetParam(), large).size(), 100 * 10002u);
    EXPECT_GE(s->out_buf.capacity, 100 * 10002u);
    {
        // Calls of the same size go on in the grown buffer without asking for more.
        AllocationWatch watch(NO_LIMIT);
        EXPECT_EQ(call(*s, GetParam(), large).size(), 100 * 10002u);
        EXPECT_TRUE(requests.empty());
    }
    Bytes expected = small;
    expected.insert(expected.begin(), FEND);
    EXPECT_EQ(call(*s, GetParam(), small), expected);
    EXPECT_EQ(s->out_buf.grown, nullptr);
    EXPECT_EQ(s->out_buf.capacity, OUTPUT_FIXED_SIZE);
}

// Calls that alternate between more than the fixed buffer holds and less keep the grown buffer
// (no request after the first growth); a run of OUTPUT_KEEP_CALLS small calls gives it back.
TEST_P(StreamOutOfMemory, GrownBufferOutlivesSmallCallsUntilARunOfThem) {
    const Bytes large = escape_heavy_frames(4, 5000); // about 40 KB of output
    const Bytes small = escape_heavy_frames(1, 10);
    Bytes expected_small = small;
    expected_small.insert(expected_small.begin(), FEND);
    EXPECT_EQ(call(*s, GetParam(), large).size(), 4 * 10002u);
    ASSERT_NE(s->out_buf.grown, nullptr);
    {
        AllocationWatch watch(NO_LIMIT);
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(call(*s, GetParam(), small), expected_small) << i;
            EXPECT_EQ(call(*s, GetParam(), large).size(), 4 * 10002u) << i;
        }
        EXPECT_TRUE(requests.empty());
    }
    for (uint32_t i = 1; i < OUTPUT_KEEP_CALLS; ++i) {
        EXPECT_EQ(call(*s, GetParam(), small), expected_small) << i;
        ASSERT_NE(s->out_buf.grown, nullptr) << "given back after " << i << " small calls";
    }
    EXPECT_EQ(call(*s, GetParam(), small), expected_small);
    EXPECT_EQ(s->out_buf.grown, nullptr);
    EXPECT_EQ(s->out_buf.capacity, OUTPUT_FIXED_SIZE);
}

} // namespace
} // namespace kf
