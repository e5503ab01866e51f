#pragma once
// Triple repetition of every bit, decoded by majority of three.
#include <array>
#include <cstddef>
#include <cstdint>

namespace kf {

inline constexpr size_t TRIPLE_WORK_BUFFER_SIZE = 32768;

struct TripleCodec {
    std::array<uint8_t, TRIPLE_WORK_BUFFER_SIZE> triple_work_buffer{};
};

// The first n bytes of buffer become 3n coded bytes (buffer needs room for 3n); returns 3n.
uint16_t triple_encode(TripleCodec &codec, uint8_t *buffer, uint16_t n);
// The first n coded bytes become floor(n / 3) decoded bytes; returns floor(n / 3).
uint16_t triple_decode(TripleCodec &codec, uint8_t *buffer, uint16_t n);

} // namespace kf
