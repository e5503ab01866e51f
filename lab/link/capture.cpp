#include "lab/link/capture.h"

#include "lab/channel/kiss_port.h"
#include "stream/fcs.h"

#include <cstdint>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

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
    // Frames counted by a hash of their bytes; frames of one hash told apart by their bytes.
    struct Seen {
        size_t index; // of the first frame with these bytes
        uint64_t count;
    };
    std::unordered_map<uint64_t, std::vector<Seen>> seen;
    size_t best = 0;
    capture.reference_count = 0;
    for (size_t i = 0; i < capture.frames.size(); ++i) {
        const auto &frame = capture.frames[i];
        uint64_t hash = 0xCBF29CE484222325ULL; // FNV-1a
        for (uint8_t b : frame)
            hash = (hash ^ b) * 0x100000001B3ULL;
        auto &bucket = seen[hash];
        auto it = std::find_if(bucket.begin(), bucket.end(),
                               [&](const Seen &s) { return capture.frames[s.index] == frame; });
        if (it == bucket.end())
            it = bucket.insert(bucket.end(), Seen{i, 0});
        if (++it->count > capture.reference_count) {
            capture.reference_count = it->count;
            best = it->index;
        }
    }
    capture.reference = capture.frames[best];
    const auto &ref = capture.reference;
    capture.reference_fcs_good = capture.has_fcs && ref.size() >= 3 &&
                                 fcs_check(ref.data(), static_cast<int32_t>(ref.size())) == 1;
    capture.errors.clear();
    capture.compared = capture.other_length = capture.error_count = 0;
    for (const auto &frame : capture.frames) {
        if (frame.size() != ref.size()) {
            ++capture.other_length;
            continue;
        }
        ++capture.compared;
        for (size_t i = 0; i < frame.size(); ++i) {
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
