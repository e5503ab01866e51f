/*
 * Reads received KISS frames from a file and turns them into a bit error sequence and loss counts
 * for the channel. read_capture drives the work: read_kiss_frames fills a FrameStore, then
 * analyse_capture compares it with the frames sent (compare_with_sent) or with the most frequent
 * received copy (most_frequent). The results gather in one Capture, from which loss_shares derives
 * shares with intervals; nrzi_line_errors needs an error sequence alone. An interrupt ends the
 * comparing loops early with partial results, so read_capture asks for it once more at the end and
 * refuses them.
 */
#include "lab/link/capture.h"

#include "host/kiss_codec.h"
#include "host_system.h"
#include "lab/channel/kiss_port.h"
#include "stream/fcs.h"
#include "stream/stream_state.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

namespace kf::lab {
namespace {

// The length test comes first, so fcs_check is not called for frames under three bytes; they count
// as bad.
bool fcs_good(std::span<const uint8_t> f) {
    return f.size() >= 3 && fcs_check(f.data(), static_cast<int32_t>(f.size())) == 1;
}

// The sizes go first: std::equal takes its length from `a` and would read past the end of a
// shorter `b`.
bool same(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// The bits in which a and b (of one length) differ, eight bytes at a time; once past `enough`,
// a count past it.
uint64_t hamming(std::span<const uint8_t> a, std::span<const uint8_t> b, uint64_t enough) {
    uint64_t d = 0;
    size_t i = 0;
    for (; i + 8 <= a.size() && d <= enough; i += 8) {
        // memcpy loads from any address, where a cast pointer could be misaligned. Byte order does
        // not matter, as both words are loaded alike and just the number of set bits counts.
        uint64_t x = 0, y = 0;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        d += static_cast<uint64_t>(std::popcount(x ^ y));
    }
    for (; i < a.size(); ++i)
        d += static_cast<uint64_t>(std::popcount(static_cast<unsigned>(a[i] ^ b[i])));
    return d;
}

// Both spans must have one length, since the size of `frame` alone is passed on.
void add_errors(Capture &capture, std::span<const uint8_t> frame, std::span<const uint8_t> sent) {
    ++capture.compared;
    capture.errors.append_difference(frame.data(), sent.data(), frame.size());
}

// New lengths go to the end, so the records keep the order in which lengths were first asked for.
// The reference holds until another length is added, as push_back may move the records.
LengthErrors &length_record(Capture &capture, size_t length) {
    for (auto &l : capture.by_length)
        if (l.length == length)
            return l;
    capture.by_length.push_back(LengthErrors{});
    capture.by_length.back().length = length;
    return capture.by_length.back();
}

// Every 4096 frames: whether an interrupt asks the comparing to stop.
bool stop_at(size_t frame) {
    // Asks at indices 4095, 8191 and so on; a store of fewer than 4096 frames runs through without
    // asking.
    return (frame & 4095) == 4095 && platform::interrupt_requested();
}

// Wilson interval of x out of n.
std::pair<double, double> wilson(double x, double n) {
    // Without trials nothing is known, hence the full range. Otherwise the interval keeps a width
    // even at the ends: 0 of 100 gives 0 to about 0.037. `x` must lie in 0 to `n`, or the square
    // root below could get a negative argument.
    if (n <= 0)
        return {0, 1};
    const double z = 1.959963984540054, ph = x / n;
    const double d = 1 + z * z / n, c = (ph + z * z / (2 * n)) / d;
    const double h = z / d * std::sqrt(ph * (1 - ph) / n + z * z / (4 * n * n));
    return {std::max(0.0, c - h), std::min(1.0, c + h)};
}

// The index of the frame seen most often among those `candidate` accepts, and its count; of
// two seen equally often, the one that reached that count first. Nothing when none is accepted.
template <typename Candidate>
std::optional<std::pair<size_t, uint64_t>> most_frequent(const FrameStore &frames,
                                                         Candidate candidate) {
    // Keys are sorted in place of frames, so equal frames come together without their bytes being
    // moved.
    std::vector<std::pair<uint64_t, size_t>> keys; // hash, index
    keys.reserve(frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        // Looks the same to the caller as finding no candidate; the interrupt has to be asked for
        // to tell them apart.
        if (stop_at(i))
            return std::nullopt;
        if (!candidate(frames[i]))
            continue;
        uint64_t hash = 0xCBF29CE484222325ULL; // FNV-1a
        for (uint8_t b : frames[i])
            hash = (hash ^ b) * 0x100000001B3ULL;
        keys.emplace_back(hash, i);
    }
    if (keys.empty())
        return std::nullopt;
    // Pairs sort by hash and then by index, so indices rise within a hash; the tie rule below
    // depends on it.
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
            // One pass counts the frames equal to the front one and leaves the others in `rest`
            // for the next pass, so different frames that share a hash are counted apart. At least
            // the front frame goes each time, which ends the loop.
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
            // `last` is where a kind reached its count. With A at 0 and 5 and B at 1 and 2, both
            // count two, and B wins because 2 comes before 5.
            if (count > best_count || (count == best_count && last < best_last)) {
                best = group.front();
                best_count = count;
                best_last = last;
            }
            group.swap(rest);
        }
        start = end;
    }
    return std::pair{best, best_count};
}

// Each received frame of a sent length matched with the nearest sent frame of that length
// among the next WINDOW after the last match, or, when none of those is near enough, the first
// near enough among the next FAR_WINDOW: where most frames are lost, the next one that arrives
// can lie far beyond the last match.
void compare_with_sent(const FrameStore &frames, const FrameStore &sent, Capture &capture) {
    // `sent` must not be empty, as its first frame is read here; analyse_capture refuses an empty
    // one beforehand.
    capture.sent = sent.size();
    capture.reference.assign(sent[0].begin(), sent[0].end());
    capture.reference_fcs_good = fcs_good(sent[0]);
    double line_bytes = 0;
    for (size_t i = 0; i < sent.size(); ++i)
        line_bytes += static_cast<double>(host::kiss_line_bytes(sent[i]));
    capture.sent_line_bytes = line_bytes / static_cast<double>(sent.size());
    capture.by_length.clear();
    // All sent lengths are entered before the matching, so a length of which nothing arrives still
    // has its record.
    for (size_t i = 0; i < sent.size(); ++i)
        ++length_record(capture, sent[i].size()).sent;
    capture.errors.reserve(frames.bytes() * 8);
    constexpr size_t WINDOW = 64, FAR_WINDOW = 4096;
    // The first sent frame still free to match. It moves forward only, so received frames are
    // taken to be in sending order and a sent frame is matched at most once.
    size_t next = 0;
    // 0 until a frame is compared, then the bits of the one length seen, then all ones once
    // lengths are mixed.
    uint64_t length_set = 0;
    for (size_t f = 0; f < frames.size() && !stop_at(f); ++f) {
        const std::span<const uint8_t> frame = frames[f];
        // A frame differing in more than a quarter of its bits matches nothing sent.
        const uint64_t match_limit = frame.size() * 8 / 4;
        size_t best = sent.size();
        uint64_t best_distance = ~uint64_t{0};
        for (size_t i = next; i < sent.size() && i < next + WINDOW; ++i)
            if (sent[i].size() == frame.size()) {
                const uint64_t d = hamming(frame, sent[i], best_distance);
                // Strictly less, so of equally near frames the earliest is taken, which leaves
                // more sent frames for later matches.
                if (d < best_distance) {
                    best_distance = d;
                    best = i;
                }
                if (d == 0)
                    break;
            }
        // A hit ends this search by bringing best_distance down to the limit. For a frame of 100
        // bytes the limit is 800 / 4 = 200 bits.
        for (size_t i = next + WINDOW;
             best_distance > match_limit && i < sent.size() && i < next + FAR_WINDOW; ++i)
            if (sent[i].size() == frame.size()) {
                const uint64_t d = hamming(frame, sent[i], match_limit);
                if (d <= match_limit) {
                    best_distance = d;
                    best = i;
                }
            }
        // Frames of a sent length that resemble none of the sent frames tried are counted here
        // too, not just those of a foreign length. `next` stays, so such a frame uses up no sent
        // one.
        if (best == sent.size() || best_distance > match_limit) {
            ++capture.other_length;
            continue;
        }
        add_errors(capture, frame, sent[best]);
        // The matched sent frame has this length, so its record exists already.
        LengthErrors &by_length = length_record(capture, frame.size());
        ++by_length.kept;
        by_length.errors.append_difference(frame.data(), sent[best].data(), frame.size());
        if (best_distance == 0) {
            ++capture.reference_count;
            ++by_length.intact;
        }
        if (length_set == 0)
            length_set = frame.size() * 8;
        else if (length_set != frame.size() * 8)
            length_set = ~uint64_t{0};
        next = best + 1;
    }
    capture.compared_bits_per_frame = length_set == ~uint64_t{0} ? 0 : length_set;
    const uint64_t arrived = capture.compared + capture.other_length;
    // The values are unsigned, so the test keeps the difference from wrapping when more arrived
    // than were sent. 100 sent, 90 compared and 4 others leave 6 missing.
    capture.missing = capture.sent > arrived ? capture.sent - arrived : 0;
}

// The 28 in the text repeats FrameStore::FRAME_COST and has to change with it.
std::string limit_message(const std::string &path, uint64_t max_bytes) {
    return path + ": more than " + std::to_string(max_bytes) +
           " bytes of frames (28 more for each), the limit of a capture; --max-capture BYTES "
           "raises it";
}

} // namespace

