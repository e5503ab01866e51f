#include "lab/channel/frame_list.h"
#include "lab/channel/frames.h"
#include "lab/link/sweep.h"
#include "stream/fcs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kf::lab {
namespace {

TEST(Frames, RandomFramesEndInTheirFcs) {
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(fcs_compute(digits, 9), 0x906E);
    Rng rng(9);
    for (size_t n : {2u, 3u, 9u, 10u, 17u, 100u}) {
        std::vector<uint8_t> frame(n);
        make_frame(rng, frame.data(), n);
        EXPECT_EQ(fcs_check(frame.data(), static_cast<int32_t>(n)), 1) << n;
        frame[0] ^= 0x10;
        EXPECT_EQ(fcs_check(frame.data(), static_cast<int32_t>(n)), 0) << n;
    }
}

TEST(Frames, KissEscapeAndUnescape) {
    const std::vector<uint8_t> frame = {0x41, FEND, 0x42, FESC, TFEND, TFESC};
    std::vector<uint8_t> stream(kiss_escaped_room(frame.size()));
    stream.resize(kiss_escape(frame.data(), frame.size(), stream.data()));
    EXPECT_EQ(stream, (std::vector<uint8_t>{FEND, 0x41, FESC, TFEND, 0x42, FESC, TFESC, TFEND,
                                            TFESC, FEND}));
    // Two frames after empty ones: counted, the first unescaped.
    std::vector<uint8_t> two = {FEND, FEND};
    two.insert(two.end(), stream.begin(), stream.end());
    two.insert(two.end(), {FEND, 0x01, 0x02, FEND});
    std::vector<uint8_t> first(two.size());
    const KissScan scan = kiss_unescape_first(two.data(), two.size(), first.data());
    EXPECT_EQ(scan.frames, 2);
    ASSERT_EQ(scan.first_length, frame.size());
    EXPECT_EQ(std::memcmp(first.data(), frame.data(), frame.size()), 0);
    // An unfinished frame is no frame.
    const uint8_t open[] = {FEND, 0x41, 0x42};
    EXPECT_EQ(kiss_unescape_first(open, 3, first.data()).frames, 0);
    // A FESC takes the next byte whatever it is; only TFEND and TFESC stand for a byte.
    const uint8_t broken[] = {0x41, FESC, FEND, 0x42, FESC, FESC, TFEND, FEND, FESC, 0x43, FEND};
    const KissScan odd = kiss_unescape_first(broken, sizeof broken, first.data());
    EXPECT_EQ(odd.frames, 1); // the frame after the lone FESC 0x43 is empty
    ASSERT_EQ(odd.first_length, 3u);
    EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 3),
              (std::vector<uint8_t>{0x41, 0x42, TFEND}));
}

// Many frames in one stream and back, with the same reading of odd escapes as one at a time.
TEST(Frames, FrameListsThroughOneStream) {
    FrameList frames;
    const std::vector<std::vector<uint8_t>> sent = {
        {0x41, FEND, 0x42}, {FESC}, {0x01, 0x02, 0x03, TFEND}, {FEND, FEND}};
    for (const auto &f : sent)
        frames.add(f);
    std::vector<uint8_t> stream = {FEND};
    kiss_escape_all(frames, stream);
    FrameList back;
    kiss_unescape_all(stream, back);
    ASSERT_EQ(back.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i)
        EXPECT_EQ(std::vector<uint8_t>(back[i].begin(), back[i].end()), sent[i]) << i;
    const uint8_t broken[] = {0x41, FESC, FEND, 0x42, FESC, FESC, TFEND,
                              FEND, FESC, 0x43, FEND, 0x44, FEND, 0x45};
    back.clear();
    kiss_unescape_all(broken, back);
    ASSERT_EQ(back.size(), 2u); // the lone FESC 0x43 leaves an empty frame; 0x45 is not closed
    EXPECT_EQ(std::vector<uint8_t>(back[0].begin(), back[0].end()),
              (std::vector<uint8_t>{0x41, 0x42, TFEND}));
    EXPECT_EQ(std::vector<uint8_t>(back[1].begin(), back[1].end()), std::vector<uint8_t>{0x44});
}

// Frames of every length around the 32-byte blocks of the escaper, dense with special bytes,
// come back whole through the reader fed in odd pieces and through the first-frame scan.
TEST(Frames, KissRoundTripAcrossBlockSizes) {
    Rng rng(5);
    for (size_t length = 1; length <= 300; ++length) {
        std::vector<uint8_t> frame(length);
        for (auto &b : frame) {
            const uint64_t r = rng.next();
            b = (r & 3) == 0 ? ((r >> 2) & 1 ? FEND : FESC) : static_cast<uint8_t>(r >> 8);
        }
        std::vector<uint8_t> stream;
        host::kiss_append(frame.data(), frame.size(), stream);
        host::kiss_append(frame.data(), frame.size(), stream);
        size_t specials = 0;
        for (uint8_t b : frame)
            specials += b == FEND || b == FESC;
        ASSERT_EQ(stream.size(), 2 * (length + specials + 2)) << length;

        host::KissReader reader;
        std::vector<std::vector<uint8_t>> frames;
        for (size_t at = 0, piece = 1; at < stream.size(); at += piece, piece = piece % 37 + 1)
            reader.feed(stream.data() + at, std::min(piece, stream.size() - at), frames);
        ASSERT_EQ(frames.size(), 2u) << length;
        EXPECT_EQ(frames[0], frame) << length;
        EXPECT_EQ(frames[1], frame) << length;

        std::vector<uint8_t> first(stream.size());
        const KissScan scan = kiss_unescape_first(stream.data(), stream.size(), first.data());
        EXPECT_EQ(scan.frames, 2) << length;
        ASSERT_EQ(scan.first_length, length);
        EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + length), frame) << length;
    }
}

TEST(SweepValues, RangesAndLists) {
    std::vector<double> v;
    std::string error;
    ASSERT_TRUE(parse_values("1e-4..1e-2:3", true, v, error)) << error;
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[0], 1e-4, 1e-18);
    EXPECT_NEAR(v[1], 1e-3, 1e-17);
    EXPECT_NEAR(v[2], 1e-2, 1e-16);
    ASSERT_TRUE(parse_values("0..8:5", false, v, error)) << error;
    EXPECT_EQ(v, (std::vector<double>{0, 2, 4, 6, 8}));
    ASSERT_TRUE(parse_values("0.01,0.1", true, v, error)) << error;
    EXPECT_EQ(v, (std::vector<double>{0.01, 0.1}));
    for (const char *bad : {"0..1e-2:3", "1e-4..1e-2", "1e-4..1e-2:0", "1e-3,x", ""})
        EXPECT_FALSE(parse_values(bad, true, v, error)) << bad;
}

} // namespace
} // namespace kf::lab
