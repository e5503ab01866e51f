/*
 * Prepares and runs the inputs on which the modules are timed. default_module_cases lists the
 * cases; create builds deterministic frames, loads the module as a station and shapes the input,
 * using a second station to code it for receiving. run then makes one pass over that input and
 * keeps the output's pointer and length, which check reads after a pass of its own. The frame
 * helpers also serve the libfec and memcpy benchmarks, so all work on the same data.
 */
#include "module_workload.h"

#include "host/fecweave_depth.h"
#include "host/module_host.h"
#include "lab/channel/frames.h"
#include "lab/link/modules.h"

#include <random>
#include <utility>

namespace kf::bench {

std::vector<ModuleCase> default_module_cases() {
    std::vector<ModuleCase> cases;
    const auto add = [&](const std::string &module, int depth, Work work, int frames, int length) {
        static const char *const WORK_NAMES[] = {"tx", "rx_clean", "rx_noisy", "frames"};
        // Gives names such as "fecweave_d8/tx/16x1024", or "fecplain/tx/16x1024" when depth is -1.
        // They must be unique, as loaded workloads are keyed by them, and the summary rebuilds
        // them to find the medians.
        std::string name = module;
        if (depth >= 0)
            name += "_d" + std::to_string(depth);
        name += std::string("/") + WORK_NAMES[static_cast<int>(work)] + "/" +
                std::to_string(frames) + "x" + std::to_string(length);
        cases.push_back({name, module, depth, work, frames, length});
    };
    // Each size used for fecweave must also be listed for fecplain, which is its yardstick in the
    // summary. All the sizes come to 16 KiB per call.
    for (const Work w : {Work::Transmit, Work::ReceiveClean, Work::ReceiveNoisy}) {
        // Frames of 64 and 256 bytes (most packet traffic), 1 KiB and 4 KiB.
        add("fecplain", -1, w, 256, 64);
        add("fecplain", -1, w, 64, 256);
        add("fecplain", -1, w, 16, 1024);
        add("fecplain", -1, w, 4, 4096);
        for (const int depth : WEAVE_DEPTHS)
            for (const auto &[frames, length] : WEAVE_FRAME_SIZES)
                add("fecweave", depth, w, frames, length);
        add("fecweave-15-1", 8, w, 16, 1024);
        add("triprep", -1, w, 16, 1024);
    }
    add("flipcount", -1, Work::Frames, 16, 1024);
    return cases;
}

std::vector<Bytes> test_frames(int frames, int length) {
    // The seed depends only on the two sizes, so every caller asking for 16 frames of 1024 bytes
    // gets identical content.
    lab::Rng rng(static_cast<uint64_t>(length) * 7919u + static_cast<uint64_t>(frames));
    std::vector<Bytes> out(static_cast<size_t>(frames), Bytes(static_cast<size_t>(length)));
    for (auto &f : out)
        lab::make_frame(rng, f.data(), f.size());
    return out;
}

Bytes escape_frames(const std::vector<Bytes> &frames) {
    Bytes stream;
    for (const auto &f : frames) {
        const size_t at = stream.size();
        // Room for the worst case, every byte escaped to two plus both delimiters; the second
        // resize cuts the stream to what was written.
        stream.resize(at + 2 * f.size() + 2);
        stream.resize(at + lab::kiss_escape(f.data(), f.size(), stream.data() + at));
    }
    return stream;
}

std::vector<Bytes> unescape_frames(const uint8_t *stream, size_t length) {
    std::vector<Bytes> frames;
    Bytes frame;
    // The frame is copied, since kiss_unescape clears and reuses it after the callback. An
    // unfinished frame at the end is dropped.
    kiss_unescape(stream, length, frame, [&] { frames.push_back(frame); });
    return frames;
}

// Draws the distance to the next flipped bit instead of deciding bit by bit. At p = 0.001, 16
// frames of 1024 bytes (131072 bits) get about 131 flips.
void flip_bits(std::vector<Bytes> &frames, double p, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::geometric_distribution<uint64_t> gap(p);
    uint64_t bit = gap(rng);
    uint64_t base = 0;
    for (auto &f : frames) {
        const uint64_t bits = 8 * f.size();
        // bit counts across all frames. With 4-byte frames and a first gap of 37, the first frame
        // is untouched and the second, whose base is 32, has bit 5 of its byte 0 flipped. Adding 1
        // to each gap keeps a bit from being flipped twice.
        for (; bit < base + bits; bit += 1 + gap(rng))
            f[(bit - base) / 8] ^= static_cast<uint8_t>(1u << ((bit - base) % 8));
        base += bits;
    }
}

namespace {

// Returns null with error set if the module is unknown, does not load or lacks the depth field the
// case needs. A negative depth leaves that field alone.
std::unique_ptr<host::ModuleHost> start_station(const std::string &dist_dir, const ModuleCase &c,
                                                std::string &error) {
    const auto path = lab::module_path(dist_dir, c.module);
    if (!path) {
        error = c.module + ": not a module";
        return nullptr;
    }
    auto station = host::ModuleHost::load(*path, error);
    if (!station)
        return nullptr;
    station->init();
    if (c.depth >= 0 && !host::set_fecweave_depth(*station, c.depth)) {
        error = c.module + ": no depth field";
        return nullptr;
    }
    return station;
}

} // namespace

std::unique_ptr<ModuleWorkload> ModuleWorkload::create(const std::string &dist_dir,
                                                       const ModuleCase &c, std::string &error) {
    std::unique_ptr<ModuleWorkload> w(new ModuleWorkload());
    w->case_ = c;
    w->frames_ = test_frames(c.frames, c.length);
    w->station_ = start_station(dist_dir, c, error);
    if (!w->station_)
        return nullptr;
    if (c.work == Work::Frames) {
        // Every other frame damaged: half the frames are counted against the intact one.
        w->frame_inputs_ = w->frames_;
        std::vector<Bytes> damaged(w->frames_.begin(), w->frames_.end());
        // The flips run over the whole copy, but only the frames at odd indexes are taken from it.
        flip_bits(damaged, NOISY_BIT_ERROR_RATIO, 1);
        for (size_t i = 1; i < damaged.size(); i += 2)
            w->frame_inputs_[i] = damaged[i];
        return w;
    }
    const Bytes plain = escape_frames(w->frames_);
    if (c.work == Work::Transmit) {
        w->input_ = plain;
        return w;
    }
    // A separate station codes the input, so the one being timed starts without having sent
    // anything. It gets the same depth, which the receiver needs to undo the coding.
    w->sender_ = start_station(dist_dir, c, error);
    if (!w->sender_)
        return nullptr;
    int32_t coded_length = 0;
    const uint8_t *coded =
        w->sender_->tx(plain.data(), static_cast<int32_t>(plain.size()), coded_length);
    std::vector<Bytes> coded_frames = unescape_frames(coded, static_cast<size_t>(coded_length));
    // Damaging the frames between unescaping and escaping keeps the delimiters intact, so the
    // frame count that check() expects still holds under noise.
    if (c.work == Work::ReceiveNoisy)
        flip_bits(coded_frames, NOISY_BIT_ERROR_RATIO, 2);
    w->input_ = escape_frames(coded_frames);
    return w;
}

// Defined here because the header only declares ModuleHost, and unique_ptr needs the complete type
// to delete it.
ModuleWorkload::~ModuleWorkload() = default;

// For the frame hook there is no output: last_output_ stays null and the result is the number of
// frames handed over.
int32_t ModuleWorkload::run() {
    if (case_.work == Work::Frames) {
        for (const auto &f : frame_inputs_)
            station_->frame(f.data(), static_cast<int32_t>(f.size()));
        return static_cast<int32_t>(frame_inputs_.size());
    }
    const auto length = static_cast<int32_t>(input_.size());
    last_output_ = case_.work == Work::Transmit ? station_->tx(input_.data(), length, last_length_)
                                                : station_->rx(input_.data(), length, last_length_);
    return last_length_;
}

// Only a clean receive compares contents. Transmit and noisy receive compare the number of frames,
// as coded bytes differ from the originals and noise may leave errors behind.
std::string ModuleWorkload::check() {
    run();
    if (case_.work == Work::Frames)
        return "";
    if (last_output_ == nullptr || last_length_ <= 0)
        return case_.name + ": no output";
    const auto out = unescape_frames(last_output_, static_cast<size_t>(last_length_));
    if (out.size() != frames_.size())
        return case_.name + ": " + std::to_string(out.size()) + " frames out of " +
               std::to_string(frames_.size());
    if (case_.work == Work::ReceiveClean && out != frames_)
        return case_.name + ": the frames were not restored";
    return "";
}

} // namespace kf::bench