void FrameStore::add(const uint8_t *frame, size_t length) {
    // A frame is not split over blocks, since operator[] returns one contiguous span. With
    // 1,048,000 bytes in the block, a frame of 1000 would pass 1,048,576 and starts a new one. The
    // reserve means that appending does not reallocate a block.
    if (blocks_.empty() || blocks_.back().size() + length > BLOCK) {
        blocks_.emplace_back();
        blocks_.back().reserve(std::max(BLOCK, length));
    }
    auto &block = blocks_.back();
    // Noted before the bytes are appended, while the block's size is still the frame's offset.
    refs_.push_back({static_cast<uint32_t>(blocks_.size() - 1), static_cast<uint32_t>(block.size()),
                     static_cast<uint32_t>(length)});
    block.insert(block.end(), frame, frame + length);
    bytes_ += length;
}

bool read_kiss_frames(const std::string &path, FrameStore &frames, std::string &error,
                      uint64_t max_bytes, int kiss_port, bool *interrupted, uint64_t *overlong) {
    frames = FrameStore{};
    std::FILE *in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    KissReader reader;
    std::vector<uint8_t> chunk(1 << 16);
    bool full = false;
    size_t n = 0;
    // Cleared so that a value left by an earlier call is not given as the reason of a read error.
    errno = 0;
    try {
        while (!full && !platform::interrupt_requested() &&
               (n = std::fread(chunk.data(), 1, chunk.size(), in)) > 0)
            reader.feed(chunk.data(), n, [&](const uint8_t *frame, size_t length) {
                // The rest of the chunk can still bring frames after the limit is hit; a short one
                // might fit and leave a gap in the sequence, so they are ignored.
                if (full)
                    return;
                if (kiss_port >= 0) {
                    // The port stands in the high four bits and command 0, data, in the low ones:
                    // port 2 gives 0x20. Frames with another command byte, or with nothing after
                    // it, are passed over.
                    if (length < 2 || frame[0] != static_cast<uint8_t>(kiss_port << 4))
                        return;
                    ++frame; // the command byte
                    --length;
                }
                if (frames.cost() + length + FrameStore::FRAME_COST > max_bytes)
                    full = true;
                else
                    frames.add(frame, length);
            });
    } catch (const std::bad_alloc &) {
        std::fclose(in);
        // The message needs the byte count, so it is built before the store is emptied.
        error = path + ": out of memory holding " + std::to_string(frames.bytes()) +
                " bytes of frames; --max-capture BYTES sets a lower limit, a smaller capture "
                "needs less";
        frames = FrameStore{};
        return false;
    }
    if (overlong != nullptr)
        *overlong = reader.overlong();
    // Saved before fclose, which may change errno.
    const int reason = errno;
    const bool failed = !full && std::ferror(in) != 0;
    std::fclose(in);
    // An interrupt is reported ahead of the limit or a read error. In these three cases the frames
    // read so far stay in `frames`.
    if (platform::interrupt_requested()) {
        if (interrupted != nullptr)
            *interrupted = true;
        error = "interrupted while reading " + path + " (" + std::to_string(frames.size()) +
                " frames read)";
        return false;
    }
    if (full) {
        error = limit_message(path, max_bytes);
        return false;
    }
    if (failed) {
        error = "cannot read " + path +
                (reason != 0 ? ": " + std::string(std::strerror(reason)) : std::string());
        return false;
    }
    return true;
}

