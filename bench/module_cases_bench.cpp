// The modules through their exports beside the libfec pipeline and memcpy on the same frames,
// with the ratios and their goals in the summary.
#include "bench_summary.h"
#include "libfec_pipeline.h"
#include "module_workload.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kf::bench {
namespace {

// The summary looks cases up by these sizes, so default_module_cases() must contain 16x1024 for
// each module compared here. The memcpy case spells the size out in its name and has to change
// with them.
constexpr int FRAMES = 16;
constexpr int LENGTH = 1024;

// Static because the registered benchmarks capture references to the elements, which must stay
// valid until the last benchmark has run.
const std::vector<ModuleCase> &cases() {
    static const std::vector<ModuleCase> c = default_module_cases();
    return c;
}

std::map<std::string, std::unique_ptr<ModuleWorkload>> &loaded() {
    static std::map<std::string, std::unique_ptr<ModuleWorkload>> w;
    return w;
}

// Loaded on first use, so that a filtered run loads only what it times.
ModuleWorkload *workload(const ModuleCase &c, std::string &error) {
    // A failed load or check leaves the slot null, so the next call for the same case tries again
    // and sets error again. A filled slot is returned as it is and error stays untouched.
    auto &slot = loaded()[c.name];
    if (!slot) {
        slot = ModuleWorkload::create(KF_BENCH_DIST_DIR, c, error);
        if (slot) {
            error = slot->check();
            if (!error.empty())
                slot.reset();
        }
    }
    return slot.get();
}

// The benchmark library may call this several times per case while it settles the iteration count
// and for repetitions; the loaded workload is kept between those calls, and loading stays outside
// the timed loop.
void module_bench(benchmark::State &st, const ModuleCase &c) {
    std::string error;
    ModuleWorkload *w = workload(c, error);
    if (w == nullptr) {
        st.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : st)
        benchmark::DoNotOptimize(w->run());
    // Counts frame bytes before coding, in both directions, so the throughput of modules, libfec
    // and memcpy refers to the same 16 KiB per pass whatever the coded size.
    st.SetBytesProcessed(st.iterations() * c.frames * c.length);
}

// The libfec pipeline's input: the same frames, coded by the pipeline itself for receiving.
struct LibfecCase {
    std::unique_ptr<LibfecPipeline> pipeline;
    Bytes input, out;
};

// Builds the input once per parity and kind of work. The returned reference stays valid because
// std::map does not move its elements when others are added.
LibfecCase &libfec_case(int parity, Work work) {
    static std::map<std::pair<int, Work>, LibfecCase> made;
    LibfecCase &c = made[{parity, work}];
    if (!c.pipeline) {
        c.pipeline = std::make_unique<LibfecPipeline>(parity);
        const auto frames = test_frames(FRAMES, LENGTH);
        const Bytes plain = escape_frames(frames);
        if (work == Work::Transmit) {
            c.input = plain;
        } else {
            Bytes coded;
            c.pipeline->tx(plain, coded);
            auto coded_frames = unescape_frames(coded.data(), coded.size());
            // The bits are flipped in unescaped frames, which are then escaped again, so the
            // errors never break the framing. Ratio and seed are those ModuleWorkload::create uses
            // for its noisy input.
            if (work == Work::ReceiveNoisy)
                flip_bits(coded_frames, NOISY_BIT_ERROR_RATIO, 2);
            c.input = escape_frames(coded_frames);
            Bytes back;
            // The round trip is checked on the undamaged coded stream, for the noisy case too,
            // since noise may leave errors that cannot be corrected. A mismatch ends the whole
            // program, as the ratios would mean nothing.
            c.pipeline->rx(escape_frames(unescape_frames(coded.data(), coded.size())), back);
            if (unescape_frames(back.data(), back.size()) != frames) {
                std::fprintf(stderr, "the libfec pipeline does not restore its frames\n");
                std::exit(1);
            }
        }
    }
    return c;
}

void libfec_bench(benchmark::State &st, int parity, Work work) {
    LibfecCase &c = libfec_case(parity, work);
    for (auto _ : st) {
        if (work == Work::Transmit)
            c.pipeline->tx(c.input, c.out);
        else
            c.pipeline->rx(c.input, c.out);
        benchmark::DoNotOptimize(c.out.data());
    }
    st.SetBytesProcessed(st.iterations() * FRAMES * LENGTH);
}

void memcpy_bench(benchmark::State &st) {
    const Bytes input = escape_frames(test_frames(FRAMES, LENGTH));
    Bytes out(input.size());
    for (auto _ : st) {
        std::memcpy(out.data(), input.data(), input.size());
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the copied bytes as read, so the copy cannot be dropped or
        // merged across passes.
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(st.iterations() * FRAMES * LENGTH);
}

// Indexed by the value of Work: the order must follow the enum, and the words must equal
// WORK_NAMES in default_module_cases(), or the summary finds no medians.
const char *work_name(Work w) {
    static const char *const NAMES[] = {"tx", "rx_clean", "rx_noisy", "frames"};
    return NAMES[static_cast<int>(w)];
}

// Used both to register the cases and to look them up. Any parity other than 4 is labelled 15_13,
// which fits the two values registered, 4 and 2.
std::string libfec_name(int parity, Work w) {
    return std::string(parity == 4 ? "libfec15_11/" : "libfec15_13/") + work_name(w) + "/" +
           std::to_string(FRAMES) + "x" + std::to_string(LENGTH);
}

// Has to rebuild the registered name exactly, for example "module/fecweave_d8/rx_clean/16x1024"
// from module "fecweave_d8"; the depth suffix is part of the module argument. A name that differs
// shows up as "not run".
std::string module_name(const std::string &module, Work w, int frames = FRAMES,
                        int length = LENGTH) {
    return "module/" + module + "/" + work_name(w) + "/" + std::to_string(frames) + "x" +
           std::to_string(length);
}

// Arguments the format does not use are ignored, so one helper serves one to three figures. Text
// beyond 95 characters is cut off.
std::string text(const char *fmt, double a, double b = 0, double c = 0) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, fmt, a, b, c);
    return buffer;
}

