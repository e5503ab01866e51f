// The block decoder of both codes on arbitrary nibble strings, and on coded strings with
// correctable damage. The first byte picks the code and the mode.
#include "fuzz_input.h"
#include "rs/rs_codec.h"

#include <cstring>
#include <memory>

namespace kf::fuzz {
namespace {

template <int T> struct Codec {
    RsState<T> state{};
    RsState<T> other{}; // decodes block by block, to show that blocks are independent
    RsReference reference{T};
    Codec() {
        rs_setup(state);
        rs_setup(other);
    }
};

// Decodes into an exact-size buffer: the room the decoder may need for `count` nibbles.
template <int T> Bytes decode(RsState<T> &s, const Bytes &nibbles, int32_t &errors_seen) {
    const size_t count = nibbles.size();
    const size_t room = count - 2 * T * (count / 15);
    std::unique_ptr<uint8_t[]> src(new uint8_t[count]);
    std::unique_ptr<uint8_t[]> dst(new uint8_t[room]);
    if (count != 0)
        std::memcpy(src.get(), nibbles.data(), count);
    errors_seen = -1;
    const uint16_t got =
        rs_decode(s, src.get(), dst.get(), static_cast<uint16_t>(count), errors_seen);
    check(got <= room, "decoded count within the room", got, static_cast<long long>(room));
    return Bytes(dst.get(), dst.get() + got);
}

// Any nibble string: the count, the flag and every undamaged block's data are as defined;
// decoding block by block gives the same nibbles.
template <int T> void arbitrary(Codec<T> &c, const Bytes &nibbles) {
    const DecodeExpectation e = expect_decode(c.reference, nibbles.data(), nibbles.size());
    int32_t errors_seen = 0;
    const Bytes out = decode(c.state, nibbles, errors_seen);
    check(out.size() == e.data, "data nibble count", static_cast<long long>(out.size()),
          static_cast<long long>(e.data));
    check(errors_seen == (e.errors_seen ? 1 : 0), "errors_seen", errors_seen, e.errors_seen);
    for (size_t i = 0; i < out.size(); ++i) {
        check(out[i] <= 15, "output is nibbles", out[i]);
        check(e.known[i] == 0xFF || e.known[i] == out[i], "undamaged block unchanged",
              static_cast<long long>(i));
    }
    Bytes by_block;
    for (size_t start = 0; start < nibbles.size(); start += 15) {
        const Bytes block(nibbles.begin() + static_cast<long>(start),
                          nibbles.begin() +
                              static_cast<long>(std::min(nibbles.size(), start + 15)));
        int32_t block_errors = 0;
        const Bytes part = decode(c.other, block, block_errors);
        by_block.insert(by_block.end(), part.begin(), part.end());
    }
    check(by_block == out, "blocks decode independently");

    // The byte decoder on the nibbles packed two to a byte, in exact-size buffers: the same data
    // merged, the same flag.
    const size_t bytes = nibbles.size() / 2;
    std::unique_ptr<uint8_t[]> packed(new uint8_t[bytes]);
    for (size_t k = 0; k < bytes; ++k)
        packed[k] = static_cast<uint8_t>(nibbles[2 * k] | nibbles[2 * k + 1] << 4);
    const Bytes even(nibbles.begin(), nibbles.begin() + static_cast<long>(2 * bytes));
    int32_t even_errors = 0;
    const Bytes want = decode(c.other, even, even_errors);
    std::unique_ptr<uint8_t[]> got(new uint8_t[(want.size() + 1) / 2]);
    int32_t byte_errors = -1;
    const uint16_t n = rs_decode_bytes(c.state, packed.get(), got.get(),
                                       static_cast<uint16_t>(bytes), byte_errors);
    check(n == want.size(), "byte decoder's nibble count", n, static_cast<long long>(want.size()));
    check(byte_errors == even_errors, "byte decoder's errors_seen", byte_errors, even_errors);
    for (size_t i = 0; i < want.size(); ++i)
        check(((got[i / 2] >> (4 * (i % 2))) & 0x0F) == want[i], "byte decoder's data",
              static_cast<long long>(i));
}

// Data nibbles coded by the reference encoder (and by rs_encode, which must agree), with up to
// T damaged nibbles per block: the decoder restores the data.
template <int T> void repairable(Codec<T> &c, const Bytes &data, OpReader &in) {
    const Bytes coded = c.reference.encode(data);
    std::unique_ptr<uint8_t[]> encoded(new uint8_t[coded.size()]);
    check(rs_encode(c.state, data.data(), encoded.get(), static_cast<uint16_t>(data.size())) ==
                  coded.size() &&
              std::equal(coded.begin(), coded.end(), encoded.get()),
          "rs_encode matches the code's definition", static_cast<long long>(data.size()));
    Bytes damaged = coded;
    bool any = false;
    for (size_t start = 0; start < coded.size(); start += 15) {
        const size_t b = std::min<size_t>(15, coded.size() - start);
        const unsigned errors = in.u8() % (T + 1);
        size_t used[T];
        for (unsigned k = 0; k < errors; ++k) {
            used[k] = start + in.u8() % b;
            if (std::find(used, used + k, used[k]) != used + k)
                break;
            damaged[used[k]] ^= static_cast<uint8_t>(1 + in.u8() % 15);
            any = true;
        }
    }
    int32_t errors_seen = 0;
    const Bytes out = decode(c.state, damaged, errors_seen);
    check(out == data, "damage within the code's reach is repaired",
          static_cast<long long>(data.size()));
    check(errors_seen == (any ? 1 : 0), "errors_seen after repair", errors_seen, any);
}

Codec<1> *codec1 = nullptr;
Codec<2> *codec2 = nullptr;

template <int T> void run(Codec<T> &c, bool coded_mode, OpReader &in) {
    if (coded_mode) {
        const size_t n = std::min<size_t>(in.u16() % 4096, in.left());
        Bytes data = in.take(n);
        for (uint8_t &v : data)
            v &= 0x0F;
        repairable(c, data, in);
    } else {
        Bytes nibbles = in.take(std::min<size_t>(in.left(), 65535));
        for (uint8_t &v : nibbles)
            v &= 0x0F;
        arbitrary(c, nibbles);
    }
}

} // namespace
} // namespace kf::fuzz

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    kf::fuzz::codec1 = new kf::fuzz::Codec<1>();
    kf::fuzz::codec2 = new kf::fuzz::Codec<2>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    kf::fuzz::OpReader in(data, size);
    const uint8_t mode = in.u8();
    if (mode & 1)
        kf::fuzz::run(*kf::fuzz::codec1, mode & 2, in);
    else
        kf::fuzz::run(*kf::fuzz::codec2, mode & 2, in);
    return 0;
}