bool read_capture(const std::string &path, int kiss_port, Capture &capture, std::string &error,
                  uint64_t max_bytes, const FrameStore *sent) {
    // has_fcs is set between this reset and analyse_capture, which reads it to choose the
    // candidates.
    capture = Capture{};
    if (kiss_port >= 0)
        capture.has_fcs = false;
    FrameStore frames;
    if (!read_kiss_frames(path, frames, error, max_bytes, kiss_port, &capture.interrupted,
                          &capture.overlong))
        return false;
    capture.frame_count = frames.size();
    // With sent frames an empty capture is a result, not an error: all of them are missing.
    if (frames.empty() && sent == nullptr) {
        error = path + " holds no frame" +
                (kiss_port >= 0 ? " of KISS port " + std::to_string(kiss_port) : std::string()) +
                (capture.overlong > 0
                     ? " (" + std::to_string(capture.overlong) + " longer than 65536 bytes dropped)"
                     : std::string());
        return false;
    }
    try {
        // Cut short by an interrupt, the comparing leaves a part of the capture: refused below.
        const bool analysed = analyse_capture(frames, capture, sent, error);
        // After an interrupt most_frequent may return nothing, and the reason then given, about
        // the FCS, would mislead; it is passed over and the interrupt reported below.
        if (!analysed && !platform::interrupt_requested()) {
            error = path + ": " + error;
            return false;
        }
    } catch (const std::bad_alloc &) {
        error = path + ": out of memory holding " + std::to_string(frames.bytes()) +
                " bytes of frames and their error sequence; --max-capture BYTES sets a lower "
                "limit, a smaller capture needs less";
        capture = Capture{};
        return false;
    }
    if (platform::interrupt_requested()) {
        capture.interrupted = true;
        error = "interrupted while reading " + path;
        return false;
    }
    return true;
}

