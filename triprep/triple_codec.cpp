#include "triprep/triple_codec.h"

#include <cstring>

namespace kf {
namespace {

// Each byte's 24 coded bits, bit k of the byte repeated as bits 3k, 3k + 1 and 3k + 2.
constexpr std::array<uint32_t, 256> make_triple_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t b = 0; b < 256; ++b)
        for (uint32_t k = 0; k < 8; ++k)
            if ((b >> k) & 1)
                table[b] |= 7u << (3 * k);
    return table;
}
constexpr auto TRIPLE_TABLE = make_triple_table();

// Majority of three bits, indexed by the three bits.
constexpr uint8_t MAJORITY[8] = {0, 0, 0, 1, 0, 1, 1, 1};

// The four majority bits of twelve coded bits (four groups of three), indexed by the twelve.
constexpr std::array<uint8_t, 4096> make_majority_table() {
    std::array<uint8_t, 4096> table{};
    for (uint32_t bits = 0; bits < 4096; ++bits)
        for (uint32_t k = 0; k < 4; ++k)
            table[bits] = static_cast<uint8_t>(table[bits] | MAJORITY[(bits >> (3 * k)) & 7] << k);
    return table;
}
constexpr auto MAJORITY_TABLE = make_majority_table();

} // namespace

uint16_t triple_encode(TripleCodec &codec, uint8_t *buffer, uint16_t n) {
    uint8_t *out = codec.triple_work_buffer.data();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t coded = TRIPLE_TABLE[buffer[i]];
        out[3 * i] = static_cast<uint8_t>(coded);
        out[3 * i + 1] = static_cast<uint8_t>(coded >> 8);
        out[3 * i + 2] = static_cast<uint8_t>(coded >> 16);
    }
    const size_t coded_len = 3 * static_cast<size_t>(n);
    std::memcpy(buffer, out, coded_len);
    return static_cast<uint16_t>(coded_len);
}

uint16_t triple_decode(TripleCodec &codec, uint8_t *buffer, uint16_t n) {
    const size_t m = n / 3;
    uint8_t *out = codec.triple_work_buffer.data();
    for (size_t i = 0; i < m; ++i) {
        const uint32_t group = buffer[3 * i] | (buffer[3 * i + 1] << 8) | (buffer[3 * i + 2] << 16);
        out[i] =
            static_cast<uint8_t>(MAJORITY_TABLE[group & 0xFFF] | MAJORITY_TABLE[group >> 12] << 4);
    }
    std::memcpy(buffer, out, m);
    return static_cast<uint16_t>(m);
}

} // namespace kf
