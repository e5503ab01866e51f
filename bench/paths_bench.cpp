// The FEC transforms on frames of 16, 256 and 4096 bytes, the stream layer with an identity
// transform beside memcpy of the same bytes, and the triple repetition codec.
#include "bench_summary.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fec/fec_paths.h"
#include "stream/stream_layer.h"
#include "triprep/triple_codec.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// The summary relies on exactly three entries in this order: it divides the last size's cost per
// byte by the middle one's and prints the three sizes in fixed labels.
constexpr int FRAME_SIZES[] = {16, 256, 4096};

// The fixed seed makes the bytes repeat from call to call, so a second call with the same
// arguments rebuilds the same data. Each byte is the low 8 bits of one generator output.
Bytes random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto &x : b) {
        x = static_cast<std::uint8_t>(rng());
    }
    return b;
}

// One FEC code and depth: the frame, its coded form and the buffers the transforms work in.
template <int RS_T> struct FecCase {
    std::unique_ptr<kf::FecState<RS_T>> fec = std::make_unique<kf::FecState<RS_T>>();
    std::unique_ptr<std::array<std::uint8_t, kf::FRAME_WORK_SIZE>> buffer =
        std::make_unique<std::array<std::uint8_t, kf::FRAME_WORK_SIZE>>();
    Bytes frame, coded;
    std::uint16_t depth;

    FecCase(int n, std::uint16_t d) : frame(random_bytes(std::size_t(n), unsigned(n))), depth(d) {
        kf::fec_setup(*fec);
        std::memcpy(buffer->data(), frame.data(), frame.size());
        // The transform codes the frame in place and returns the longer coded length, so the
        // buffer is the full FRAME_WORK_SIZE and coded is sized only once that length is known.
        coded.resize(kf::fec_tx_transform(*fec, buffer->data(), std::uint16_t(n), depth));
        std::memcpy(coded.data(), buffer->data(), coded.size());
    }
};

