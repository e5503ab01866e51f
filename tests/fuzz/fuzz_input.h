#pragma once
// What the fuzz targets share beyond the references of tests/support: failing an invariant so
// that libFuzzer keeps the input, and reading operations from an input.
#include "reference_fcs.h"
#include "reference_interleave.h"
#include "reference_kiss.h"
#include "reference_rs.h"
#include "reference_stream.h"
#include "reference_triple.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kf::fuzz {

using namespace kf::test;

// A failed invariant: the message, then abort, so that libFuzzer keeps the input.
[[noreturn]] inline void fail(const char *what, long long a = 0, long long b = 0) {
    std::fprintf(stderr, "invariant failed: %s (%lld, %lld)\n", what, a, b);
    std::abort();
}
inline void check(bool ok, const char *what, long long a = 0, long long b = 0) {
    if (!ok)
        fail(what, a, b);
}

// A small deterministic generator for choices that would take too many input bytes.
struct Prng {
    uint32_t state;
    explicit Prng(uint32_t seed) : state(seed * 2654435761u + 0x9E3779B9u) {}
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

// Reads operations and their arguments from a fuzz input; past its end every read gives 0.
class OpReader {
public:
    OpReader(const uint8_t *data, size_t size) : p_(data), n_(size) {}
    bool empty() const { return n_ == 0; }
    size_t left() const { return n_; }
    uint8_t u8() {
        if (n_ == 0)
            return 0;
        --n_;
        return *p_++;
    }
    uint32_t u16() { return u8() | (static_cast<uint32_t>(u8()) << 8); }
    uint32_t u24() { return u16() | (static_cast<uint32_t>(u8()) << 16); }
    Bytes take(size_t k) {
        k = std::min(k, n_);
        Bytes out(p_, p_ + k);
        p_ += k;
        n_ -= k;
        return out;
    }
    // length bytes: a pattern from the input repeated (a zero byte when there is none). An
    // empty pattern reads nothing.
    Bytes pattern(size_t length) {
        if (length == 0)
            return {};
        Bytes pat = take(static_cast<size_t>(u8() % 32) + 1);
        if (pat.empty())
            pat.push_back(0);
        Bytes out(length);
        for (size_t i = 0; i < length; ++i)
            out[i] = pat[i % pat.size()];
        return out;
    }
    // A length up to `limit`, spread over the orders of magnitude so that long runs stay rare.
    size_t scaled_length(size_t limit) {
        const unsigned bits = u8() % 22;
        const size_t cap = std::min(limit, (size_t{1} << bits));
        return u24() % (cap + 1);
    }
    // A chunk of any size up to 1 MiB: small ones raw from the input, large ones patterned.
    Bytes chunk() {
        const uint8_t kind = u8();
        if (kind < 0xE0)
            return take(kind);
        return pattern(scaled_length(size_t{1} << 20));
    }

private:
    const uint8_t *p_;
    size_t n_;
};

} // namespace kf::fuzz
