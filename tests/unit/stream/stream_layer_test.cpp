// The stream layer with an identity transform.
#include "kfwin_host.h"
#include "stream/stream_layer.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace kf {
namespace {

using test::bytes;
using test::hex;
using Bytes = std::vector<uint8_t>;

// The timer callback receives no pointer to a state, so the receiver it acts on is kept here. It
// must point at a live StreamState whenever the clock advances with a timer pending.
StreamState *idle_target = nullptr;

void idle_proc(platform::WindowHandle, platform::Message, platform::TimerId, platform::TimerTime) {
    rx_idle_timeout(*idle_target);
}

class StreamLayer : public ::testing::Test {
protected:
    void SetUp() override {
        idle_target = rx.get();
        stream_open_idle_timer(*rx);
    }
    void TearDown() override {
        // Stopped before idle_target is cleared, because idle_proc dereferences that pointer.
        stream_stop_idle_timer(*rx);
        idle_target = nullptr;
    }

    // length goes in as the chunk size and comes back as the output size, so the result is copied
    // only after the call. rx_min and idle_proc matter to the receive direction alone.
    Bytes call(Direction dir, const Bytes &chunk, int32_t rx_min = 0) {
        int32_t length = static_cast<int32_t>(chunk.size());
        auto identity = [this](uint8_t *frame, uint16_t n) {
            // Keeps a copy of each frame as the transform got it, for tests that look at it after
            // the call.
            seen.emplace_back(frame, frame + n);
            return n;
        };
        const uint8_t *out =
            dir == Direction::Transmit
                ? tx_stream_call(*tx, chunk.data(), &length, identity)
                : rx_stream_call(*rx, chunk.data(), &length, rx_min, idle_proc, identity);
        return Bytes(out, out + length);
    }
    Bytes send(const Bytes &chunk) { return call(Direction::Transmit, chunk); }
    Bytes receive(const Bytes &chunk, int32_t rx_min = 0) {
        return call(Direction::Receive, chunk, rx_min);
    }

