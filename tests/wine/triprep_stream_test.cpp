// The stream hooks of triprep.dll: framing, escapes and the repetition code, through the DLL.
#include "triprep_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kfw {
namespace {

enum Direction { RX, TX };

struct StreamCase {
    const char *what;
    Direction direction;
    std::vector<const char *> chunks;  // one hook call each
    std::vector<const char *> outputs; // the output of each call
};

TEST(TriprepStream, EdgeCasesThroughTheHooks) {
    const std::vector<StreamCase> cases{
        {"transmit C0 41 C0", TX, {"C0 41 C0"}, {"C0 07 00 1C C0"}},
        {"transmit empty frames emit nothing", TX, {"C0 C0", "C0"}, {"", ""}},
        {"transmit two frames in one chunk",
         TX,
         {"01 C0 80 C0"},
         {"C0 07 00 00 C0 C0 00 00 E0 C0"}},
        {"frame over three calls, an empty one between",
         TX,
         {"41", "", "42 C0"},
         {"", "", "C0 07 00 1C 38 00 1C C0"}},
        {"transmit escapes: the held frame is 41 C0 42 DB 43",
         TX,
         {"41 DB DC 42 DB DD 43 C0"},
         {"C0 07 00 1C 00 00 FC 38 00 1C 3F 7E FC 3F 00 1C C0"}},
        {"coding creates a C0, sent escaped", TX, {"04 C0"}, {"C0 DB DC 01 00 C0"}},
        {"escape split across calls", TX, {"DB", "DC C0"}, {"", "C0 00 00 FC C0"}},
        {"escape followed by a data byte drops that byte", TX, {"DB 41 42 C0"}, {"C0 38 00 1C C0"}},
        {"escaped FEND neither ends the frame nor is held",
         TX,
         {"DB C0 42 C0"},
         {"C0 38 00 1C C0"}},
        {"escaped FESC is dropped, the DC after it is data",
         TX,
         {"DB DB DC C0"},
         {"C0 DB DC 7F FC C0"}},
        {"lone DC and DD are data", TX, {"DC DD C0"}, {"C0 DB DC 7F FC C7 7F FC C0"}},
        {"receive C0 C0: two empty frames", RX, {"C0 C0"}, {"C0 C0 C0 C0"}},
        {"receive decodes 41", RX, {"07 00 1C C0"}, {"C0 41 C0"}},
        {"two of three bits decide", RX, {"06 00 00 C0 04 00 00 C0"}, {"C0 01 C0 C0 00 C0"}},
        {"length 4 decodes one byte, the fourth is ignored", RX, {"07 00 00 FF C0"}, {"C0 01 C0"}},
        {"lengths 1 and 2 decode to empty frames", RX, {"0C C0 FF FF C0"}, {"C0 C0 C0 C0"}},
        {"length 7 decodes two bytes", RX, {"07 00 1C 38 00 1C FF C0"}, {"C0 41 42 C0"}},
        {"received escapes are removed before decoding", RX, {"DB DC 01 00 C0"}, {"C0 04 C0"}},
        {"a decoded C0 is sent on escaped", RX, {"00 00 FC C0"}, {"C0 DB DC C0"}},
        {"a decoded DB is sent on escaped", RX, {"3F 7E FC C0"}, {"C0 DB DD C0"}},
        {"received frame over calls with the escape split",
         RX,
         {"DB", "DC 01", "00 C0"},
         {"", "", "C0 04 C0"}},
    };
    int n = 0;
    for (const StreamCase &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.chunks.size(), c.outputs.size());
        Triprep t("stream" + std::to_string(n++));
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            const Bytes chunk = hex(c.chunks[i]);
            const Bytes out = c.direction == TX ? t.station.tx(chunk) : t.station.rx(chunk);
            EXPECT_EQ(to_hex(out), to_hex(hex(c.outputs[i]))) << "call " << i + 1;
        }
    }
}

TEST(TriprepStream, EveryByteValueCodesAndDecodesAsTheModel) {
    Triprep t("bytes");
    Bytes frame;
    for (int v = 0; v < 256; ++v)
        frame.push_back(static_cast<uint8_t>(v));
    const Bytes sent = kiss_frame(frame);
    const Bytes coded = t.station.tx(Bytes(sent.begin() + 1, sent.end()));
    EXPECT_EQ(to_hex(coded), to_hex(kiss_frame(reference_triple_encode(frame))));
    // The coded stream, received with one bit flipped in every group of three.
    Bytes damaged = reference_triple_encode(frame);
    for (size_t group = 0; group < damaged.size() * 8 / 3; ++group) {
        const size_t k = 3 * group + group % 3;
        damaged[k / 8] = static_cast<uint8_t>(damaged[k / 8] ^ (1u << (k % 8)));
    }
    ASSERT_NE(damaged, reference_triple_encode(frame));
    const Bytes decoded = t.station.rx(kiss_frame(damaged));
    EXPECT_EQ(to_hex(decoded), to_hex(concat({{0xC0, 0xC0}, kiss_frame(frame)})))
        << "the leading FEND closes an empty frame first";
}

