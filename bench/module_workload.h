#pragma once
// Workloads of the plug-in modules driven through their exports: chunks of many frames handed to
// a stream hook (or frames to the frame hook) in one call, as a host hands them over.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kf::host {
class ModuleHost;
}

namespace kf::bench {

using Bytes = std::vector<uint8_t>;

enum class Work { Transmit, ReceiveClean, ReceiveNoisy, Frames };

inline constexpr double NOISY_BIT_ERROR_RATIO = 1e-3;

struct ModuleCase {
    std::string name;   // "fecplain/rx_clean/16x1024"
    std::string module; // "fecplain", "fecweave", "fecweave-15-1", "triprep", "flipcount"
    int depth;          // typed into the depth field; -1: the module has none
    Work work;
    int frames;
    int length; // bytes per frame before coding
};

// The depths of fecweave's cases: the identity (0, 1), the small even and odd ones with their
// own forms, and the powers of two and the odd depths around them.
inline constexpr int WEAVE_DEPTHS[] = {0, 1, 2, 3, 5, 7, 8, 15, 16, 32, 63, 64};
// Frames per call and bytes per frame of the cases at every depth: 64 and 256 bytes (most
// packet traffic) and 1 KiB, 16 KiB per call.
struct FrameSize {
    int frames;
    int length;
};
inline constexpr FrameSize WEAVE_FRAME_SIZES[] = {{256, 64}, {64, 256}, {16, 1024}};

// The cases of a default run: fecplain on 64 B to 4 KiB frames, fecweave (15/2) at every depth
// of WEAVE_DEPTHS on each of WEAVE_FRAME_SIZES, the other modules on 1 KiB frames.
std::vector<ModuleCase> default_module_cases();

// n frames of `length` random bytes, each ending in its check sequence; seeded by the index.
std::vector<Bytes> test_frames(int frames, int length);
// FEND, the escaped frame, FEND, for every frame.
Bytes escape_frames(const std::vector<Bytes> &frames);
// Unescapes a stream a byte at a time into frame, handing each completed non-empty frame to
// on_frame(); frame is left holding an unfinished one.
template <class OnFrame>
void kiss_unescape(const uint8_t *stream, size_t length, Bytes &frame, OnFrame on_frame) {
    constexpr uint8_t FEND = 0xC0, FESC = 0xDB, TFEND = 0xDC, TFESC = 0xDD;
    bool escape = false;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t b = stream[i];
        if (b == FEND) {
            if (!frame.empty())
                on_frame();
            frame.clear();
            escape = false;
        } else if (escape) {
            frame.push_back(b == TFEND ? FEND : b == TFESC ? FESC : b);
            escape = false;
        } else if (b == FESC) {
            escape = true;
        } else {
            frame.push_back(b);
        }
    }
}

// The non-empty frames of an escaped stream, unescaped.
std::vector<Bytes> unescape_frames(const uint8_t *stream, size_t length);
// Every bit of every frame flipped with probability p (fixed seed).
void flip_bits(std::vector<Bytes> &frames, double p, uint64_t seed);

// One module loaded as a station, with the input of its case ready: check() once, then run()
// any number of times.
class ModuleWorkload {
public:
    // Null and an explanation when the module cannot be loaded or prepared.
    static std::unique_ptr<ModuleWorkload> create(const std::string &dist_dir, const ModuleCase &c,
                                                  std::string &error);
    ~ModuleWorkload();
    ModuleWorkload(const ModuleWorkload &) = delete;
    ModuleWorkload &operator=(const ModuleWorkload &) = delete;

    // One call of the hook on the whole input; returns the output length (the frame hook: the
    // number of frames handed over).
    int32_t run();
    // The output of one call holds the frames it should: the coded frames on transmit, the
    // original frames on a clean receive, as many frames on a noisy one. Empty when right.
    std::string check();

    const ModuleCase &info() const { return case_; }
    size_t input_bytes() const { return input_.size(); }

private:
    ModuleWorkload() = default;
    ModuleCase case_;
    std::unique_ptr<host::ModuleHost> station_;
    std::unique_ptr<host::ModuleHost> sender_; // codes the receive cases' input
    std::vector<Bytes> frames_;
    std::vector<Bytes> frame_inputs_; // the frame hook's frames
    Bytes input_;
    const uint8_t *last_output_ = nullptr;
    int32_t last_length_ = 0;
};

} // namespace kf::bench