template <int RS_T> void fec_tx(benchmark::State &st, int n, std::uint16_t depth) {
    FecCase<RS_T> c(n, depth);
    for (auto _ : st) {
        // The transform overwrites its input, so the plain frame is put back each time; otherwise
        // the second pass would encode the first pass's output. This copy is part of the measured
        // time.
        std::memcpy(c.buffer->data(), c.frame.data(), c.frame.size());
        benchmark::DoNotOptimize(
            kf::fec_tx_transform(*c.fec, c.buffer->data(), std::uint16_t(n), depth));
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(st.iterations() * n);
}

template <int RS_T> void fec_rx(benchmark::State &st, int n, std::uint16_t depth) {
    FecCase<RS_T> c(n, depth);
    for (auto _ : st) {
        // The coded frame is restored for the same reason as in fec_tx. It carries no errors, so
        // the time is that of decoding an intact frame, without the check sequence test in
        // count_repair.
        std::memcpy(c.buffer->data(), c.coded.data(), c.coded.size());
        benchmark::DoNotOptimize(
            kf::fec_rx_transform(*c.fec, c.buffer->data(), std::uint16_t(c.coded.size()), depth));
        benchmark::ClobberMemory();
    }
    // Checked once after the loop, on the last pass's output, so that the comparison stays out of
    // the timing.
    if (std::memcmp(c.buffer->data(), c.frame.data(), c.frame.size()) != 0) {
        st.SkipWithError("frame not restored");
    }
    // The rate counts the n plain bytes, not the longer coded form, which keeps the tx and rx
    // figures comparable.
    st.SetBytesProcessed(st.iterations() * n);
}

// A chunk of frames of random bytes (special bytes at their natural rate), escaped, each
// closed by FEND.
Bytes stream_chunk(int frames, int length) {
    Bytes chunk;
    for (int f = 0; f < frames; ++f) {
        // Each frame has its own seed, f + 1, so the frames differ, yet the whole chunk is the
        // same for every call with the same arguments.
        for (const std::uint8_t b : random_bytes(std::size_t(length), unsigned(f + 1))) {
            // A FEND or FESC in the data becomes two bytes, so a raw FEND appears only as a closer
            // and the chunk holds exactly the requested number of frames. Its size is at least
            // frames * (length + 1), more by one for each escape.
            if (b == kf::FEND) {
                chunk.insert(chunk.end(), {kf::FESC, kf::TFEND});
            } else if (b == kf::FESC) {
                chunk.insert(chunk.end(), {kf::FESC, kf::TFESC});
            } else {
                chunk.push_back(b);
            }
        }
        chunk.push_back(kf::FEND);
    }
    return chunk;
}

void stream_identity(benchmark::State &st, int frames, int length) {
    const Bytes chunk = stream_chunk(frames, length);
    auto tx = std::make_unique<kf::StreamState>();
    // Returning n with the bytes untouched leaves only the stream layer's own work to be timed.
    const auto identity = [](std::uint8_t *, std::uint16_t n) { return n; };
    std::int32_t out_len = 0;
    for (auto _ : st) {
        // The length goes in and comes out through the same variable, so it is set back to the
        // input size before each call; otherwise the next call would be given the previous
        // output's length.
        out_len = std::int32_t(chunk.size());
        benchmark::DoNotOptimize(kf::tx_stream_call(*tx, chunk.data(), &out_len, identity));
        benchmark::ClobberMemory();
    }
    // Every frame passes through: the output is the input with a FEND before each frame.
    if (std::size_t(out_len) != chunk.size() + std::size_t(frames)) {
        st.SkipWithError("stream output has the wrong length");
    }
    st.SetBytesProcessed(st.iterations() * std::int64_t(chunk.size()));
}

// The baseline copies the very chunk stream_identity processes and counts the same bytes, so the
// two times can be divided directly.
void stream_memcpy(benchmark::State &st, int frames, int length) {
    const Bytes chunk = stream_chunk(frames, length);
    Bytes out(chunk.size());
    for (auto _ : st) {
        // Letting the pointer escape, together with ClobberMemory, keeps the compiler from
        // dropping a copy whose result is never read.
        benchmark::DoNotOptimize(out.data());
        std::memcpy(out.data(), chunk.data(), chunk.size());
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(st.iterations() * std::int64_t(chunk.size()));
}

constexpr int TRIPLE_FRAME = 2730; // the longest frame whose coded form fits frame_bytes

void triple_encode_bench(benchmark::State &st) {
    auto codec = std::make_unique<kf::TripleCodec>();
    const Bytes frame = random_bytes(TRIPLE_FRAME, 7);
    // Encoding is done in place and triples the length: 3 * 2730 = 8190 bytes.
    Bytes buffer(3 * TRIPLE_FRAME);
    for (auto _ : st) {
        std::memcpy(buffer.data(), frame.data(), frame.size());
        benchmark::DoNotOptimize(kf::triple_encode(*codec, buffer.data(), TRIPLE_FRAME));
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(st.iterations() * TRIPLE_FRAME);
}

void triple_decode_bench(benchmark::State &st) {
    auto codec = std::make_unique<kf::TripleCodec>();
    Bytes coded = random_bytes(TRIPLE_FRAME, 7);
    // The buffer grows before the encoding because the coded form is written over the frame;
    // resize keeps the 2730 frame bytes at the front.
    coded.resize(3 * TRIPLE_FRAME);
    kf::triple_encode(*codec, coded.data(), TRIPLE_FRAME);
    Bytes buffer(coded.size());
    for (auto _ : st) {
        std::memcpy(buffer.data(), coded.data(), coded.size());
        benchmark::DoNotOptimize(kf::triple_decode(*codec, buffer.data(), 3 * TRIPLE_FRAME));
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(st.iterations() * TRIPLE_FRAME);
}

// Arguments the format string does not use are ignored, so one helper serves one to three numbers.
// Text beyond 95 characters is cut off.
std::string format(const char *fmt, double a, double b = 0, double c = 0) {
    char text[96];
    std::snprintf(text, sizeof text, fmt, a, b, c);
    return text;
}

// rs_t is a run-time value here; registration turns it into the template argument, taking 2 as
// itself and anything else as 1.
struct FecVariant {
    const char *name;
    int rs_t;
    std::uint16_t depth;
};
// Depth 0 goes through the interleaving overload but leaves the codewords in order; depth 8 is
// even and takes the fused forms unless the reference interleaver is built in.
constexpr FecVariant FEC_VARIANTS[] = {
    {"fecplain", 2, 0}, {"fecweave15_2_depth8", 2, 8}, {"fecweave15_1_depth8", 1, 8}};

struct StreamVariant {
    int frames, length;
};
constexpr StreamVariant STREAM_VARIANTS[] = {{16, 256}, {2, 4096}};

// Registration and summary both build their names here, for example stream/16x256/identity,
// because the summary finds its results by name.
std::string stream_name(const char *what, const StreamVariant &v) {
    return "stream/" + std::to_string(v.frames) + "x" + std::to_string(v.length) + "/" + what;
}

} // namespace

namespace kf::bench {

void register_path_benchmarks() {
    for (const auto &v : FEC_VARIANTS) {
        for (const char *dir : {"tx", "rx"}) {
            for (const int n : FRAME_SIZES) {
                const std::string name = std::string(v.name) + "/" + dir + "/" + std::to_string(n);
                const bool tx = dir[0] == 't';
                const std::uint16_t depth = v.depth;
                if (v.rs_t == 2) {
                    // The lambda runs after these loops have ended, so it holds copies of tx, n
                    // and depth.
                    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State &st) {
                        tx ? fec_tx<2>(st, n, depth) : fec_rx<2>(st, n, depth);
                    });
                } else {
                    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State &st) {
                        tx ? fec_tx<1>(st, n, depth) : fec_rx<1>(st, n, depth);
                    });
                }
            }
        }
    }
    for (const auto &v : STREAM_VARIANTS) {
        benchmark::RegisterBenchmark(stream_name("identity", v).c_str(), [v](benchmark::State &st) {
            stream_identity(st, v.frames, v.length);
        });
        benchmark::RegisterBenchmark(stream_name("memcpy", v).c_str(), [v](benchmark::State &st) {
            stream_memcpy(st, v.frames, v.length);
        });
    }
    benchmark::RegisterBenchmark("triprep/encode", triple_encode_bench);
    benchmark::RegisterBenchmark("triprep/decode", triple_decode_bench);

    // The summary is only registered here. It looks up medians by the names used above and leaves
    // out a line when a time it needs is not positive.
    add_summary([] {
        std::vector<SummaryLine> lines;
        for (const auto &v : FEC_VARIANTS) {
            for (const char *dir : {"tx", "rx"}) {
                const std::string base = std::string(v.name) + "/" + dir + "/";
                double per_byte[3];
                bool ran = true;
                for (int i = 0; i < 3; ++i) {
                    per_byte[i] = median_ns(base + std::to_string(FRAME_SIZES[i])) / FRAME_SIZES[i];
                    ran = ran && per_byte[i] > 0;
                }
                if (!ran) {
                    continue;
                }
                // With 2.0 ns/B at 256 bytes and 2.2 at 4096, growth is 1.10 and passes. The test
                // works both ways: 0.75 fails as 1.25 does.
                const double growth = per_byte[2] / per_byte[1];
                lines.push_back(
                    {base + "{16,256,4096}",
                     format("%.2f/%.2f/%.2f ns/B", per_byte[0], per_byte[1], per_byte[2]), "",
                     true});
                lines.push_back({base + "4096 vs 256 per byte", format("%.2fx", growth),
                                 "within 20%", std::fabs(growth - 1) <= 0.2});
            }
        }
        for (const auto &v : STREAM_VARIANTS) {
            const double ours = median_ns(stream_name("identity", v));
            const double copy = median_ns(stream_name("memcpy", v));
            if (ours <= 0 || copy <= 0) {
                continue;
            }
            // The chunk is rebuilt only for its size, which depends on how many bytes were
            // escaped; the fixed seeds give the size that was measured.
            const double bytes = double(stream_chunk(v.frames, v.length).size());
            // Bytes per nanosecond are GB/s: 8192 bytes in 4096 ns print as 2.00. copy / ours is
            // the stream layer's speed as a share of memcpy's, so 0.1 allows it ten times the
            // copy's time.
            lines.push_back(
                {stream_name("identity vs memcpy", v),
                 format("%.2f vs %.2f GB/s: %.3f", bytes / ours, bytes / copy, copy / ours),
                 ">= 0.1 memcpy", copy / ours >= 0.1});
        }
        for (const char *op : {"encode", "decode"}) {
            const double ns = median_ns(std::string("triprep/") + op);
            if (ns > 0) {
                // The factor 1e3 turns bytes per nanosecond into MB/s: 2730 frame bytes in 2730 ns
                // give 1000 MB/s. Decoding is also rated by frame bytes, not by the 8190 coded
                // ones.
                lines.push_back({std::string("triprep/") + op + " (frame bytes)",
                                 format("%.0f MB/s", TRIPLE_FRAME * 1e3 / ns), "", true});
            }
        }
        return lines;
    });
}

} // namespace kf::bench
