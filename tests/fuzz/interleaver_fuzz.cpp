// The interleaver with any count and any 16-bit depth, and the conversion of a depth text of any
// content. Input: text length, text, count (16 bits), depth (16 bits; with the top bit set, the
// text's depth is used).
#include "fec/depth_text.h"
#include "fec/interleave/interleaver.h"
#include "fuzz_input.h"

#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kf::fuzz;
    OpReader in(data, size);

    // The depth field is read into 16 bytes: at most 15 characters and a NUL.
    const Bytes text_bytes = in.take(in.u8() % 48);
    const std::string text(text_bytes.begin(), text_bytes.end());
    char field[kf::DEPTH_TEXT_SIZE];
    const size_t kept = std::min(text.size(), sizeof field - 1);
    std::memcpy(field, text.data(), kept);
    field[kept] = '\0';
    const uint16_t text_depth = kf::depth_from_text(field);
    check(text_depth == reference_depth(text), "depth of the text", text_depth,
          reference_depth(text));

    const uint16_t count = static_cast<uint16_t>(in.u16());
    const uint32_t raw_depth = in.u16();
    const uint16_t depth = (raw_depth & 0x8000) ? text_depth : static_cast<uint16_t>(raw_depth);
    // Two planes, the low and high bytes of each nibble's index, name every position uniquely.
    for (int plane = 0; plane < 2; ++plane) {
        Bytes original(count);
        for (size_t i = 0; i < count; ++i)
            original[i] = static_cast<uint8_t>(plane == 0 ? i : i >> 8);

        // Exact-size buffers, so that any access past the count is caught.
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[count]);
        if (count != 0)
            std::memcpy(buffer.get(), original.data(), count);
        kf::interleave_nibbles(buffer.get(), count, depth);
        const Bytes expected = reference_interleave(original, depth);
        check(std::equal(expected.begin(), expected.end(), buffer.get()),
              "interleaving is the column order", count, depth);

        // Within a full span, the nibble of codeword j at index r goes to r * depth + j.
        if (depth >= 1 && depth <= 64 && count >= 15u * depth)
            for (size_t j = 0; j < depth; ++j)
                for (size_t r = 0; r < 15; ++r)
                    check(buffer[r * depth + j] == original[15 * j + r], "full span position",
                          static_cast<long long>(j), static_cast<long long>(r));

        kf::deinterleave_nibbles(buffer.get(), count, depth);
        check(std::equal(original.begin(), original.end(), buffer.get()),
              "de-interleaving restores the order", count, depth);

        // De-interleaving on its own is the inverse permutation.
        kf::deinterleave_nibbles(buffer.get(), count, depth);
        const Bytes inverse = reference_deinterleave(original, depth);
        check(std::equal(inverse.begin(), inverse.end(), buffer.get()), "inverse permutation",
              count, depth);
    }

    // The byte forms on the bytes whose nibbles are the indices' low halves, in exact-size
    // buffers, against the permutations of those nibbles.
    const uint16_t even = static_cast<uint16_t>(count & ~1u);
    Bytes nibbles(even);
    for (size_t i = 0; i < even; ++i)
        nibbles[i] = static_cast<uint8_t>((i * 7 + i / 16) & 0x0F);
    std::unique_ptr<uint8_t[]> packed(new uint8_t[even / 2]);
    for (size_t k = 0; k < even / 2u; ++k)
        packed[k] = static_cast<uint8_t>(nibbles[2 * k] | nibbles[2 * k + 1] << 4);
    const Bytes woven = reference_interleave(nibbles, depth);
    const Bytes unwoven = reference_deinterleave(nibbles, depth);
    std::unique_ptr<uint8_t[]> out(new uint8_t[even / 2]);
    const auto same_packed = [&](const Bytes &expected) {
        for (size_t k = 0; k < even / 2u; ++k)
            if (out[k] != (expected[2 * k] | expected[2 * k + 1] << 4))
                return false;
        return true;
    };
    kf::permute_bytes_reference<kf::InterleaveWay::Interleave>(packed.get(), out.get(), even,
                                                               depth);
    check(same_packed(woven), "byte interleaving", even, depth);
    kf::permute_bytes_reference<kf::InterleaveWay::Deinterleave>(packed.get(), out.get(), even,
                                                                 depth);
    check(same_packed(unwoven), "byte de-interleaving", even, depth);
    // The odd depths' fast form, which its callers use above a count of the depth.
    if (depth % 2 == 1 && depth >= 3 && depth <= 63 && even > depth) {
        kf::permute_odd_depths<kf::InterleaveWay::Interleave>(packed.get(), out.get(), even, depth);
        check(same_packed(woven), "odd-depth interleaving", even, depth);
        kf::permute_odd_depths<kf::InterleaveWay::Deinterleave>(packed.get(), out.get(), even,
                                                                depth);
        check(same_packed(unwoven), "odd-depth de-interleaving", even, depth);
    }
    return 0;
}
