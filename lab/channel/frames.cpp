#include "lab/channel/frames.h"

#include "stream/fcs.h"

#include <cstring>

namespace kf::lab {

uint16_t crc16_x25(const uint8_t *data, size_t length) {
    return fcs_compute(data, static_cast<int32_t>(length));
}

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

namespace {

// The first FEND or FESC in [p, end), or end.
const uint8_t *next_special(const uint8_t *p, const uint8_t *end) {
    const auto *fend =
        static_cast<const uint8_t *>(std::memchr(p, FEND, static_cast<size_t>(end - p)));
    const uint8_t *const limit = fend != nullptr ? fend : end;
    const auto *fesc =
        static_cast<const uint8_t *>(std::memchr(p, FESC, static_cast<size_t>(limit - p)));
    return fesc != nullptr ? fesc : limit;
}

} // namespace

size_t kiss_escape(const uint8_t *frame, size_t length, uint8_t *out) {
    uint8_t *o = out;
    *o++ = FEND;
    const uint8_t *p = frame;
    const uint8_t *const end = frame + length;
    while (p < end) {
        const uint8_t *const special = next_special(p, end);
        std::memcpy(o, p, static_cast<size_t>(special - p));
        o += special - p;
        p = special;
        if (p == end)
            break;
        *o++ = FESC;
        *o++ = *p++ == FEND ? TFEND : TFESC;
    }
    *o++ = FEND;
    return static_cast<size_t>(o - out);
}

KissScan kiss_unescape_first(const uint8_t *stream, size_t length, uint8_t *first) {
    KissScan scan;
    size_t held = 0;
    bool escape = false;
    const uint8_t *p = stream;
    const uint8_t *const end = stream + length;
    while (p < end) {
        if (escape) {
            escape = false;
            const uint8_t b = *p++;
            if (b == TFEND || b == TFESC) {
                if (scan.frames == 0)
                    first[held] = b == TFEND ? FEND : FESC;
                ++held;
            }
            continue;
        }
        // Ordinary bytes up to the next special one.
        const uint8_t *const special = next_special(p, end);
        if (scan.frames == 0)
            std::memcpy(first + held, p, static_cast<size_t>(special - p));
        held += static_cast<size_t>(special - p);
        p = special;
        if (p == end)
            break;
        if (*p++ == FESC) {
            escape = true;
        } else {
            if (held != 0) {
                if (scan.frames == 0)
                    scan.first_length = held;
                ++scan.frames;
            }
            held = 0;
        }
    }
    return scan;
}

} // namespace kf::lab
