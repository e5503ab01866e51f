#include "lab/channel/frame_list.h"
#include "lab/channel/hdlc.h"
#include "lab/channel/rng.h"

#include "reference_hdlc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace kf::lab {
namespace {

std::string line_text(const std::vector<uint8_t> &line, uint64_t bits) {
    std::string text;
    for (uint64_t i = 0; i < bits; ++i)
        text += ((line[i >> 3] >> (i & 7)) & 1) ? '1' : '0';
    return text;
}

TEST(HdlcFraming, LineOfOneByteByHand) {
    // 0xFF sent first bit first: five ones, a stuffed 0, three ones; NRZI from level 0 turns
    // each 0 into a change of level. Flag 01111110 from level 0: 1111111 0.
    HdlcSender sender;
    std::vector<uint8_t> line;
    const uint8_t frame[] = {0xFF};
    const uint64_t bits = sender.encode(frame, 1, line);
    EXPECT_EQ(line_text(line, bits), "11111110"
                                     "000001111"
                                     "00000001");
}

TEST(HdlcFraming, FramesSurviveAnErrorFreeLine) {
    // Bytes that need stuffing (ones), that look like flags (0x7E) and random ones, in one
    // stream whose line level carries over from frame to frame.
    Rng rng(3);
    std::vector<std::vector<uint8_t>> sent = {
        {0xFF, 0xFF, 0xFF}, {0x7E, 0x7E}, {0x00}, {0xFE, 0x7F, 0x3F, 0xFC}};
    for (int i = 0; i < 50; ++i) {
        std::vector<uint8_t> frame(1 + rng.next() % 300);
        for (auto &b : frame)
            b = static_cast<uint8_t>(rng.next());
        sent.push_back(frame);
    }
    HdlcSender sender;
    HdlcReceiver receiver(false, 4096);
    std::vector<uint8_t> line;
    std::vector<std::vector<uint8_t>> received;
    for (const auto &frame : sent) {
        const uint64_t bits = sender.encode(frame.data(), frame.size(), line);
        receiver.decode(line.data(), bits, received);
    }
    EXPECT_EQ(received, sent);
    EXPECT_EQ(receiver.counts().non_octet + receiver.counts().aborts, 0u);
}

// The receiver's limit is exact: frames of the limit pass, one byte more is overlong, whatever
// bits (flag-like, stuffed ones) end the frame.
TEST(HdlcFraming, FrameOfExactlyTheLimitPasses) {
    constexpr size_t LIMIT = 64;
    for (uint8_t fill : {0x00, 0xFF, 0x7E}) {
        SCOPED_TRACE(static_cast<int>(fill));
        HdlcSender sender;
        HdlcReceiver receiver(false, LIMIT);
        std::vector<uint8_t> line;
        std::vector<std::vector<uint8_t>> received;
        const std::vector<uint8_t> fits(LIMIT, fill), over(LIMIT + 1, fill);
        for (const auto *frame : {&fits, &over, &fits}) {
            const uint64_t bits = sender.encode(frame->data(), frame->size(), line);
            receiver.decode(line.data(), bits, received);
        }
        EXPECT_EQ(received, (std::vector<std::vector<uint8_t>>{fits, fits}));
        EXPECT_EQ(receiver.counts().overlong, 1u);
    }
}

// The byte-wise sender and receiver against the bit-by-bit definition: frames of bytes that
// need stuffing or look like flags, on lines with errors, bursts of ones (aborts) and flags
// out of place, cut into pieces of any bit count; a small limit makes frames overlong.
TEST(HdlcFraming, SameAsTheBitByBitDefinition) {
    Rng rng(29);
    for (int trial = 0; trial < 600; ++trial) {
        SCOPED_TRACE(trial);
        const bool partial = trial % 2 == 1;
        const size_t limit = trial % 3 == 0 ? 24 : 4096;
        HdlcSender sender;
        test::ReferenceHdlcSender reference_sender;
        HdlcReceiver receiver(partial, limit);
        test::ReferenceHdlcReceiver reference(partial, limit);
        std::vector<uint8_t> line, reference_line;
        std::vector<std::vector<uint8_t>> received, reference_received;
        for (int f = 0; f < 20; ++f) {
            // Near the limit, where one bit decides.
            std::vector<uint8_t> frame(limit < 40 ? limit - 2 + rng.next() % 5 : rng.next() % 40);
            const uint64_t kind = rng.next() % 4;
            for (auto &b : frame)
                b = kind == 0   ? static_cast<uint8_t>(rng.next())
                    : kind == 1 ? (rng.next() % 2 ? 0xFF : 0x7E)
                    : kind == 2 ? static_cast<uint8_t>(0xF8 | rng.next())
                                : static_cast<uint8_t>(rng.next() & rng.next());
            const uint64_t bits = sender.encode(frame.data(), frame.size(), line);
            ASSERT_EQ(bits, reference_sender.encode(frame.data(), frame.size(), reference_line));
            ASSERT_EQ(line, reference_line);
            // Errors: single flips, or a stretch of one line level (ones after NRZI).
            for (uint64_t e = rng.next() % 4; e > 0 && bits > 0; --e) {
                const uint64_t at = rng.next() % bits;
                if (rng.next() % 3 != 0) {
                    line[at >> 3] ^= static_cast<uint8_t>(1u << (at & 7));
                    continue;
                }
                const bool level = (line[at >> 3] >> (at & 7)) & 1;
                for (uint64_t i = at; i < std::min(bits, at + 3 + rng.next() % 12); ++i)
                    line[i >> 3] = static_cast<uint8_t>((line[i >> 3] & ~(1u << (i & 7))) |
                                                        (unsigned{level} << (i & 7)));
            }
            // The line in pieces of any bit count, each starting a fresh buffer.
            for (uint64_t done = 0; done < bits;) {
                const uint64_t take = std::min(bits - done, 1 + rng.next() % 70);
                std::vector<uint8_t> piece((take + 7) / 8, 0);
                for (uint64_t i = 0; i < take; ++i)
                    piece[i >> 3] = static_cast<uint8_t>(
                        piece[i >> 3] |
                        (((line[(done + i) >> 3] >> ((done + i) & 7)) & 1) << (i & 7)));
                receiver.decode(piece.data(), take, received);
                reference.decode(piece.data(), take, reference_received);
                done += take;
            }
        }
        EXPECT_EQ(received, reference_received);
        EXPECT_EQ(receiver.closed_lengths(), reference.closed_lengths);
        const HdlcCounts &c = receiver.counts();
        const test::ReferenceHdlcCounts &r = reference.counts;
        EXPECT_EQ(c.frames, r.frames);
        EXPECT_EQ(c.delivered, r.delivered);
        EXPECT_EQ(c.non_octet, r.non_octet);
        EXPECT_EQ(c.aborts, r.aborts);
        EXPECT_EQ(c.overlong, r.overlong);
    }
}

// Line bits one after another, first bit lowest, as the sender writes and the receiver reads
// them.
struct LineBits {
    std::vector<uint8_t> bytes;
    uint64_t count = 0;