bool analyse_capture(const FrameStore &frames, Capture &capture, const FrameStore *sent,
                     std::string &error) {
    capture.errors = ErrorBits{};
    capture.compared = capture.other_length = capture.error_count = 0;
    capture.compared_bits_per_frame = 0;
    capture.have_sent = sent != nullptr;
    if (sent != nullptr) {
        if (sent->empty()) {
            error = "the file of sent frames holds no frame";
            return false;
        }
        compare_with_sent(frames, *sent, capture);
        capture.error_count = capture.errors.count();
        return true;
    }
    // Only a copy whose FCS holds can be the frame sent (any copy on a KISS port without FCS).
    const bool has_fcs = capture.has_fcs;
    const auto found =
        most_frequent(frames, [&](std::span<const uint8_t> f) { return !has_fcs || fcs_good(f); });
    if (!found) {
        error = "no received copy has a good FCS to take as the frame sent; give the file of "
                "the frames sent (--sent)";
        return false;
    }
    const auto [best, count] = *found;
    capture.reference.assign(frames[best].begin(), frames[best].end());
    capture.reference_count = count;
    // With an FCS, just copies that passed it were candidates, so no second check is needed.
    capture.reference_fcs_good = capture.has_fcs;
    const auto &ref = capture.reference;
    // Counted in a pass of its own, so that the error sequence can be reserved at its full size
    // before it is filled.
    for (size_t i = 0; i < frames.size(); ++i)
        (frames[i].size() == ref.size() ? capture.compared : capture.other_length) += 1;
    capture.errors.reserve(capture.compared * ref.size() * 8);
    for (size_t i = 0; i < frames.size() && !stop_at(i); ++i)
        if (frames[i].size() == ref.size())
            capture.errors.append_difference(frames[i].data(), ref.data(), ref.size());
    capture.error_count = capture.errors.count();
    capture.compared_bits_per_frame = ref.size() * 8;
    return true;
}

