#pragma once
// The escaped output of one hook call. A fixed buffer of the normal size serves every call that
// fits it; a call that needs more moves to a buffer from the heap, which later calls go on using
// while they need it and the first call that fits the fixed buffer again gives back. Growing
// never throws: when the memory cannot be had, the frame that asked for it and the call's later
// frames are dropped, and no further allocation is tried until the next call.
#include <array>
#include <cstddef>
#include <cstdint>

namespace kf {

// The normal output size with room for the block stores' slack beyond the last counted byte.
inline constexpr size_t OUTPUT_FIXED_SIZE = 8192 + 64;

struct OutputBuffer {
    uint8_t *grown = nullptr; // the heap buffer in use, or null while `fixed` serves
    size_t capacity = OUTPUT_FIXED_SIZE;
    size_t pos = 0;            // bytes written in the current call
    bool beyond_fixed = false; // the current call asked for more room than `fixed` has
    bool exhausted = false;    // growing failed in the current call
    // After the fields, so that a buffer placed right after page-sized storage does not start
    // a whole number of pages after it (see StreamState).
    alignas(64) std::array<uint8_t, OUTPUT_FIXED_SIZE> fixed{};

    constexpr OutputBuffer() = default;
    OutputBuffer(const OutputBuffer &) = delete;
    OutputBuffer &operator=(const OutputBuffer &) = delete;
    ~OutputBuffer();
};

inline uint8_t *output_data(OutputBuffer &out) {
    return out.grown != nullptr ? out.grown : out.fixed.data();
}

// Starts a call's output at position 0.
inline void output_begin_call(OutputBuffer &out) {
    out.pos = 0;
    out.beyond_fixed = false;
    out.exhausted = false;
}

// Grows to at least `needed` bytes: twice the capacity when that can be had, else exactly
// `needed`. False, and the call marked exhausted, when neither can.
bool output_grow(OutputBuffer &out, size_t needed);

// Makes room for `extra` more bytes at the current position; false when there is none to be had.
inline bool output_reserve(OutputBuffer &out, size_t extra) {
    const size_t needed = out.pos + extra;
    if (needed > OUTPUT_FIXED_SIZE)
        out.beyond_fixed = true;
    return needed <= out.capacity || (!out.exhausted && output_grow(out, needed));
}

// Ends a call: a heap buffer that this call did not need is given back, its output moved into
// the fixed buffer.
void output_end_call(OutputBuffer &out);

} // namespace kf