    bool operator[](uint64_t i) const { return (bytes[i >> 3] >> (i & 7)) & 1; }
    void set(uint64_t i, bool level) {
        bytes[i >> 3] =
            static_cast<uint8_t>((bytes[i >> 3] & ~(1u << (i & 7))) | (unsigned{level} << (i & 7)));
    }
    void push(bool level) {
        if ((count & 7) == 0)
            bytes.push_back(0);
        set(count++, level);
    }
    void append(const std::vector<uint8_t> &line, uint64_t bits) {
        for (uint64_t i = 0; i < bits; ++i)
            push((line[i >> 3] >> (i & 7)) & 1);
    }
    LineBits slice(uint64_t begin, uint64_t length) const {
        LineBits piece;
        for (uint64_t i = begin; i < begin + length; ++i)
            piece.push((*this)[i]);
        return piece;
    }
};

// Frames of up to hundreds of bytes, several on one line, decoded in one call or in pieces, so
// that every run of ones, stuffed 0, flag and limit falls on every place of the words the
// sender and the receiver work on; errors that slip the stuffing, make false flags (a 0, six
// ones and a 0 written into the data) and aborts (seven ones or more). The frame list the
// simulation reads gets the same frames as the vector.
TEST(HdlcFraming, LongLinesSameAsTheBitByBitDefinition) {
    Rng rng(41);
    auto frame_of = [&](uint64_t kind, size_t length) {
        std::vector<uint8_t> frame(length);
        if (kind == 0) {
            for (auto &b : frame)
                b = static_cast<uint8_t>(rng.next());
        } else if (kind == 1 || kind == 2) {
            std::fill(frame.begin(), frame.end(), kind == 1 ? 0xFF : 0x7E);
        } else if (kind == 3) {
            // Runs of 1 to 16 ones between runs of zeros, at any bit place.
            for (size_t bit = 0; bit < length * 8;) {
                const size_t ones = 1 + rng.next() % 16;
                for (size_t i = bit; i < std::min(length * 8, bit + ones); ++i)
                    frame[i >> 3] = static_cast<uint8_t>(frame[i >> 3] | (1u << (i & 7)));
                bit += ones + 1 + rng.next() % 4;
            }
        } else {
            for (auto &b : frame)
                b = static_cast<uint8_t>(rng.next() & rng.next() & rng.next());
        }
        return frame;
    };
    const struct {
        size_t limit;
        bool partial;
    } receivers[] = {{4096, false}, {4096, true}, {200, false}, {57, true}};
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        const auto &setup = receivers[trial % 4];
        HdlcSender sender;
        test::ReferenceHdlcSender reference_sender;
        HdlcReceiver receiver(setup.partial, setup.limit), listed(setup.partial, setup.limit);
        test::ReferenceHdlcReceiver reference(setup.partial, setup.limit);
        std::vector<std::vector<uint8_t>> received, reference_received;
        FrameList list;
        std::vector<uint8_t> line, reference_line;
        for (int round = 0; round < 3; ++round) {
            LineBits bits;
            for (uint64_t f = 1 + rng.next() % 5; f > 0; --f) {
                const auto frame = frame_of(rng.next() % 5, rng.next() % 700);
                const uint64_t n = sender.encode(frame.data(), frame.size(), line);
                ASSERT_EQ(n, reference_sender.encode(frame.data(), frame.size(), reference_line));
                ASSERT_EQ(line, reference_line);
                bits.append(line, n);
            }
            const uint64_t errors = rng.next() % 8;
            for (uint64_t e = 0; e < errors && bits.count > 16; ++e) {
                const uint64_t at = 1 + rng.next() % (bits.count - 16);
                const uint64_t kind = rng.next() % 3;
                if (kind == 0) {
                    bits.set(at, !bits[at]);
                } else if (kind == 1) {
                    bool level = bits[at - 1];
                    for (int b = 0; b < 8; ++b) {
                        level = ((0x7E >> b) & 1) ? level : !level;
                        bits.set(at + b, level);
                    }
                } else {
                    const bool level = bits[at];
                    for (uint64_t i = at; i < std::min(bits.count, at + 7 + rng.next() % 14); ++i)
                        bits.set(i, level);
                }
            }
            const bool whole = rng.next() % 2 == 0;
            for (uint64_t done = 0; done < bits.count;) {
                const uint64_t take =
                    whole ? bits.count : std::min(bits.count - done, 1 + rng.next() % 300);
                const LineBits piece = bits.slice(done, take);
                receiver.decode(piece.bytes.data(), take, received);
                listed.decode(piece.bytes.data(), take, list);
                reference.decode(piece.bytes.data(), take, reference_received);
                done += take;
            }
        }
        EXPECT_EQ(received, reference_received);
        ASSERT_EQ(list.size(), received.size());
        for (size_t i = 0; i < list.size(); ++i)
            EXPECT_TRUE(std::ranges::equal(list[i], received[i])) << "frame " << i;
        EXPECT_EQ(receiver.closed_lengths(), reference.closed_lengths);
        const HdlcCounts &c = receiver.counts();
        const test::ReferenceHdlcCounts &r = reference.counts;
        EXPECT_EQ(std::tie(c.frames, c.delivered, c.non_octet, c.aborts, c.overlong),
                  std::tie(r.frames, r.delivered, r.non_octet, r.aborts, r.overlong));
    }
}

