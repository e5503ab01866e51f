// Every hook of every DLL under Wine with the largest inputs: a 1 MiB chunk of random bytes and a
// thousand back-to-back frames of the frame limit, after which each module still works.
#include "control_ids.h"
#include "test_host/dist_dir.h"
#include "test_host/plugin_host.h"
#include "test_host/window_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace kfw {
namespace {

constexpr size_t FRAME_LIMIT = 8176;

Bytes random_bytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto &b : out)
        b = static_cast<uint8_t>(rng());
    return out;
}

struct StreamModule {
    const char *dll;
    size_t coded_of_limit;   // transmit: coded length of a frame of the limit
    size_t decoded_of_limit; // receive: decoded length of a received frame of the limit
};

class HostileStream : public ::testing::TestWithParam<StreamModule> {};

INSTANTIATE_TEST_SUITE_P(Dlls, HostileStream,
                         ::testing::Values(StreamModule{"triprep.dll", 3 * FRAME_LIMIT,
                                                        FRAME_LIMIT / 3},
                                           StreamModule{"fecweave.dll", 11150, 5995},
                                           StreamModule{"15-1/fecweave.dll", 9434, 7085},
                                           StreamModule{"fecplain.dll", 11150, 5995}),
                         [](const auto &param_info) {
                             std::string name = param_info.param.dll;
                             for (auto &c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST_P(HostileStream, LargestInputsThroughBothHooks) {
    Host host;
    Station station(dist_path(GetParam().dll), "hostile");
    station.init(host.context());

    const Bytes noise = random_bytes(1 << 20, 7);
    station.tx(noise);
    station.rx(noise);

    // A thousand frames of the frame limit in one chunk: each goes out whole.
    const Bytes frame = with_fcs(random_bytes(FRAME_LIMIT - 2, 11));
    Bytes burst{0xC0};
    for (int i = 0; i < 1000; ++i) {
        const Bytes one = kiss(frame);
        burst.insert(burst.end(), one.begin(), one.end());
    }
    // The leading FEND first completes whatever the noise left held.
    auto last_thousand = [](std::vector<Bytes> frames) {
        EXPECT_TRUE(frames.size() == 1000u || frames.size() == 1001u) << frames.size();
        frames.erase(frames.begin(), frames.end() - std::min<size_t>(frames.size(), 1000));
        return frames;
    };
    const std::vector<Bytes> sent = last_thousand(unkiss(station.tx(burst)));
    ASSERT_EQ(sent.size(), 1000u);
    for (const Bytes &coded : sent)
        ASSERT_EQ(coded.size(), GetParam().coded_of_limit);
    const std::vector<Bytes> received = last_thousand(unkiss(station.rx(burst)));
    ASSERT_EQ(received.size(), 1000u);
    for (const Bytes &decoded : received)
        ASSERT_EQ(decoded.size(), GetParam().decoded_of_limit);

    // The module still codes and decodes ordinary frames afterwards.
    Station remote(dist_path(GetParam().dll), "hostile-far");
    remote.init(host.context());
    const Bytes small = with_fcs(random_bytes(100, 13));
    const std::vector<Bytes> back = unkiss(remote.rx(station.tx(kiss(small))));
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.back(), small);
    remote.close();
    station.close();
}

TEST(HostileFrames, FlipcountTakesAnyFrameLength) {
    Host host;
    Station station(dist_path("flipcount.dll"), "hostile");
    station.init(host.context());
    const Bytes noise = random_bytes(1 << 20, 3);
    EXPECT_EQ(frame_hook(station, noise), 0);
    // An intact frame far beyond the reference buffer is intact, and the meter goes on working.
    const Bytes huge = with_fcs(random_bytes((1 << 20) - 2, 5));
    EXPECT_EQ(frame_hook(station, huge), 1);
    const Bytes limit = with_fcs(random_bytes(FRAME_LIMIT - 2, 9));
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(frame_hook(station, limit), 1) << i;
    const Bytes reference = with_fcs(random_bytes(62, 1));
    EXPECT_EQ(frame_hook(station, reference), 1);
    Bytes damaged = reference;
    damaged[0] ^= 0x07;
    EXPECT_EQ(frame_hook(station, damaged), 0);
    const std::vector<HWND> windows = owned_windows(host.main_window());
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(field(windows[0], ids::FLIPCOUNT_ERRORS), "3");
    station.close();
}

} // namespace
} // namespace kfw
