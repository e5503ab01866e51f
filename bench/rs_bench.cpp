// Encoder and decoder of the GF(16) Reed-Solomon codec beside libfec's char codec on the same
// full blocks, clean and with RS_T errors per block.
#include "bench_summary.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <fec.h>
}

#include "rs/rs_codec.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// Nibble counts go to our codec as 16-bit values: 64 * 15 = 960 fits, and the most that would fit
// is 4369 blocks.
constexpr int BLOCKS = 64;

// The same BLOCKS full blocks in both layouts: ours (P then D, lowest degree first) and
// libfec's (D then P, highest degree first).
template <int RS_T> struct Workload {
    static constexpr int P = 2 * RS_T;
    static constexpr int D = kf::RsState<RS_T>::RS_DATA_NIBBLES;

    kf::RsState<RS_T> state{};
    void *fec = nullptr;
    Bytes data, coded, damaged;             // ours
    Bytes fec_data, fec_coded, fec_damaged; // libfec's
    // Scratch shared by the benchmarks: out takes results written apart from their input, work
    // holds the blocks libfec decodes in place.
    Bytes out, work;

    // The order matters: rs_setup comes before the first rs_encode, and damaged and libfec's
    // arrays are all derived from the coded blocks, so both codecs work on the same content.
    Workload() {
        kf::rs_setup(state);
        // Four-bit symbols, field polynomial x^4 + x + 1, first root and root step 1, P parity
        // symbols and no padding, so blocks have the full 15 symbols.
        fec = init_rs_char(4, 0x13, 1, 1, P, 0);
        // A fixed seed gives the same blocks on each run of a build, which keeps timings
        // comparable.
        std::mt19937 rng(12345 + RS_T);
        std::uniform_int_distribution<int> nibble(0, 15), nonzero(1, 15), pos(0, 14);
        data.resize(BLOCKS * D);
        for (auto &x : data) {
            x = std::uint8_t(nibble(rng));
        }
        coded.resize(BLOCKS * 15);
        kf::rs_encode(state, data.data(), coded.data(), std::uint16_t(data.size()));
        damaged = coded;
        for (int b = 0; b < BLOCKS; ++b) {
            // Only a position that still matches coded is hit, and a repeated draw is thrown
            // again, so each block ends with exactly RS_T wrong nibbles rather than at most RS_T.
            for (int placed = 0; placed < RS_T;) {
                const int p = pos(rng);
                if (damaged[b * 15 + p] == coded[b * 15 + p]) {
                    // XOR with 1 to 15 is sure to change the nibble and keeps it below 16.
                    damaged[b * 15 + p] ^= std::uint8_t(nonzero(rng));
                    ++placed;
                }
            }
        }
        fec_coded = to_fec(coded);
        fec_damaged = to_fec(damaged);
        for (int b = 0; b < BLOCKS; ++b) {
            fec_data.insert(fec_data.end(), fec_coded.begin() + b * 15,
                            fec_coded.begin() + b * 15 + D);
        }
        out.resize(BLOCKS * 15);
        work.resize(BLOCKS * 15);
    }
    ~Workload() { free_rs_char(fec); }
    Workload(const Workload &) = delete;
    Workload &operator=(const Workload &) = delete;

    static Bytes to_fec(const Bytes &ours) {
        Bytes f(ours.size());
        for (std::size_t b = 0; b < ours.size(); b += 15) {
            for (int i = 0; i < 15; ++i) {
                // With RS_T = 2, P[0] at index 0 goes to 14 and P[3] to 11, while D[0] at index 4
                // goes to 10 and D[10] to 0: data first, then parity.
                f[b + 14 - i] = ours[b + i]; // reversal maps P[i] and D[i] to libfec's order
            }
        }
        return f;
    }

    // Both decoders must return the sent data before anything is timed.
    bool check() {
        std::int32_t errors = 0;
        const Bytes expected_fec = fec_coded;
        for (const Bytes *in : {&coded, &damaged}) {
            const std::uint16_t n =
                kf::rs_decode(state, in->data(), out.data(), std::uint16_t(in->size()), errors);
            if (n != data.size() || !std::equal(data.begin(), data.end(), out.begin())) {
                return false;
            }
        }
        // The outside check of our parity is the memcmp with libfec's bytes below; enc shows that
        // a second encode yields the same blocks.
        Bytes enc(coded.size());
        kf::rs_encode(state, data.data(), enc.data(), std::uint16_t(data.size()));
        // Decoding corrects work itself, so fec_damaged stays damaged for the timed runs.
        work = fec_damaged;
        for (int b = 0; b < BLOCKS; ++b) {
            Bytes par(P);
            encode_rs_char(fec, &fec_data[b * D], par.data());
            // libfec returns the number of symbols it corrected, or -1 for a block it can't
            // correct, so anything but RS_T means that the damage or the code parameters differ
            // from what is expected.
            if (std::memcmp(par.data(), &fec_coded[b * 15 + D], P) != 0 ||
                decode_rs_char(fec, &work[b * 15], nullptr, 0) != RS_T) {
                return false;
            }
        }
        return enc == coded && work == expected_fec;
    }
};

