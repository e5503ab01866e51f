/*
 * Turns a file of KISS frames into a bit-by-bit error record. read_capture unpacks the file,
 * selects the frames that count and hands them to analyse_capture. That takes the most frequent
 * frame as the one sent and marks each bit in which a frame of equal length differs from it. The
 * sent frame need not be known, but the capture must repeat it often enough for the intact copy to
 * be the most common.
 */
#include "capture.h"

#include "frames.h"
#include "kiss_port.h"

#include <cstdint>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

namespace kf::lab {

bool read_capture(const std::string &path, int kiss_port, Capture &capture, std::string &error) {
    capture = Capture{};
    std::FILE *in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    KissReader reader;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> chunk(1 << 16);
    size_t n = 0;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), in)) > 0)
        reader.feed(chunk.data(), n, frames);
    // The stream's error flag has to be read before fclose, which ends the life of the stream.
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) {
        error = "cannot read " + path;
        return false;
    }
    if (kiss_port < 0) {
        capture.frames = std::move(frames);
    } else {
        capture.has_fcs = false;
        // The type byte has the port in its high four bits and command 0, data, in the low four:
        // port 2 is 0x20. Other ports and commands are skipped, and the type byte is dropped from
        // the frames kept.
        for (const auto &frame : frames)
            if (frame.size() >= 2 && frame[0] == static_cast<uint8_t>(kiss_port << 4))
                capture.frames.emplace_back(frame.begin() + 1, frame.end());
    }
    if (capture.frames.empty()) {
        error = path + " holds no frame" +
                (kiss_port >= 0 ? " of KISS port " + std::to_string(kiss_port) : std::string());
        return false;
    }
    analyse_capture(capture);
    return true;
}

void analyse_capture(Capture &capture) {
    std::map<std::vector<uint8_t>, uint64_t> seen;
    for (const auto &frame : capture.frames)
        ++seen[frame];
    capture.reference_count = 0;
    // With a strict comparison, a tie goes to the frame that comes first in the map's byte order,
    // whatever the order of arrival.
    for (const auto &[frame, count] : seen)
        if (count > capture.reference_count) {
            capture.reference = frame;
            capture.reference_count = count;
        }
    const auto &ref = capture.reference;
    capture.reference_fcs_good =
        capture.has_fcs && ref.size() >= 3 &&
        crc16_x25(ref.data(), ref.size() - 2) == (ref[ref.size() - 2] | ref[ref.size() - 1] << 8);
    capture.errors.clear();
    capture.compared = capture.other_length = capture.error_count = 0;
    for (const auto &frame : capture.frames) {
        // Bits cannot be paired up across different lengths, so such a frame is only counted and
        // adds nothing to errors.
        if (frame.size() != ref.size()) {
            ++capture.other_length;
            continue;
        }
        ++capture.compared;
        for (size_t i = 0; i < frame.size(); ++i) {
            // Bits go in least significant first, without a mark between frames: a difference of
            // 0x05 appends 1, 0, 1, 0, 0, 0, 0, 0.
            const unsigned diff = frame[i] ^ ref[i];
            for (int b = 0; b < 8; ++b) {
                const uint8_t e = (diff >> b) & 1;
                capture.errors.push_back(e);
                capture.error_count += e;
            }
        }
    }
}

} // namespace kf::lab