TEST(TriprepStream, LongFramesAndManyFramesPerCall) {
    Triprep t("long");
    // The longest transmit frame goes out whole; 04 codes to C0 01 00, so every coded byte
    // triple needs an escape: 8176 * 4 + 2 bytes.
    const Bytes longest(8176, 0x04);
    const Bytes out = t.station.tx(concat({longest, {0xC0}}));
    EXPECT_EQ(out.size(), 8176u * 4 + 2);
    EXPECT_EQ(out, kiss_frame(reference_triple_encode(longest)));

    // One byte more: the held part is dropped and the rest goes out as a frame of its own.
    EXPECT_TRUE(t.station.tx(Bytes(8177, 0x41)).empty());
    EXPECT_EQ(to_hex(t.station.tx(hex("41 42 C0"))), "C0 07 00 1C 38 00 1C C0");

    // Receive keeps the first 8176 bytes of an overlong frame.
    Bytes coded;
    for (int i = 0; i < 9000; ++i)
        coded.push_back(static_cast<uint8_t>(i % 7 == 3 ? 0x5A : 0x1C + i % 5));
    const Bytes received = t.station.rx(concat({coded, {0xC0}}));
    EXPECT_EQ(received,
              kiss_frame(reference_triple_decode(Bytes(coded.begin(), coded.begin() + 8176))));
    EXPECT_EQ(reference_triple_decode(Bytes(coded.begin(), coded.begin() + 8176)).size(), 2725u);

    // A call that completes many frames returns all of them, in order.
    Bytes chunk, expected;
    for (int f = 0; f < 120; ++f) {
        Bytes frame(100 + f, static_cast<uint8_t>(f * 37));
        frame.push_back(0xC0 ^ static_cast<uint8_t>(f));
        chunk = concat({chunk, kiss(frame)});
        expected = concat({expected, kiss_frame(reference_triple_encode(frame))});
    }
    const Bytes many = t.station.tx(chunk);
    EXPECT_EQ(many.size(), expected.size());
    EXPECT_TRUE(many == expected);
}

TEST(TriprepStations, CopiesUnderOtherNamesKeepTheirOwnState) {
    Host host;
    Station a(triprep_dll(), "station-a");
    Station b(triprep_dll(), "station-b");
    ASSERT_NE(a.module(), b.module());
    ASSERT_NE(a.descriptor_address(), b.descriptor_address());
    a.init(host.context());
    b.init(host.context());

    // A partial frame held by one station is not seen by the other.
    EXPECT_TRUE(a.tx(hex("41")).empty());
    EXPECT_EQ(to_hex(b.tx(hex("42 C0"))), "C0 38 00 1C C0");
    EXPECT_EQ(to_hex(a.tx(hex("C0"))), "C0 07 00 1C C0");

    // A link: what a sends, b receives, in chunks that cut frames and escapes anywhere.
    Bytes sent;
    Bytes expected;
    uint32_t seed = 12345;
    for (int f = 0; f < 40; ++f) {
        Bytes frame;
        for (int i = 0; i < 1 + f * 13 % 200; ++i) {
            seed = seed * 1103515245 + 12345;
            frame.push_back(static_cast<uint8_t>(seed >> 16));
        }
        Bytes escaped = kiss_frame(frame);
        sent = concat({sent, Bytes(escaped.begin() + 1, escaped.end())});
        expected = concat({expected, {0xC0, 0xC0}, kiss_frame(frame)});
    }
    Bytes air;
    for (size_t i = 0; i < sent.size(); i += 97)
        air = concat(
            {air, a.tx(Bytes(sent.begin() + i, sent.begin() + std::min(sent.size(), i + 97)))});
    Bytes delivered;
    for (size_t i = 0; i < air.size(); i += 61)
        delivered = concat(
            {delivered, b.rx(Bytes(air.begin() + i, air.begin() + std::min(air.size(), i + 61)))});
    // b's first FEND closes an empty frame, and so does the second FEND between coded frames.
    EXPECT_TRUE(delivered == expected)
        << delivered.size() << " bytes delivered, " << expected.size() << " expected";
    a.close();
    b.close();
}

} // namespace
} // namespace kfw
