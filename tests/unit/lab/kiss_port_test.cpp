#include "lab/channel/frames.h"
#include "lab/channel/kiss_port.h"

#include <gtest/gtest.h>

namespace kf::lab {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(KissReader, SplitsEscapedFramesFedInPieces) {
    // FEND FEND (empty, skipped), "A FEND B", a bad escape that loses its byte, "C FESC".
    const Bytes stream = {FEND, FEND, 'A',  FESC, TFEND, 'B',   FEND, 'x', FESC,
                          'y',  'z',  FEND, 'C',  FESC,  TFESC, FEND, 'D'};
    for (size_t piece : {size_t{1}, size_t{3}, stream.size()}) {
        KissReader reader;
        std::vector<Bytes> frames;
        for (size_t i = 0; i < stream.size(); i += piece)
            reader.feed(stream.data() + i, std::min(piece, stream.size() - i), frames);
        const std::vector<Bytes> expected = {{'A', FEND, 'B'}, {'x', 'z'}, {'C', FESC}};
        EXPECT_EQ(frames, expected) << piece;
        EXPECT_EQ(reader.bad_escapes(), 1u);
        EXPECT_EQ(reader.pending(), 1u); // "D", never closed
    }
}

TEST(KissReader, DropsOverlongFramesWhole) {
    KissReader reader(4);
    std::vector<Bytes> frames;
    const Bytes stream = {FEND, 1, 2, 3, 4, 5, 6, FEND, 7, 8, FEND};
    reader.feed(stream.data(), stream.size(), frames);
    const std::vector<Bytes> expected = {{7, 8}};
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(reader.overlong(), 1u);
}

TEST(KissPort, StandardFramesAndModuleFrames) {
    // "123456789" has the CRC-16/X-25 0x906E, sent low byte first.
    const Bytes module = {'1', '2', '3', '4', '5', '6', '7', '8', '9', 0x6E, 0x90};
    const Bytes kiss = {0x50, '1', '2', '3', '4', '5', '6', '7', '8', '9'};

    EXPECT_EQ(module_frame_from_kiss(kiss, 5), module);
    EXPECT_EQ(kiss_frame_from_module(module, 5), kiss);
    // Another port, a command frame (TXDELAY for port 5), an empty data frame: nothing.
    EXPECT_FALSE(module_frame_from_kiss(kiss, 0));
    EXPECT_FALSE(module_frame_from_kiss(Bytes{0x51, 30}, 5));
    EXPECT_FALSE(module_frame_from_kiss(Bytes{0x50}, 5));
    EXPECT_FALSE(kiss_frame_from_module(Bytes{0x12}, 5));
    // A damaged module frame goes out as it came: its content, FCS dropped unchecked.
    Bytes damaged = module;
    damaged[0] ^= 1;
    Bytes expected = kiss;
    expected[1] ^= 1;
    EXPECT_EQ(kiss_frame_from_module(damaged, 5), expected);
}

} // namespace
} // namespace kf::lab
