// Every native module through the lifecycle a real host may drive: initialised twice without a
// close, used after its close, and loaded and unloaded a thousand times.
#include "host/module_host.h"
#include "host_window.h"
#include "kfwin_host.h"
#include "reference_fcs.h"
#include "reference_kiss.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <malloc.h>
#include <memory>
#include <ostream>
#include <random>

namespace kf {
namespace {

using host::ModuleHost;
using test::dist_path;
using Bytes = std::vector<uint8_t>;

struct Module {
    const char *file;
    bool has_window;
    bool has_stream;
};

void PrintTo(const Module &m, std::ostream *os) {
    *os << m.file;
}

std::string module_name(const ::testing::TestParamInfo<Module> &param_info) {
    std::string name = param_info.param.file;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

const Module ALL_MODULES[] = {{"triprep.so", false, true},
                              {"fecweave.so", true, true},
                              {"15-1/fecweave.so", true, true},
                              {"fecplain.so", true, true},
                              {"flipcount.so", true, false}};

// Traffic that moves the module's counters: noise and a looped-back frame through the receive
// hook, or intact and damaged frames through the frame hook.
void count_something(ModuleHost &host) {
    std::mt19937 rng(3);
    Bytes noise(3000);
    for (auto &b : noise)
        b = static_cast<uint8_t>(rng());
    const Bytes frame = test::with_fcs(Bytes(noise.begin(), noise.begin() + 40));
    Bytes damaged = frame;
    damaged[5] ^= 0x21;
    if (host.info()->rx_stream_hook != nullptr) {
        host.rx(noise);
        host.rx(host.tx(test::kiss_frame(frame)));
    } else {
        host.frame(frame);
        host.frame(damaged);
    }
}

// The log lines after the last load line: what close reported.
std::vector<std::string> close_lines(const ModuleHost &host) {
    const std::string load = host.recorded().log.front();
    std::vector<std::string> lines;
    for (const std::string &line : host.recorded().log)
        if (line == load)
            lines.clear();
        else
            lines.push_back(line);
    return lines;
}

class Lifecycle : public ::testing::TestWithParam<Module> {};
INSTANTIATE_TEST_SUITE_P(AllModules, Lifecycle, ::testing::ValuesIn(ALL_MODULES), module_name);

TEST_P(Lifecycle, InitTwiceKeepsOneWindowAndTheCounts) {
    const size_t windows = GetParam().has_window ? 1 : 0;
    auto twice = std::make_unique<ModuleHost>(dist_path(GetParam().file));
    twice->init();
    count_something(*twice);
    // Initialised again for another main window: the window moves there, the counts stay.
    const platform::WindowHandle first_main = twice->main_window();
    const platform::WindowHandle second_main = platform::create_host_window();
    twice->recorded().context.main_window = second_main;
    twice->init();
    EXPECT_EQ(platform::owned_windows(first_main).size(), 0u);
    EXPECT_EQ(platform::owned_windows(second_main).size(), windows);
    twice->close();
    EXPECT_EQ(platform::owned_windows(second_main).size(), 0u);

    ModuleHost once(dist_path(GetParam().file));
    once.init();
    count_something(once);
    once.close();
    EXPECT_EQ(close_lines(*twice), close_lines(once));
    EXPECT_EQ(twice->recorded().log.size(), once.recorded().log.size() + 1)
        << "a load line for each init";

    twice.reset(); // unloaded, then the main windows go
    platform::destroy_host_window(second_main);
    EXPECT_FALSE(platform::is_window(second_main));
}

// Bytes in use on the heap, as the allocator counts them.
size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

TEST_P(Lifecycle, ThousandLoadsLeaveTheHeapFlat) {
    {
        // Heap statistics that do not see an allocation (another allocator in front of the
        // C library's) cannot measure anything here.
        const size_t before = heap_in_use();
        auto probe = std::make_unique<std::array<uint8_t, 1 << 16>>();
        if (heap_in_use() < before + (1 << 16))
            GTEST_SKIP() << "the heap statistics do not follow this process's allocations";
    }
    // Each cycle grows a stream module's output buffer beyond its normal size, so the unload
    // must give it back.
    const Bytes large = test::kiss_frame(Bytes(5000, 0xC0));
    auto cycle = [&] {
        ModuleHost host(dist_path(GetParam().file));
        host.init();
        if (GetParam().has_stream) {
            host.tx(large);
            host.rx(large);
        } else {
            host.frame(large);
        }
        host.close();
    };
    constexpr int WARM_UP = 20, CYCLES = 1000;
    for (int i = 0; i < WARM_UP; ++i)
        cycle();
    const size_t warm = heap_in_use();
    for (int i = WARM_UP; i < CYCLES; ++i)
        cycle();
    const size_t after = heap_in_use();
    EXPECT_LE(after, warm + 4096) << "grew by " << after - warm << " bytes over "
                                  << CYCLES - WARM_UP << " cycles";
}

class StreamLifecycle : public ::testing::TestWithParam<Module> {};
INSTANTIATE_TEST_SUITE_P(StreamModules, StreamLifecycle,
                         ::testing::Values(ALL_MODULES[0], ALL_MODULES[1], ALL_MODULES[2],
                                           ALL_MODULES[3]),
                         module_name);

TEST_P(StreamLifecycle, InitTwiceKeepsOneIdleTimer) {
    ModuleHost host(dist_path(GetParam().file));
    host.init();
    host.rx({0x41, 0x42});
    EXPECT_EQ(headless::pending_timers(), 1);
    host.init();
    EXPECT_EQ(headless::pending_timers(), 1);
    host.rx({0x43});
    EXPECT_EQ(headless::pending_timers(), 1);
    host.close();
    EXPECT_EQ(headless::pending_timers(), 0);
}

TEST_P(StreamLifecycle, ReceiveAfterCloseArmsNoTimer) {
    ModuleHost host(dist_path(GetParam().file));
    host.init();
    host.close();
    host.rx({0x41, 0x42});
    EXPECT_EQ(headless::pending_timers(), 0);
    // Initialised again, the module arms its timer as before.
    host.init();
    host.rx({0x43});
    EXPECT_EQ(headless::pending_timers(), 1);
    host.close();
    EXPECT_EQ(headless::pending_timers(), 0);
}

} // namespace
} // namespace kf