// "a vs b us: ratio" with the ratio b / a, the speed of a over b's.
SummaryLine speed_line(const std::string &label, const std::string &a, const std::string &b,
                       double goal) {
    // median_ns gives a negative value for a case that did not run. With a goal such a line counts
    // as a missed target, so a filtered run reports FAIL for what it left out. A goal of 0 means
    // no target, and the line is always ok.
    const double ta = median_ns(a), tb = median_ns(b);
    if (ta <= 0 || tb <= 0)
        return {label, "not run", goal > 0 ? text(">= %.1fx", goal) : "", goal <= 0};
    // If a takes 50 us and b takes 1000 us the ratio is 20, which just meets a goal of 20.
    return {label, text("%.2f vs %.2f us: %.3gx", ta / 1e3, tb / 1e3, tb / ta),
            goal > 0 ? text(">= %.1fx", goal) : "", goal <= 0 || tb / ta >= goal};
}

} // namespace

void release_module_benchmarks() {
    loaded().clear();
}

void register_module_benchmarks() {
    for (const auto &c : cases())
        benchmark::RegisterBenchmark(("module/" + c.name).c_str(),
                                     [&c](benchmark::State &st) { module_bench(st, c); });
    for (const int parity : {4, 2})
        for (const Work w : {Work::Transmit, Work::ReceiveClean, Work::ReceiveNoisy})
            benchmark::RegisterBenchmark(libfec_name(parity, w).c_str(), [=](benchmark::State &st) {
                libfec_bench(st, parity, w);
            });
    benchmark::RegisterBenchmark("memcpy/16x1024", memcpy_bench);

    // The rule only runs when main prints the summary, after the modules have been released, so it
    // may use medians and names but no workload.
    add_summary([] {
        std::vector<SummaryLine> lines;
        const Work works[] = {Work::Transmit, Work::ReceiveClean, Work::ReceiveNoisy};
        for (const Work w : works)
            lines.push_back(speed_line("fecplain " + std::string(work_name(w)) + " / libfec 15,11",
                                       module_name("fecplain", w), libfec_name(4, w),
                                       w == Work::ReceiveNoisy ? 10 : 20));
        // The module name carries "_d8" because default_module_cases() appends the depth to the
        // name of this module as well.
        lines.push_back(speed_line("fecweave 15/1 d8 rx_clean / libfec 15,13",
                                   module_name("fecweave-15-1_d8", Work::ReceiveClean),
                                   libfec_name(2, Work::ReceiveClean), 10));
        // Every depth beside fecplain: at least 0.6x on 1 KiB frames, 0.5x on 64 and 256 bytes.
        for (const Work w : works)
            for (const int depth : WEAVE_DEPTHS)
                for (const auto &[frames, length] : WEAVE_FRAME_SIZES)
                    lines.push_back(speed_line(
                        "fecweave d" + std::to_string(depth) + " " + work_name(w) + " " +
                            std::to_string(length) + " B / fecplain",
                        module_name("fecweave_d" + std::to_string(depth), w, frames, length),
                        module_name("fecplain", w, frames, length), length == 1024 ? 0.6 : 0.5));
        // The three sizes all add up to 16 KiB per call, so a difference in time per byte comes
        // from the frame length and not from the amount of data.
        for (const Work w : works) {
            double per_byte[3];
            bool ran = true;
            const int sizes[][2] = {{64, 256}, {16, 1024}, {4, 4096}};
            for (int i = 0; i < 3; ++i) {
                per_byte[i] = median_ns(module_name("fecplain", w, sizes[i][0], sizes[i][1])) /
                              (sizes[i][0] * sizes[i][1]);
                // A case that did not run makes its figure negative, and both lines are then left
                // out instead of being counted as missed.
                ran = ran && per_byte[i] > 0;
            }
            if (!ran)
                continue;
            const double lo = std::min({per_byte[0], per_byte[1], per_byte[2]});
            const double hi = std::max({per_byte[0], per_byte[1], per_byte[2]});
            lines.push_back({"fecplain " + std::string(work_name(w)) + " ns/B 256/1K/4K",
                             text("%.3f/%.3f/%.3f", per_byte[0], per_byte[1], per_byte[2]), "",
                             true});
            // Figures of 0.100, 0.104 and 0.112 ns per byte give 1.12x and pass; 0.120 in place of
            // the last would give 1.2x and fail.
            lines.push_back({"fecplain " + std::string(work_name(w)) + " per byte max/min",
                             text("%.3fx", hi / lo), "<= 1.15x", hi / lo <= 1.15});
        }
        // Goal 0: these are reported for information only. The ratio is memcpy's time over the
        // module's, so 0.1x means ten times slower than a plain copy.
        for (const auto &[module, w] : std::initializer_list<std::pair<const char *, Work>>{
                 {"fecplain", Work::Transmit},
                 {"fecplain", Work::ReceiveClean},
                 {"fecweave_d8", Work::Transmit},
                 {"fecweave_d8", Work::ReceiveClean},
                 {"triprep", Work::Transmit},
                 {"triprep", Work::ReceiveClean}})
            lines.push_back(speed_line(std::string(module) + " " + work_name(w) + " / memcpy",
                                       module_name(module, w), "memcpy/16x1024", 0));
        const double meter = median_ns(module_name("flipcount", Work::Frames));
        if (meter > 0)
            lines.push_back(
                {"flipcount 16 frames of 1 KiB", text("%.2f us", meter / 1e3), "", true});
        return lines;
    });
}

} // namespace kf::bench
