#pragma once
// The escaped output of one hook call. A fixed buffer of the normal size serves every call that
// fits it; a call that needs more moves to a buffer from the heap. Later calls go on using that
// buffer, also those that would fit the fixed one, so that calls of alternating sizes do not grow
// it again each time: it is given back after a run of OUTPUT_KEEP_CALLS calls in a row that fit
// the fixed buffer, or by the first such call when it holds more than OUTPUT_KEEP_BYTES, so
// that memory stays bounded. Growing never throws: when the memory cannot be had, the frame that
// asked for it and the call's later frames are dropped, and no further allocation is tried until
// the next call.
#include <array>
#include <cstddef>
#include <cstdint>

namespace kf {

// The normal output size with room for the block stores' slack beyond the last counted byte.
inline constexpr size_t OUTPUT_FIXED_SIZE = 8192 + 64;
// A grown buffer up to this size outlives calls that fit the fixed buffer, this many in a row.
inline constexpr size_t OUTPUT_KEEP_BYTES = 256 * 1024;
inline constexpr uint32_t OUTPUT_KEEP_CALLS = 64;

struct OutputBuffer {
    uint8_t *grown = nullptr;   // the heap buffer in use, or null while `fixed` serves
    size_t capacity = 0;        // of the buffer in use; 0 until the first call (all zero: .bss)
    size_t pos = 0;             // bytes written in the current call
    uint32_t fitting_calls = 0; // calls in a row, while grown is held, that fit `fixed`
    bool beyond_fixed = false;  // the current call asked for more room than `fixed` has
    bool exhausted = false;     // growing failed in the current call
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
    if (out.grown == nullptr)
        out.capacity = OUTPUT_FIXED_SIZE;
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

// Ends a call: a heap buffer that the last OUTPUT_KEEP_CALLS calls did not need, or that holds
// more than OUTPUT_KEEP_BYTES and this call did not need, is given back, the call's output moved
// into the fixed buffer.
void output_end_call(OutputBuffer &out);

} // namespace kf
