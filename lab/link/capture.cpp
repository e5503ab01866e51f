#include "lab/link/capture.h"

#include "host_system.h"
#include "lab/channel/kiss_port.h"
#include "stream/fcs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <utility>

namespace kf::lab {
namespace {

// The frames of a capture in blocks of 1 MiB: no allocation larger than a block, so that a
// 32-bit address space holds as much as its free memory allows.
class FrameStore {
public:
    void add(const uint8_t *frame, size_t length) {
        if (blocks_.empty() || blocks_.back().size() + length > BLOCK) {
            blocks_.emplace_back();
            blocks_.back().reserve(std::max(BLOCK, length));
        }
        auto &block = blocks_.back();
        refs_.push_back({static_cast<uint32_t>(blocks_.size() - 1),
                         static_cast<uint32_t>(block.size()), static_cast<uint32_t>(length)});
        block.insert(block.end(), frame, frame + length);
        bytes_ += length;
    }
    size_t size() const { return refs_.size(); }
    uint64_t bytes() const { return bytes_; }
    std::span<const uint8_t> operator[](size_t i) const {
        const Ref &r = refs_[i];
        return {blocks_[r.block].data() + r.offset, r.length};
    }

private:
    static constexpr size_t BLOCK = size_t{1} << 20;
    struct Ref {
        uint32_t block, offset, length;
    };
    std::vector<std::vector<uint8_t>> blocks_;
    std::vector<Ref> refs_;
    uint64_t bytes_ = 0;
};

// Memory a frame takes beside its bytes: its place in the store and its key when sorted.
constexpr uint64_t FRAME_COST = 28;

bool same(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// The index of the frame seen most often and its count; of two seen equally often, the one
// that reached that count first.
std::pair<size_t, uint64_t> most_frequent(const FrameStore &frames) {
    std::vector<std::pair<uint64_t, size_t>> keys(frames.size()); // hash, index
    for (size_t i = 0; i < frames.size(); ++i) {
        uint64_t hash = 0xCBF29CE484222325ULL; // FNV-1a
        for (uint8_t b : frames[i])
            hash = (hash ^ b) * 0x100000001B3ULL;
        keys[i] = {hash, i};
    }
    std::sort(keys.begin(), keys.end());
    size_t best = 0, best_last = 0;
    uint64_t best_count = 0;
    std::vector<size_t> group, rest;
    for (size_t start = 0; start < keys.size();) {
        size_t end = start;
        group.clear();
        while (end < keys.size() && keys[end].first == keys[start].first)
            group.push_back(keys[end++].second);
        // Frames of one hash told apart by their bytes; each kind's members in file order.
        while (!group.empty()) {
            rest.clear();
            uint64_t count = 0;
            size_t last = group.front();
            for (size_t i : group) {
                if (same(frames[i], frames[group.front()])) {
                    ++count;
                    last = i;
                } else {
                    rest.push_back(i);
                }
            }
            if (count > best_count || (count == best_count && last < best_last)) {
                best = group.front();
                best_count = count;
                best_last = last;
            }
            group.swap(rest);
        }
        start = end;
    }
    return {best, best_count};
}

void analyse(const FrameStore &frames, Capture &capture) {
    const auto [best, count] = most_frequent(frames);
    capture.reference.assign(frames[best].begin(), frames[best].end());
    capture.reference_count = count;
    const auto &ref = capture.reference;
    capture.reference_fcs_good = capture.has_fcs && ref.size() >= 3 &&
                                 fcs_check(ref.data(), static_cast<int32_t>(ref.size())) == 1;
    for (size_t i = 0; i < frames.size(); ++i)
        (frames[i].size() == ref.size() ? capture.compared : capture.other_length) += 1;
    capture.errors.reserve(capture.compared * ref.size() * 8);
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].size() == ref.size())
            capture.errors.append_difference(frames[i].data(), ref.data(), ref.size());
    capture.error_count = capture.errors.count();
}

} // namespace

bool read_capture(const std::string &path, int kiss_port, Capture &capture, std::string &error,
                  uint64_t max_bytes) {
    capture = Capture{};
    if (kiss_port >= 0)
        capture.has_fcs = false;
    std::FILE *in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    FrameStore frames;
    try {
        KissReader reader;
        std::vector<uint8_t> chunk(1 << 16);
        bool full = false;
        size_t n = 0;
        errno = 0;
        while (!full && !platform::interrupt_requested() &&
               (n = std::fread(chunk.data(), 1, chunk.size(), in)) > 0)
            reader.feed(chunk.data(), n, [&](const uint8_t *frame, size_t length) {
                if (full)
                    return;
                if (kiss_port >= 0) {
                    if (length < 2 || frame[0] != static_cast<uint8_t>(kiss_port << 4))
                        return;
                    ++frame; // the command byte
                    --length;
                }
                if (frames.bytes() + length + (frames.size() + 1) * FRAME_COST > max_bytes)
                    full = true;
                else
                    frames.add(frame, length);
            });
        capture.overlong = reader.overlong();
        const int reason = errno;
        const bool failed = !full && std::ferror(in) != 0;
        std::fclose(in);
        in = nullptr;
        if (platform::interrupt_requested()) {
            capture.interrupted = true;
            error = "interrupted while reading " + path + " (" + std::to_string(frames.size()) +
                    " frames read)";
            return false;
        }
        if (full) {
            error = path + ": more than " + std::to_string(max_bytes) +
                    " bytes of frames (28 more for each), the limit of a capture; --max-capture "
                    "BYTES raises it";
            return false;
        }
        if (failed) {
            error = "cannot read " + path +
                    (reason != 0 ? ": " + std::string(std::strerror(reason)) : std::string());
            return false;
        }
        capture.frame_count = frames.size();
        if (frames.size() == 0) {
            error =
                path + " holds no frame" +
                (kiss_port >= 0 ? " of KISS port " + std::to_string(kiss_port) : std::string()) +
                (capture.overlong > 0
                     ? " (" + std::to_string(capture.overlong) + " longer than 65536 bytes dropped)"
                     : std::string());
            return false;
        }
        analyse(frames, capture);
        if (platform::interrupt_requested()) {
            capture.interrupted = true;
            error = "interrupted while reading " + path;
            return false;
        }
    } catch (const std::bad_alloc &) {
        if (in != nullptr)
            std::fclose(in);
        error = path + ": out of memory holding " + std::to_string(frames.bytes()) +
                " bytes of frames and their error sequence; --max-capture BYTES sets a lower "
                "limit, a smaller capture needs less";
        capture = Capture{};
        return false;
    }
    return true;
}

} // namespace kf::lab
