#include "lab/link/capture.h"

#include "lab/channel/kiss_port.h"
#include "stream/fcs.h"
#include "stream/stream_state.h"

#include <cstdint>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace kf::lab {

namespace {

bool fcs_good(const std::vector<uint8_t> &f) {
    return f.size() >= 3 && fcs_check(f.data(), static_cast<int32_t>(f.size())) == 1;
}

size_t escaped_bytes(const std::vector<uint8_t> &f) {
    size_t n = 1; // the closing FEND
    for (uint8_t b : f)
        n += b == FEND || b == FESC ? 2 : 1;
    return n;
}

uint64_t hamming(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    uint64_t d = 0;
    for (size_t i = 0; i < a.size(); ++i)
        d += static_cast<uint64_t>(std::popcount(static_cast<unsigned>(a[i] ^ b[i])));
    return d;
}

void add_errors(Capture &capture, const std::vector<uint8_t> &frame,
                const std::vector<uint8_t> &sent) {
    ++capture.compared;
    for (size_t i = 0; i < frame.size(); ++i) {
        const unsigned diff = frame[i] ^ sent[i];
        for (int b = 0; b < 8; ++b) {
            const uint8_t e = (diff >> b) & 1;
            capture.errors.push_back(e);
            capture.error_count += e;
        }
    }
}

// Wilson interval of x out of n.
std::pair<double, double> wilson(double x, double n) {
    if (n <= 0)
        return {0, 1};
    const double z = 1.959963984540054, ph = x / n;
    const double d = 1 + z * z / n, c = (ph + z * z / (2 * n)) / d;
    const double h = z / d * std::sqrt(ph * (1 - ph) / n + z * z / (4 * n * n));
    return {std::max(0.0, c - h), std::min(1.0, c + h)};
}

} // namespace

bool read_kiss_frames(const std::string &path, std::vector<std::vector<uint8_t>> &frames,
                      std::string &error) {
    frames.clear();
    std::FILE *in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    KissReader reader;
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
    return true;
}

bool read_capture(const std::string &path, int kiss_port, Capture &capture, std::string &error,
                  const std::vector<std::vector<uint8_t>> *sent) {
    capture = Capture{};
    std::vector<std::vector<uint8_t>> frames;
    if (!read_kiss_frames(path, frames, error))
        return false;
    if (kiss_port < 0) {
        capture.frames = std::move(frames);
    } else {
        capture.has_fcs = false;
        for (const auto &frame : frames)
            if (frame.size() >= 2 && frame[0] == static_cast<uint8_t>(kiss_port << 4))
                capture.frames.emplace_back(frame.begin() + 1, frame.end());
    }
    if (capture.frames.empty() && sent == nullptr) {
        error = path + " holds no frame" +
                (kiss_port >= 0 ? " of KISS port " + std::to_string(kiss_port) : std::string());
        return false;
    }
    if (!analyse_capture(capture, sent, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool analyse_capture(Capture &capture, const std::vector<std::vector<uint8_t>> *sent,
                     std::string &error) {
    capture.errors.clear();
    capture.compared = capture.other_length = capture.error_count = 0;
    capture.compared_bits_per_frame = 0;
    capture.have_sent = sent != nullptr;
    if (sent != nullptr) {
        if (sent->empty()) {
            error = "the file of sent frames holds no frame";
            return false;
        }
        capture.sent = sent->size();
        capture.reference = sent->front();
        capture.reference_fcs_good = fcs_good(capture.reference);
        double line_bytes = 0;
        for (const auto &f : *sent)
            line_bytes += static_cast<double>(escaped_bytes(f));
        capture.sent_line_bytes = line_bytes / static_cast<double>(sent->size());
        // Each received frame of a sent length is matched with the nearest sent frame of that
        // length among the next WINDOW after the last match.
        constexpr size_t WINDOW = 64;
        size_t next = 0;
        uint64_t length_set = 0;
        for (const auto &frame : capture.frames) {
            size_t best = sent->size();
            uint64_t best_distance = ~uint64_t{0};
            for (size_t i = next; i < sent->size() && i < next + WINDOW; ++i)
                if ((*sent)[i].size() == frame.size()) {
                    const uint64_t d = hamming(frame, (*sent)[i]);
                    if (d < best_distance) {
                        best_distance = d;
                        best = i;
                    }
                    if (d == 0)
                        break;
                }
            // A frame differing in more than a quarter of its bits matches nothing sent.
            if (best == sent->size() || best_distance * 4 > frame.size() * 8) {
                ++capture.other_length;
                continue;
            }
            add_errors(capture, frame, (*sent)[best]);
            if (best_distance == 0)
                ++capture.reference_count;
            if (length_set == 0)
                length_set = frame.size() * 8;
            else if (length_set != frame.size() * 8)
                length_set = ~uint64_t{0};
            next = best + 1;
        }
        capture.compared_bits_per_frame = length_set == ~uint64_t{0} ? 0 : length_set;
        const uint64_t arrived = capture.compared + capture.other_length;
        capture.missing = capture.sent > arrived ? capture.sent - arrived : 0;
        return true;
    }

    // Frames counted by a hash of their bytes; frames of one hash told apart by their bytes.
    // Only a copy whose FCS holds can be the frame sent (any copy on a KISS port without FCS).
    struct Seen {
        size_t index; // of the first frame with these bytes
        uint64_t count;
    };
    std::unordered_map<uint64_t, std::vector<Seen>> seen;
    size_t best = capture.frames.size();
    capture.reference_count = 0;
    for (size_t i = 0; i < capture.frames.size(); ++i) {
        const auto &frame = capture.frames[i];
        if (capture.has_fcs && !fcs_good(frame))
            continue;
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
    if (best == capture.frames.size()) {
        error = "no received copy has a good FCS to take as the frame sent; give the file of "
                "the frames sent (--sent)";
        return false;
    }
    capture.reference = capture.frames[best];
    capture.reference_fcs_good = capture.has_fcs;
    const auto &ref = capture.reference;
    for (const auto &frame : capture.frames) {
        if (frame.size() != ref.size()) {
            ++capture.other_length;
            continue;
        }
        add_errors(capture, frame, ref);
    }
    capture.compared_bits_per_frame = ref.size() * 8;
    return true;
}

LossShares loss_shares(const Capture &capture) {
    LossShares s;
    if (!capture.have_sent || capture.sent == 0)
        return s;
    const double n = static_cast<double>(capture.sent);
    const double kept = static_cast<double>(std::min(capture.compared, capture.sent));
    const double other = static_cast<double>(std::min(capture.other_length, capture.sent));
    s.kept = kept / n;
    s.other = other / n;
    s.missing = static_cast<double>(capture.missing) / n;
    s.kept_ci = wilson(kept, n);
    s.other_ci = wilson(other, n);
    s.missing_ci = wilson(static_cast<double>(capture.missing), n);
    if (capture.sent_line_bytes > 0)
        s.loss_per_byte = 1 - std::pow(std::max(s.kept, 1e-12), 1 / capture.sent_line_bytes);
    return s;
}

std::vector<uint8_t> nrzi_line_errors(const std::vector<uint8_t> &data_errors,
                                      uint64_t frame_bits) {
    std::vector<uint8_t> line(data_errors.size());
    uint8_t level = 0;
    for (size_t i = 0; i < data_errors.size(); ++i) {
        if (frame_bits > 0 && i % frame_bits == 0)
            level = 0;
        level ^= data_errors[i];
        line[i] = level;
    }
    return line;
}

} // namespace kf::lab
