// The real software modems as channels: the prediction from a capture of uncoded frames against
// coded frames measured through the same modem, and the processes and files of a run.
#include "lab/channel/frames.h"
#include "lab/channel/kiss_port.h"
#include "lab/channel/modem.h"
#include "lab/cli/command_fit.h"
#include "lab/link/modules.h"
#include "lab/link/simulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace kf::lab {
namespace {

const std::string DIST = KF_TEST_DIST_DIR;

void write_kiss(const std::string &path, const std::vector<std::vector<uint8_t>> &frames) {
    std::vector<uint8_t> bytes;
    for (const auto &f : frames)
        kiss_append(f.data(), f.size(), bytes);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.flush());
}

size_t modem_temp_dirs(const std::filesystem::path &under) {
    size_t n = 0;
    for (const auto &entry : std::filesystem::directory_iterator(under))
        n += entry.path().filename().string().rfind("kisslab-modem-", 0) == 0 ? 1 : 0;
    return n;
}

// A capture through the modem as gen --coded-lengths makes one: frames of the operator's length
// (100 bytes) and of the coded length (138) in turn, each its own random bytes. From it fecplain
// is predicted as simulate --replay does, and measured through the modem at the same ratio with
// other noise: within 3 standard errors of both, the capture's own included (the prediction is a
// share of its 138-byte frames). Over the HDLC modem a loss per byte from the 100-byte frames
// alone is too optimistic for 138-byte ones; the prediction must come from the frames of the
// coded length.
TEST(RealModem, PredictionFromACaptureHoldsForCodedFrames) {
    struct Case {
        ModemKind kind;
        double snr_db;
        Framing framing;
    } cases[] = {
        {ModemKind::Minimodem, -1.0, Framing::Raw},
        {ModemKind::DireWolf, -2.5, Framing::Hdlc},
    };
    constexpr size_t LENGTH = 100, CODED = 138, CAPTURED = 600, MEASURED = 300;
    // Its own directory, so that two builds running this test at once do not share one.
    const auto dir =
        std::filesystem::temp_directory_path() / ("kf_modem_test-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The runs make their temporary directories here, to be seen gone afterwards.
    const char *tmpdir = std::getenv("TMPDIR");
    const std::string saved_tmpdir = tmpdir != nullptr ? tmpdir : "";
    setenv("TMPDIR", dir.c_str(), 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(modem_name(c.kind));
        Rng rng(7);
        std::vector<std::vector<uint8_t>> sent;
        for (size_t i = 0; i < CAPTURED; ++i) {
            sent.emplace_back(i % 2 == 0 ? LENGTH : CODED);
            make_frame(rng, sent.back().data(), sent.back().size());
        }
        std::vector<std::vector<uint8_t>> received;
        std::string error;
        ASSERT_TRUE(run_modem({c.kind, c.snr_db, 21}, sent, received, error)) << error;
        const std::string cap = (dir / "cap.kiss").string(),
                          sent_path = (dir / "sent.kiss").string();
        write_kiss(cap, received);
        write_kiss(sent_path, sent);

        CaptureSource source;
        source.path = cap;
        source.sent_path = sent_path;
        source.framing = c.framing;
        CaptureChannel fitted;
        ASSERT_TRUE(fit_capture(source, fitted, error)) << error;
        // Frames are lost on both modems, and the fit knows it.
        EXPECT_LT(fitted.loss.kept, 0.97);
        ASSERT_EQ(fitted.capture.by_length.size(), 2u);
        EXPECT_EQ(fitted.capture.by_length[1].sent, CAPTURED / 2);

        PointSetup predicted;
        ASSERT_TRUE(resolve_chain(DIST, "fecplain", predicted.chain, error)) << error;
        PointSetup measured = predicted;
        predicted.channel = replay_channel(source, fitted);
        predicted.framing = c.framing;
        predicted.limits.frames = 20000;
        measured.channel.kind = ChannelKind::Modem;
        measured.channel.modem = c.kind;
        measured.channel.snr_db = c.snr_db;
        measured.limits.frames = MEASURED;
        measured.seed = 99;
        const PointResult p = run_point(predicted), m = run_point(measured);
        ASSERT_EQ(p.error, "");
        ASSERT_EQ(m.error, "");
        ASSERT_EQ(m.frames, MEASURED);
        ASSERT_EQ(p.coded_length, static_cast<int>(CODED));
        EXPECT_TRUE(p.replayed_by_frame);
        const double pp = static_cast<double>(p.intact) / p.frames;
        const double pm = static_cast<double>(m.intact) / m.frames;
        const double se = std::sqrt(pp * (1 - pp) / p.frames + pp * (1 - pp) / (CAPTURED / 2) +
                                    pm * (1 - pm) / m.frames);
        EXPECT_NEAR(pp, pm, 3 * se) << "predicted " << pp << ", measured " << pm;
        // The point is not trivially near: some frames arrive, some do not.
        EXPECT_GT(pm, 0.05);
        EXPECT_LT(pm, 0.95);
    }
    if (saved_tmpdir.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", saved_tmpdir.c_str(), 1);
    EXPECT_EQ(modem_temp_dirs(dir), 0u) << "a run left its temporary directory";
    std::filesystem::remove_all(dir);
}

TEST(RealModem, MissingProgramIsAClearFailure) {
    // The programs are looked up on the search path; with none, the run says which is missing.
    const char *path = std::getenv("PATH");
    const std::string saved = path != nullptr ? path : "";
    setenv("PATH", "/nonexistent", 1);
    std::vector<std::vector<uint8_t>> received;
    std::string error;
    const bool ran = run_modem({ModemKind::Minimodem, 0, 1}, {{1, 2, 3}}, received, error);
    setenv("PATH", saved.c_str(), 1);
    EXPECT_FALSE(ran);
    EXPECT_NE(error.find("minimodem"), std::string::npos) << error;
}

} // namespace
} // namespace kf::lab
