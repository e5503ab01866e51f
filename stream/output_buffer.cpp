/*
 * Moves a call's output from the fixed buffer to the heap as it grows, and back once the heap is
 * no longer worth holding. Both moves carry the first `pos` bytes along. Either can change the
 * address, so output_data must be asked again afterwards.
 */
#include "stream/output_buffer.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace kf {
namespace {

// Moves the output to a heap buffer of `size` bytes; false, leaving it where it was, when the
// memory cannot be had.
bool output_resize(OutputBuffer &out, size_t size) {
    uint8_t *moved = nullptr;
    if (out.grown == nullptr) {
        moved = static_cast<uint8_t *>(std::malloc(size));
        if (moved != nullptr)
            std::memcpy(moved, out.fixed.data(), out.pos);
    } else {
        moved = static_cast<uint8_t *>(std::realloc(out.grown, size));
    }
    // A failed realloc leaves the old block allocated, so `grown` still owns it.
    if (moved == nullptr)
        return false;
    out.grown = moved;
    out.capacity = size;
    return true;
}

} // namespace

OutputBuffer::~OutputBuffer() {
    std::free(grown);
}

bool output_grow(OutputBuffer &out, size_t needed) {
    constexpr size_t MAX = std::numeric_limits<size_t>::max();
    const size_t doubled = out.capacity <= MAX / 2 ? 2 * out.capacity : MAX;
    // From 8256 bytes, a need of 9000 tries 16512 first; a need of 20000 goes straight to the
    // exact size.
    if (needed < doubled && output_resize(out, doubled))
        return true;
    if (output_resize(out, needed))
        return true;
    out.exhausted = true;
    return false;
}

void output_end_call(OutputBuffer &out) {
    if (out.grown == nullptr)
        return;
    if (out.beyond_fixed) {
        out.fitting_calls = 0;
        return;
    }
    if (++out.fitting_calls < OUTPUT_KEEP_CALLS && out.capacity <= OUTPUT_KEEP_BYTES)
        return;
    out.fitting_calls = 0;
    // Fits, since no reservation in this call went past the fixed size; must precede the free.
    std::memcpy(out.fixed.data(), out.grown, out.pos);
    std::free(out.grown);
    out.grown = nullptr;
    out.capacity = OUTPUT_FIXED_SIZE;
}

} // namespace kf
