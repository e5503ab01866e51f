// kisslab driving the built modules through their exports.
#include "host/fecweave_depth.h"
#include "lab/channel/frames.h"
#include "lab/link/modules.h"
#include "lab/link/simulation.h"
#include "lab/link/station.h"
#include "lab/link/sweep.h"

#include <gtest/gtest.h>

#include <vector>

namespace kf::lab {
namespace {

// Comes from the build as a macro. The tests here that load or probe a module expect it already
// built in this directory or its 15-1 subdirectory.
const std::string DIST = KF_TEST_DIST_DIR;

// Nothing tells the probe what a module does except its name and what it finds there, so each row
// pins the whole finding. flipcount and none share the shape None and differ only in the meter
// flag. The two fecweave builds differ only in t, the errors corrected per code word, which stays
// 0 for a shape that is not Reed-Solomon.
TEST(Modules, ShapesFoundFromCodedLengths) {
    struct Case {
        const char *name;
        CodeShape::Kind kind;
        int t;
        bool depth, meter;
    } cases[] = {
        {"fecweave", CodeShape::Kind::ReedSolomon, 2, true, false},
        {"fecweave-15-1", CodeShape::Kind::ReedSolomon, 1, true, false},
        {"fecplain", CodeShape::Kind::ReedSolomon, 2, false, false},
        {"triprep", CodeShape::Kind::Triple, 0, false, false},
        {"flipcount", CodeShape::Kind::None, 0, false, true},
        {"none", CodeShape::Kind::None, 0, false, false},
    };
    for (const auto &c : cases) {
        ModuleRef ref;
        std::string error;
        ASSERT_TRUE(probe_module(DIST, c.name, ref, error)) << c.name << ": " << error;
        EXPECT_EQ(ref.shape.kind, c.kind) << c.name;
        EXPECT_EQ(ref.shape.rs_t, c.t) << c.name;
        EXPECT_EQ(ref.has_depth, c.depth) << c.name;
        EXPECT_EQ(ref.meter, c.meter) << c.name;
    }
    // Named by its file, the one-error build still gets its deliverable name.
    ModuleRef ref;
    // Both builds have the file name fecweave.so, so the base name alone would give the one-error
    // build the name of the two-error one.
    std::string error;
    ASSERT_TRUE(probe_module(DIST, DIST + "/15-1/fecweave.so", ref, error)) << error;
    EXPECT_EQ(ref.name, "fecweave-15-1");
}

// Two failures must stay apart: a known name whose file is absent says "not built", an unknown
// name says it is "neither a module name".
TEST(Modules, MissingModulesAndWrongChains) {
    ModuleRef ref;
    std::string error;
    EXPECT_FALSE(probe_module("/nonexistent", "fecplain", ref, error));
    EXPECT_NE(error.find("not built"), std::string::npos) << error;
    EXPECT_FALSE(probe_module(DIST, "fecfancy", ref, error));
    EXPECT_NE(error.find("neither a module name"), std::string::npos) << error;
    Chain chain;
    // Order matters in a chain: the meter flipcount may follow a codec but not precede it, and two
    // codecs in one chain are refused.
    EXPECT_FALSE(resolve_chain(DIST, "flipcount+fecplain", chain, error));
    EXPECT_FALSE(resolve_chain(DIST, "fecplain+triprep", chain, error));
    ASSERT_TRUE(resolve_chain(DIST, "fecplain+flipcount", chain, error)) << error;
    EXPECT_EQ(chain.name(), "fecplain+flipcount");
}

// The depth typed into the window reaches the coder: it changes how a long frame goes out.
TEST(Modules, DepthReachesTheInterleaver) {
    std::string error;
    auto station = host::ModuleHost::load(DIST + "/fecweave.so", error);
    ASSERT_TRUE(station) << error;
    station->init();
    Rng rng(3);
    // In the worst case KISS escapes every byte to two, so 60 bytes need up to 120, and two more
    // for the framing: 122.
    std::vector<uint8_t> frame(60), stream(2 * 60 + 2);
    make_frame(rng, frame.data(), frame.size());
    const size_t n = kiss_escape(frame.data(), frame.size(), stream.data());
    // The output is copied out at once, so comparing two calls does not depend on how long the
    // returned pointer stays good. The same escaped frame goes in each time, which leaves the
    // depth as the only thing that changes.
    auto coded = [&] {
        int32_t len = 0;
        const uint8_t *out = station->tx(stream.data(), static_cast<int32_t>(n), len);
        return std::vector<uint8_t>(out, out + len);
    };
    // Taken before any depth is set. Depth 4 must change the bytes and depth 1 must bring these
    // very bytes back, so the module starts out equal to depth 1 and an earlier call leaves no
    // trace in a later one.
    const auto plain = coded();
    ASSERT_TRUE(host::set_fecweave_depth(*station, 4));
    EXPECT_NE(coded(), plain);
    ASSERT_TRUE(host::set_fecweave_depth(*station, 1));
    EXPECT_EQ(coded(), plain);
    station->close();
}

// The base that the simulation and sweep tests start from: 300 frames of 57 bytes over a channel
// that flips no bit. Tests then overwrite the fields they study. Callers pass -1 when they choose
// no depth. A chain that fails to resolve is recorded but does not end the calling test, since
// ASSERT cannot be used in a function that returns a value.
PointSetup clean_point(const std::string &chain_text, int depth) {
    PointSetup setup;
    std::string error;
    EXPECT_TRUE(resolve_chain(DIST, chain_text, setup.chain, error)) << error;
    setup.channel.kind = ChannelKind::BinarySymmetric;
    setup.channel.p = 0;
    setup.depth = depth;
    setup.length = 57;
    setup.limits.frames = 300;
    return setup;
}

// With no flips the codecs must be transparent, so one frame not intact points at the chain or the
// simulation, never at chance.
TEST(Simulation, CleanChannelDeliversEveryFrame) {
    for (const auto &[chain, depth] :
         std::vector<std::pair<std::string, int>>{{"fecweave", 16},
                                                  {"fecweave-15-1", 3},
                                                  {"fecplain", -1},
                                                  {"triprep", -1},
                                                  {"none", -1},
                                                  {"fecplain+flipcount", -1}}) {
        const PointResult r = run_point(clean_point(chain, depth));
        ASSERT_TRUE(r.error.empty()) << chain << ": " << r.error;
        EXPECT_EQ(r.frames, 300u) << chain;
        EXPECT_EQ(r.intact, 300u) << chain;
        EXPECT_EQ(r.damaged + r.lost + r.channel_flips, 0u) << chain;
        // Only the chains whose name begins with fec are held to a count of zero here; for triprep
        // and none these two fields are not checked.
        if (chain.rfind("fec", 0) == 0) {
            EXPECT_EQ(r.corrected_frames, 0) << chain;
            EXPECT_EQ(r.missed_frames, 0) << chain;
        }
    }
}

// Damage the receiver cannot see: with every bit flipped, triprep's majority turns every bit,
// so every frame arrives damaged and fails its FCS.
TEST(Simulation, EveryBitFlipped) {
    PointSetup setup = clean_point("triprep", -1);
    setup.channel.p = 1;
    const PointResult r = run_point(setup);
    EXPECT_EQ(r.damaged, 300u);
    EXPECT_EQ(r.intact + r.lost + r.undetected, 0u);
    // A 1 goes out as 111, arrives as 000 and is voted 0. Each compared bit is thus wrong, and the
    // errors equal the bits.
    EXPECT_EQ(r.residual_bit_errors, r.residual_bits);
}

// The seed fixes the noise, so repeated runs must agree in what the channel did and in what the
// codec made of it.
TEST(Simulation, SameSeedSameResult) {
    PointSetup setup = clean_point("fecplain", -1);
    setup.channel.p = 0.01;
    setup.limits.frames = 2000;
    const PointResult a = run_point(setup);
    const PointResult b = run_point(setup);
    EXPECT_EQ(a.intact, b.intact);
    EXPECT_EQ(a.corrected_frames, b.corrected_frames);
    EXPECT_EQ(a.channel_flips, b.channel_flips);
    setup.seed = 2;
    // Guards against a seed that is ignored, which the equalities above would not notice. Both
    // runs are deterministic, so the inequality cannot fail now and then by chance.
    EXPECT_NE(run_point(setup).channel_flips, a.channel_flips);
}

// A frame of 57 bytes has 456 bits, and 0.99^456 is about 0.01, so nearly every uncoded frame is
// damaged. The 25th damaged one comes after about 25 frames, far below the bound of 100 and the
// limit of 100000. The count must be exactly 25, with no later frames added to it.
TEST(Simulation, StopsAfterDamagedFrames) {
    PointSetup setup = clean_point("none", -1);
    setup.channel.p = 0.01;
    setup.limits.frames = 100000;
    setup.limits.damaged = 25;
    const PointResult r = run_point(setup);
    EXPECT_EQ(r.damaged, 25u);
    EXPECT_LT(r.frames, 100u);
}

// Many frames go to a hook per call; what each frame became must not depend on how many. The
// hdlc line loses frames, splits them and delivers pieces of other lengths, which go alone.
TEST(Simulation, SameCountsWhateverTheFramesPerCall) {
    // Gathers the totals in one vector, so that a single comparison covers them and a failure
    // prints both sets.
    auto counts = [](const PointResult &r) {
        return std::vector<uint64_t>{r.frames,
                                     r.intact,
                                     r.damaged,
                                     r.undetected,
                                     r.lost,
                                     r.framing_lost,
                                     r.channel_flips,
                                     r.residual_bits,
                                     r.residual_bit_errors,
                                     r.meter_false_references};
    };
    struct Line {
        Framing framing;
        bool partial;
        double p;
    } lines[] = {
        {Framing::Raw, false, 2e-2}, {Framing::Hdlc, false, 1e-2}, {Framing::Hdlc, true, 3e-2}};
    for (const auto &[chain, depth] :
         std::vector<std::pair<std::string, int>>{{"fecweave", 5},
                                                  {"fecplain", -1},
                                                  {"triprep", -1},
                                                  {"none", -1},
                                                  {"fecplain+flipcount", -1},
                                                  {"flipcount", -1}}) {
        for (const Line &l : lines) {
            // With 37 a run can reach its limit in the middle of a call. Frames of that call
            // beyond the limit must then stay out of the counts, as they would with one frame per
            // call.
            for (uint64_t damaged : {uint64_t{0}, uint64_t{37}}) {
                PointSetup setup = clean_point(chain, depth);
                setup.channel.p = l.p;
                setup.framing = l.framing;
                setup.deliver_partial = l.partial;
                setup.limits.frames = 700;
                setup.limits.damaged = damaged;
                // One frame per call is the reference, as no frame can then affect another within
                // a call.
                setup.frames_per_call = 1;
                const PointResult one = run_point(setup);
                const std::string what = chain + " " + framing_name(l.framing) +
                                         (l.partial ? " partial" : "") +
                                         " damaged<=" + std::to_string(damaged);
                ASSERT_TRUE(one.error.empty()) << what << ": " << one.error;
                // Without damaged or lost frames the comparison below would prove little, since
                // intact frames are the easy case.
                EXPECT_GT(one.damaged + one.lost, 0u) << what;
                // 700 is not a multiple of 3: where all frames are grouped, 233 calls take 699 and
                // the last call carries a single one.
                for (unsigned per_call : {3u, 0u}) {
                    setup.frames_per_call = per_call;
                    const PointResult many = run_point(setup);
                    const std::string how = what + ", " + std::to_string(per_call) + " per call";
                    ASSERT_TRUE(many.error.empty()) << how << ": " << many.error;
                    EXPECT_EQ(counts(many), counts(one)) << how;
                    // Equal totals could still hide results credited to the wrong frames or
                    // reported in another order, so the logs must match too.
                    EXPECT_EQ(many.receiver_log, one.receiver_log) << how;
                    EXPECT_EQ(many.meter_log, one.meter_log) << how;
                }
            }
        }
    }
}

// Each point has its own seed, so the counts do not depend on how many workers share the points.
TEST(Sweep, SameCountsWhateverTheNumberOfWorkers) {
    // Three chains at two error rates give six points, with seeds 100 to 105 fixed before the
    // sweep starts.
    std::vector<PointSetup> points;
    uint64_t seed = 100;
    for (const char *chain : {"fecplain", "triprep", "fecweave-15-1"})
        for (double p : {3e-3, 1e-2}) {
            PointSetup setup = clean_point(chain, -1);
            setup.channel.p = p;
            setup.limits.frames = 1500;
            setup.seed = seed++;
            points.push_back(setup);
        }
    SweepOptions one;
    one.jobs = 1;
    one.progress = false;
    // Copied before jobs changes, so the two sweeps differ only in the number of workers and in
    // the callback.
    SweepOptions many = one;
    many.jobs = 4;
    std::vector<int> seen(points.size(), 0);
    // Each index has its own int, sized beforehand, so reports of different points never touch the
    // same element.
    many.on_finished = [&](size_t i, const PointResult &) { ++seen[i]; };
    const auto a = run_sweep(points, one).results;
    const auto b = run_sweep(points, many).results;
    // Each point must be reported exactly once, whatever the order in which they finish.
    EXPECT_EQ(seen, std::vector<int>(points.size(), 1));
    ASSERT_EQ(a.size(), points.size());
    ASSERT_EQ(b.size(), points.size());
    // Results are matched by the index of the point, not by the order of finishing, which varies
    // with four workers.
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_GT(a[i].damaged, 0u) << i;
        EXPECT_EQ(a[i].intact, b[i].intact) << i;
        EXPECT_EQ(a[i].channel_flips, b[i].channel_flips) << i;
        EXPECT_EQ(a[i].corrected_frames, b[i].corrected_frames) << i;
    }
}

// A failure while a finished point is handed on stops the others and comes out of run_sweep.
TEST(Sweep, AFailingConsumerStopsTheSweep) {
    // Equal copies of one long point, so both workers finish at about the same time and a second
    // result is likely to be waiting when the first one fails.
    std::vector<PointSetup> points(6, clean_point("triprep", -1));
    for (auto &p : points)
        p.limits.frames = 200000;
    SweepOptions options;
    options.jobs = 2;
    options.progress = false;
    size_t calls = 0;
    options.on_finished = [&](size_t, const PointResult &) {
        ++calls;
        throw std::runtime_error("disk full");
    };
    EXPECT_THROW(run_sweep(points, options), std::runtime_error);
    // Counted before the throw, so 1 means that no other result was handed on after the failure.
    EXPECT_EQ(calls, 1u);
}

} // namespace
} // namespace kf::lab