LossShares loss_shares(const Capture &capture) {
    LossShares s;
    if (!capture.have_sent || capture.sent == 0)
        return s;
    const double n = static_cast<double>(capture.sent);
    // Capped at the number sent, which keeps the shares at 1 or less, as wilson requires.
    const double kept = static_cast<double>(std::min(capture.compared, capture.sent));
    const double other = static_cast<double>(std::min(capture.other_length, capture.sent));
    s.kept = kept / n;
    s.other = other / n;
    s.missing = static_cast<double>(capture.missing) / n;
    s.kept_ci = wilson(kept, n);
    s.other_ci = wilson(other, n);
    s.missing_ci = wilson(static_cast<double>(capture.missing), n);
    // With 0.9 kept at 100 bytes a frame this gives 1 - 0.9^0.01, about 0.00105 per byte. The
    // floor of 1e-12 keeps the result below 1 when no frame was kept.
    if (capture.sent_line_bytes > 0)
        s.loss_per_byte = 1 - std::pow(std::max(s.kept, 1e-12), 1 / capture.sent_line_bytes);
    return s;
}

// With frames of 8 bits, data errors at 2 and 5 make line bits 2, 3 and 4 wrong; a single error at
// 6 makes 6 and 7 wrong, and bit 8 starts afresh. With `frame_bits` 0 the level runs on through
// the whole sequence.
ErrorBits nrzi_line_errors(const ErrorBits &data_errors, uint64_t frame_bits) {
    ErrorBits line;
    line.reserve(data_errors.size());
    uint64_t pos = 0;   // bits of the line made
    bool level = false; // the running XOR from the start of the frame
    // The line up to `target`: the level runs on, back to none at the first frame's end.
    const auto fill_to = [&](uint64_t target) {
        if (level && frame_bits > 0) {
            // The end of the frame that holds `pos`. One reset is enough however far `target`
            // lies, as the level stays off from there on.
            const uint64_t end = (pos / frame_bits + 1) * frame_bits;
            if (end <= target) {
                line.append_run(true, end - pos);
                pos = end;
                level = false;
            }
        }
        line.append_run(level, target - pos);
        pos = target;
    };
    // Errors must come in rising order, since the line is only appended to. Filling up to `i`
    // before the flip gives bit `i` itself the new level.
    data_errors.for_each_error([&](uint64_t i) {
        fill_to(i);
        level = !level;
        return true;
    });
    // Covers the bits after the last error, so the line ends up as long as the data.
    fill_to(data_errors.size());
    return line;
}

} // namespace kf::lab