// One line-bit error among the bits between the flags of an 88-byte random frame: how often
// the receiver closes one frame of the sent length, one of another length (a stuffing slip),
// two frames (a false flag) or none after seven ones (an abort).
TEST(HdlcFraming, SingleErrorSplitOfAnEightyEightByteFrame) {
    constexpr int TRIALS = 60000;
    Rng rng(11);
    int kept = 0, shifted = 0, cut = 0, aborted = 0;
    std::vector<uint8_t> line, flush;
    for (int t = 0; t < TRIALS; ++t) {
        uint8_t frame[88];
        for (auto &b : frame)
            b = static_cast<uint8_t>(rng.next());
        HdlcSender sender;
        HdlcReceiver receiver(false, 4096);
        std::vector<std::vector<uint8_t>> out;
        const uint64_t bits = sender.encode(frame, sizeof frame, line);
        const uint64_t bit = 8 + rng.next() % (bits - 16);
        line[bit >> 3] ^= static_cast<uint8_t>(1u << (bit & 7));
        receiver.decode(line.data(), bits, out);
        const uint64_t next = sender.encode(frame, 0, flush); // the next frame's flags
        receiver.decode(flush.data(), next, out);
        const auto &closed = receiver.closed_lengths();
        if (receiver.counts().aborts > 0)
            ++aborted;
        else if (closed.size() >= 2)
            ++cut;
        else if (closed.size() == 1 && closed[0] == 88 * 8)
            ++kept;
        else if (closed.size() == 1 && closed[0] % 8 != 0)
            ++shifted;
    }
    // The figures of an independent simulation, given to 0.1 %; allowed: 4 standard
    // deviations of this run's estimate and the rounding of the figure.
    const struct {
        const char *what;
        int count;
        double expected;
    } cases[] = {{"length kept", kept, 0.796},
                 {"shifted by a non-multiple of 8 bits", shifted, 0.138},
                 {"cut at a false flag", cut, 0.035},
                 {"aborted", aborted, 0.030}};
    for (const auto &c : cases) {
        const double share = static_cast<double>(c.count) / TRIALS;
        const double sd = std::sqrt(c.expected * (1 - c.expected) / TRIALS);
        EXPECT_NEAR(share, c.expected, 4 * sd + 0.0005) << c.what;
    }
    EXPECT_GE(kept + shifted + cut + aborted, TRIALS * 0.999);
}

