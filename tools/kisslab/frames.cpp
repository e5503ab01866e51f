/*
 * Builds test frames with a valid check sequence and converts frames to and from KISS byte
 * stuffing. make_frame fills a frame with random content and closes it with the value of
 * crc16_x25. kiss_escape wraps a frame for a KISS stream, and kiss_unescape_first takes such a
 * stream apart again. The functions work on buffers of the caller, allocate nothing and check no
 * sizes, so the caller has to provide enough room.
 */
#include "frames.h"

#include <array>
#include <cstring>

namespace kf::lab {
namespace {

// Works out the effect of eight single-bit steps for each byte value, least significant bit first;
// 0x8408 is the polynomial 0x1021 with its bits reversed. For i = 0x80, seven shifts leave 1 and
// the eighth step gives 0x8408.
constexpr std::array<uint16_t, 256> make_crc_table() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t r = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            r = static_cast<uint16_t>((r & 1) ? (r >> 1) ^ 0x8408 : r >> 1);
        table[i] = r;
    }
    return table;
}

constexpr auto CRC_TABLE = make_crc_table();

} // namespace

// The register starts at 0xFFFF and is inverted at the end, so an empty input gives 0.
uint16_t crc16_x25(const uint8_t *data, size_t length) {
    uint16_t r = 0xFFFF;
    for (size_t i = 0; i < length; ++i)
        r = static_cast<uint16_t>((r >> 8) ^ CRC_TABLE[(r ^ data[i]) & 0xFF]);
    return static_cast<uint16_t>(~r);
}

// The length includes the FCS and must be at least 2, or length - 2 wraps around. For 100 bytes,
// 12 random words fill 96 bytes and a 13th supplies the last 2 of the content; the FCS follows,
// low byte first.
void make_frame(Rng &rng, uint8_t *frame, size_t length) {
    const size_t content = length - 2;
    size_t i = 0;
    for (; i + 8 <= content; i += 8) {
        const uint64_t word = rng.next();
        std::memcpy(frame + i, &word, 8);
    }
    if (i < content) {
        const uint64_t word = rng.next();
        std::memcpy(frame + i, &word, content - i);
    }
    const uint16_t fcs = crc16_x25(frame, content);
    frame[content] = static_cast<uint8_t>(fcs & 0xFF);
    frame[content + 1] = static_cast<uint8_t>(fcs >> 8);
}

// The output needs room for 2 * length + 2 bytes, the case in which every byte is escaped. No KISS
// type byte is added.
size_t kiss_escape(const uint8_t *frame, size_t length, uint8_t *out) {
    size_t n = 0;
    out[n++] = FEND;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t b = frame[i];
        if (b == FEND) {
            out[n++] = FESC;
            out[n++] = TFEND;
        } else if (b == FESC) {
            out[n++] = FESC;
            out[n++] = TFESC;
        } else {
            out[n++] = b;
        }
    }
    out[n++] = FEND;
    return n;
}

// Copies out the first frame and merely counts the later ones. Writing to first goes on until a
// frame is closed, so the buffer must hold up to length bytes. A frame still open at the end of
// the stream is not counted.
KissScan kiss_unescape_first(const uint8_t *stream, size_t length, uint8_t *first) {
    KissScan scan;
    size_t held = 0;
    bool escape = false;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t b = stream[i];
        if (escape) {
            escape = false;
            if (b == TFEND || b == TFESC) {
                if (scan.frames == 0)
                    first[held] = b == TFEND ? FEND : FESC;
                ++held;
            }
        } else if (b == FEND) {
            // Two FENDs in a row, one closing a frame and one opening the next, enclose nothing
            // and make no frame.
            if (held != 0) {
                if (scan.frames == 0)
                    scan.first_length = held;
                ++scan.frames;
            }
            held = 0;
        } else if (b == FESC) {
            escape = true;
        } else {
            if (scan.frames == 0)
                first[held] = b;
            ++held;
        }
    }
    return scan;
}

} // namespace kf::lab
