#pragma once
// Random numbers of the simulation: xoshiro256** seeded through splitmix64.
#include <cstdint>

namespace kf::lab {

constexpr uint64_t splitmix64(uint64_t &state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

class Rng {
public:
    explicit Rng(uint64_t seed) {
        for (auto &word : s_)
            word = splitmix64(seed);
    }

    uint64_t next() {
        const uint64_t result = rotl(s_[1] * 5, 7) * 9;
        const uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return result;
    }

    // Uniform in (0, 1]: never 0, so that its logarithm is finite.
    double unit() { return static_cast<double>((next() >> 11) + 1) * 0x1.0p-53; }

private:
    static constexpr uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    uint64_t s_[4];
};

// Seed of one random stream of one simulation point: depends on the run's seed, the point's
// index in the grid and the stream's number, never on the worker that runs the point.
constexpr uint64_t point_seed(uint64_t run_seed, uint64_t point_index, uint64_t stream) {
    uint64_t state = run_seed;
    uint64_t s = splitmix64(state);
    state = s ^ (point_index * 0xD1B54A32D192ED03ULL);
    s = splitmix64(state);
    state = s ^ (stream * 0x8CB92BA72F3D8DD7ULL);
    return splitmix64(state);
}

} // namespace kf::lab