// Built on the first call and then shared by the benchmarks of one RS_T. The call in
// register_rs_benchmarks comes first, so the setup stays out of the timed loops.
template <int RS_T> Workload<RS_T> &workload() {
    static Workload<RS_T> w;
    return w;
}

template <int RS_T> void encode_ours(benchmark::State &st) {
    auto &w = workload<RS_T>();
    for (auto _ : st) {
        benchmark::DoNotOptimize(
            kf::rs_encode(w.state, w.data.data(), w.out.data(), std::uint16_t(w.data.size())));
        // Makes the compiler treat the bytes in out as read, so the stores can't be dropped as
        // dead.
        benchmark::ClobberMemory();
    }
    // An item is one block, not one call, so the rates of both codecs compare directly.
    st.SetItemsProcessed(st.iterations() * BLOCKS);
}

template <int RS_T> void encode_libfec(benchmark::State &st) {
    auto &w = workload<RS_T>();
    constexpr int D = Workload<RS_T>::D;
    for (auto _ : st) {
        for (int b = 0; b < BLOCKS; ++b) {
            // libfec takes one block per call and returns the parity alone, so only the first P
            // bytes of each 15-byte slot are written.
            encode_rs_char(w.fec, &w.fec_data[b * D], &w.out[b * 15]);
        }
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(st.iterations() * BLOCKS);
}

template <int RS_T, bool DAMAGED> void decode_ours(benchmark::State &st) {
    auto &w = workload<RS_T>();
    // Our decoder writes to out and leaves its input alone, so no copy is needed between passes.
    const Bytes &in = DAMAGED ? w.damaged : w.coded;
    std::int32_t errors = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(
            kf::rs_decode(w.state, in.data(), w.out.data(), std::uint16_t(in.size()), errors));
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(st.iterations() * BLOCKS);
}

// libfec decodes in place, so each pass starts from a fresh copy of the received blocks.
template <int RS_T, bool DAMAGED> void decode_libfec(benchmark::State &st) {
    auto &w = workload<RS_T>();
    const Bytes &in = DAMAGED ? w.fec_damaged : w.fec_coded;
    for (auto _ : st) {
        // Without the copy, later passes would decode blocks already corrected. It lies inside the
        // timed loop, so these 960 bytes count towards libfec's time.
        std::memcpy(w.work.data(), in.data(), in.size());
        for (int b = 0; b < BLOCKS; ++b) {
            benchmark::DoNotOptimize(decode_rs_char(w.fec, &w.work[b * 15], nullptr, 0));
        }
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(st.iterations() * BLOCKS);
}

template <int RS_T> void register_code() {
    // The summary looks results up by these names, such as rs/t1/encode/ours, so a change here
    // must be made there too.
    const std::string t = "rs/t" + std::to_string(RS_T);
    benchmark::RegisterBenchmark((t + "/encode/ours").c_str(), encode_ours<RS_T>);
    benchmark::RegisterBenchmark((t + "/encode/libfec").c_str(), encode_libfec<RS_T>);
    benchmark::RegisterBenchmark((t + "/decode_clean/ours").c_str(), decode_ours<RS_T, false>);
    benchmark::RegisterBenchmark((t + "/decode_clean/libfec").c_str(), decode_libfec<RS_T, false>);
    benchmark::RegisterBenchmark((t + "/decode_errors/ours").c_str(), decode_ours<RS_T, true>);
    benchmark::RegisterBenchmark((t + "/decode_errors/libfec").c_str(), decode_libfec<RS_T, true>);
}

} // namespace

namespace kf::bench {

void register_rs_benchmarks() {
    // A mismatch ends the program before any of these benchmarks is registered, since times of
    // codecs that disagree would mean nothing.
    if (!workload<1>().check() || !workload<2>().check()) {
        std::fprintf(stderr, "codec and libfec disagree on the benchmark blocks\n");
        std::exit(1);
    }
    register_code<1>();
    register_code<2>();
    add_summary([] {
        std::vector<SummaryLine> lines;
        for (const char *t : {"rs/t1", "rs/t2"}) {
            // The list's element type is deduced from the first pair, which is why only that one
            // is spelled out. The number is the least speedup over libfec that meets the goal.
            for (const auto &[op, target] : {std::pair<std::string, double>{"encode", 10},
                                             {"decode_clean", 10},
                                             {"decode_errors", 3}}) {
                const std::string base = std::string(t) + "/" + op;
                // One iteration handles all the blocks, so a median of 640 ns becomes 10 ns per
                // block.
                const double ours = median_ns(base + "/ours") / BLOCKS;
                const double theirs = median_ns(base + "/libfec") / BLOCKS;
                // A median of zero or less gives no summary line, which also keeps the ratio from
                // dividing by zero.
                if (ours <= 0 || theirs <= 0) {
                    continue;
                }
                char value[64];
                std::snprintf(value, sizeof value, "%.1f vs %.1f ns: %.1fx", ours, theirs,
                              theirs / ours);
                char goal[32];
                std::snprintf(goal, sizeof goal, ">= %.0fx libfec", target);
                // The goal is tested on the unrounded ratio: 9.96 prints as 10.0x but misses a
                // target of 10.
                lines.push_back({base + " per block", value, goal, theirs / ours >= target});
            }
        }
        return lines;
    });
}

} // namespace kf::bench