// One level change that makes five ones out of three: the receiver takes the 0 after them for
// stuffing and closes a frame one bit short, dropped by default, handed on cut to whole octets
// on request. Then seven ones inside the next frame abort it, and the frame after that comes
// through.
TEST(HdlcFraming, PartialOctetsAndAborts) {
    auto flip = [](std::vector<uint8_t> &line, uint64_t bit) {
        line[bit >> 3] ^= static_cast<uint8_t>(1u << (bit & 7));
    };
    // 0x07 first bit first: 1,1,1,0,0,0,0,0; a changed line level at data bit 3 changes data
    // bits 3 and 4: 1,1,1,1,1,0.
    const std::vector<uint8_t> frame = {0x07, 0x00, 0x55};
    for (bool partial : {false, true}) {
        SCOPED_TRACE(partial ? "partial octets handed on" : "partial octets dropped");
        HdlcSender sender;
        HdlcReceiver receiver(partial, 4096);
        std::vector<uint8_t> line;
        std::vector<std::vector<uint8_t>> out;
        uint64_t bits = sender.encode(frame.data(), frame.size(), line);
        flip(line, 8 + 3);
        receiver.decode(line.data(), bits, out);
        ASSERT_EQ(receiver.closed_lengths().size(), 1u);
        EXPECT_EQ(receiver.closed_lengths()[0], 23u);
        EXPECT_EQ(receiver.counts().non_octet, partial ? 0u : 1u);
        ASSERT_EQ(out.size(), partial ? 1u : 0u);
        if (partial) {
            EXPECT_EQ(out[0].size(), 2u);
        }

        // 0xFF 0xFF: five ones, stuffing at line bit 13, ones. Changing the levels of line
        // bits 13 and 14 changes the bits 13 and 15 they carry: the stuffed 0 becomes a 1, the
        // 1 after the next becomes a 0, and seven ones stand in a row.
        const std::vector<uint8_t> ones = {0xFF, 0xFF};
        bits = sender.encode(ones.data(), ones.size(), line);
        flip(line, 13);
        flip(line, 14);
        receiver.decode(line.data(), bits, out);
        EXPECT_EQ(receiver.counts().aborts, 1u);
        const size_t before = out.size();
        bits = sender.encode(frame.data(), frame.size(), line);
        receiver.decode(line.data(), bits, out);
        ASSERT_EQ(out.size(), before + 1);
        EXPECT_EQ(out.back(), frame);
    }
}

} // namespace
} // namespace kf::lab