    std::unique_ptr<StreamState> rx = std::make_unique<StreamState>();
    std::unique_ptr<StreamState> tx = std::make_unique<StreamState>();
    std::vector<Bytes> seen; // frames handed to the transform
};

struct EscapeCase {
    const char *name;
    Bytes input;
    Bytes output;
};

// The byte after 0xDB is consumed whether or not it completes a valid escape. In 61 DB C0 62 C0
// the first C0 is swallowed with the DB and ends no frame, so 61 62 goes out as one. Empty frames
// give no output in this direction.
TEST_F(StreamLayer, TransmitFramingAndEscapes) {
    const EscapeCase cases[] = {
        {"two FEND", bytes({0xC0, 0xC0}), {}},
        {"one byte", bytes({0xC0, 0x41, 0xC0}), bytes({0xC0, 0x41, 0xC0})},
        {"escapes both ways", bytes({0x41, 0xDB, 0xDC, 0x42, 0xDB, 0xDD, 0x43, 0xC0}),
         bytes({0xC0, 0x41, 0xDB, 0xDC, 0x42, 0xDB, 0xDD, 0x43, 0xC0})},
        {"FESC then other byte", bytes({0x61, 0xDB, 0x41, 0x62, 0xC0}),
         bytes({0xC0, 0x61, 0x62, 0xC0})},
        {"FESC then FEND", bytes({0x61, 0xDB, 0xC0, 0x62, 0xC0}), bytes({0xC0, 0x61, 0x62, 0xC0})},
        {"FESC FESC TFEND", bytes({0x61, 0xDB, 0xDB, 0xDC, 0xC0}), bytes({0xC0, 0x61, 0xDC, 0xC0})},
        {"lone TFEND TFESC", bytes({0x61, 0xDC, 0xDD, 0xC0}),
         bytes({0xC0, 0x61, 0xDC, 0xDD, 0xC0})},
        {"two frames", bytes({0x41, 0xC0, 0x42, 0x43, 0xC0}),
         bytes({0xC0, 0x41, 0xC0, 0xC0, 0x42, 0x43, 0xC0})},
    };
    for (const auto &c : cases) {
        // A fresh state per row keeps a leftover frame or open escape from reaching the next case.
        tx = std::make_unique<StreamState>();
        EXPECT_EQ(hex(send(c.input)), hex(c.output)) << c.name;
    }
}

// The transform works on payload bytes: DB DC has become C0, DB DD has become DB, and the closing
// FEND is gone. Escaping is applied again to what it returns.
TEST_F(StreamLayer, TransformSeesUnescapedFrame) {
    send(bytes({0x41, 0xDB, 0xDC, 0x42, 0xDB, 0xDD, 0x43, 0xC0}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(hex(seen[0]), "41 C0 42 DB 43");
}

// Both the stored bytes and an open escape must survive between calls: DB ends the first chunk and
// DC opens the second, together one C0 that leaves escaped again.
TEST_F(StreamLayer, EscapeAndFrameSpanCalls) {
    EXPECT_TRUE(send(bytes({0x61, 0xDB})).empty());
    EXPECT_TRUE(send(bytes({0xDC, 0x62})).empty());
    EXPECT_EQ(hex(send(bytes({0x63, 0xC0}))), "C0 61 DB DC 62 63 C0");
}

// The byte past the limit discards all that was stored, itself included, and collecting resumes at
// once without waiting for a FEND. That is why 41 42 come out as a frame of their own.
TEST_F(StreamLayer, TransmitOverlongFrameIsDroppedAndRestarts) {
    Bytes chunk(FRAME_LIMIT + 1, 0x55);
    chunk.insert(chunk.end(), {0x41, 0x42, 0xC0});
    EXPECT_EQ(hex(send(chunk)), "C0 41 42 C0");
    // The limit counts bytes appended through an escape too.
    Bytes escaped(FRAME_LIMIT, 0x55);
    // DB DC appends a single C0, which is the byte over the limit; 43 then begins the new frame.
    escaped.insert(escaped.end(), {0xDB, 0xDC, 0x43, 0xC0});
    EXPECT_EQ(hex(send(escaped)), "C0 43 C0");
    // A frame of exactly the limit goes out whole.
    Bytes full(FRAME_LIMIT, 0x55);
    full.push_back(0xC0);
    EXPECT_EQ(send(full).size(), static_cast<size_t>(FRAME_LIMIT + 2));
}

// Unlike transmit, receive keeps the first FRAME_LIMIT bytes and ignores the excess up to the
// FEND.
TEST_F(StreamLayer, ReceiveOverlongFrameIsCut) {
    Bytes chunk(9000, 0x55);
    chunk.push_back(0xC0);
    Bytes expect(FRAME_LIMIT, 0x55);
    expect.insert(expect.begin(), 0xC0);
    expect.push_back(0xC0);
    EXPECT_EQ(receive(chunk), expect);
}

// Three bytes against a minimum of four are dropped and must not leak into the next frame. With a
// minimum of 0 even empty frames are emitted, one pair of FENDs for each FEND received.
TEST_F(StreamLayer, ReceiveMinimumFrameLength) {
    EXPECT_TRUE(receive(bytes({1, 2, 3, 0xC0}), 4).empty());
    EXPECT_EQ(hex(receive(bytes({1, 2, 3, 4, 0xC0}), 4)), "C0 01 02 03 04 C0");
    EXPECT_EQ(hex(receive(bytes({0xC0, 0xC0}), 0)), "C0 C0 C0 C0");
}

TEST_F(StreamLayer, ManyFramesInOneCallAreAllReturned) {
    // 1000 frames of 51 bytes 0xDB: each byte arrives and leaves escaped, far more than 8192
    // output bytes in one call.
    Bytes chunk;
    for (int f = 0; f < 1000; ++f) {
        for (int i = 0; i < 51; ++i)
            chunk.insert(chunk.end(), {0xDB, 0xDD});
        chunk.push_back(0xC0);
    }
    Bytes expect;
    for (int f = 0; f < 1000; ++f) {
        expect.push_back(0xC0);
        // All frames are equal, so the first 102 bytes of chunk, the escaped body of frame 0,
        // serve for each one.
        expect.insert(expect.end(), chunk.begin(), chunk.begin() + 102);
        expect.push_back(0xC0);
    }
    EXPECT_EQ(send(chunk), expect);
    EXPECT_EQ(receive(chunk), expect);
}

// The output must depend on the bytes and not on where the calls cut them. Four of the seven
// symbols have a meaning in framing, so many cuts fall inside escapes or next to frame ends.
TEST_F(StreamLayer, AnyChunkingGivesTheSameOutput) {
    std::mt19937 rng(11);
    const uint8_t alphabet[] = {0xC0, 0xDB, 0xDC, 0xDD, 0x41, 0x00, 0xFF};
    Bytes stream(20000);
    for (auto &b : stream)
        b = alphabet[rng() % 7];
    for (Direction dir : {Direction::Transmit, Direction::Receive}) {
        rx = std::make_unique<StreamState>();
        tx = std::make_unique<StreamState>();
        // Replacing rx frees the old receiver, so the callback's pointer has to follow the new
        // one.
        idle_target = rx.get();
        const Bytes whole = call(dir, stream);
        rx = std::make_unique<StreamState>();
        tx = std::make_unique<StreamState>();
        idle_target = rx.get();
        Bytes pieces;
        for (size_t pos = 0; pos < stream.size();) {
            // The draw can be 0, which makes an empty call; pos then stays put and the loop draws
            // again.
            const size_t n = std::min<size_t>(rng() % 40, stream.size() - pos);
            const Bytes out = call(dir, Bytes(stream.begin() + static_cast<long>(pos),
                                              stream.begin() + static_cast<long>(pos + n)));
            pieces.insert(pieces.end(), out.begin(), out.end());
            pos += n;
        }
        EXPECT_EQ(pieces, whole);
    }
}

// The stored bytes survive at 999 and are gone at 1000, which pins the timeout exactly.
TEST_F(StreamLayer, IdleTimerDropsAbandonedFrame) {
    EXPECT_TRUE(receive(bytes({0x41, 0x42, 0x43, 0x44, 0x45})).empty());
    EXPECT_EQ(headless::pending_timers(), 1);
    headless::advance_clock(999);
    EXPECT_EQ(rx->frame_len, 5);
    headless::advance_clock(1);
    EXPECT_EQ(rx->frame_len, 0);
    EXPECT_EQ(rx->idle_timer, NO_TIMER);
    EXPECT_EQ(headless::pending_timers(), 0);
    // Had the five bytes survived, they would pass the minimum of four here. The second FEND, with
    // no minimum, shows that the frame is empty.
    EXPECT_TRUE(receive(bytes({0xC0}), 4).empty());
    EXPECT_EQ(hex(receive(bytes({0xC0}), 0)), "C0 C0");
}

// If the open escape outlived the frame, DC would be read as an escaped C0 and the output would
// start with C0 DB DC.
TEST_F(StreamLayer, IdleTimerDropsAPendingEscapeWithTheFrame) {
    EXPECT_TRUE(receive(bytes({0x41, 0xDB})).empty());
    ASSERT_EQ(headless::pending_timers(), 1);
    headless::advance_clock(1000);
    // The next frame starts afresh: its first byte is not the end of an escape.
    EXPECT_EQ(hex(receive(bytes({0xDC, 0x42, 0xC0}))), "C0 DC 42 C0");
}

// The clock moves 3000 in all, three times the timeout, but each empty call restarts the wait
// while bytes are stored. Completing the frame leaves no timer behind.
TEST_F(StreamLayer, EmptyReceiveCallsRestartTheTimer) {
    receive(bytes({0x41, 0x42, 0x43, 0x44}));
    for (int i = 0; i < 6; ++i) {
        headless::advance_clock(500);
        receive({});
    }
    EXPECT_EQ(headless::pending_timers(), 1);
    EXPECT_EQ(hex(receive(bytes({0xC0}))), "C0 41 42 43 44 C0");
    EXPECT_EQ(headless::pending_timers(), 0);
}

// The timer depends on stored bytes, and a lone DB stores none. The escape therefore outlasts any
// wait, and DC still completes it to C0.
TEST_F(StreamLayer, PendingEscapeWithoutBytesArmsNoTimer) {
    receive(bytes({0xDB}));
    EXPECT_EQ(headless::pending_timers(), 0);
    headless::advance_clock(5000);
    EXPECT_EQ(hex(receive(bytes({0xDC, 0xC0}))), "C0 DB DC C0");
}

// Without a timer nothing discards the partial frame, so 42 is appended to 41 even after a long
// pause.
TEST_F(StreamLayer, TimerThatCannotBeCreatedKeepsTheFrame) {
    headless::fail_next_timer();
    receive(bytes({0x41}));
    EXPECT_EQ(rx->idle_timer, 0u);
    headless::advance_clock(5000);
    EXPECT_EQ(hex(receive(bytes({0x42, 0xC0}))), "C0 41 42 C0");
}

// A negative length counts as zero. Had the two bytes been read, length would come back as 3, for
// C0 41 C0.
TEST_F(StreamLayer, NegativeLengthConsumesNothing) {
    const Bytes chunk = bytes({0x41, 0xC0});
    int32_t length = -5;
    auto identity = [](uint8_t *, uint16_t n) { return n; };
    tx_stream_call(*tx, chunk.data(), &length, identity);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(tx->frame_len, 0);
}

} // namespace
} // namespace kf
