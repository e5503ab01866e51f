// The native triprep module driven through its exports and hooks.
#include "host/module_host.h"
#include "kfwin_host.h"
#include "reference_fcs.h"
#include "reference_kiss.h"
#include "test_util.h"
#include "triprep/triple_codec.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace kf {
namespace {

using host::ModuleHost;
using host::OptionCall;
using test::bytes;
using test::dist_path;
using test::hex;
using test::text_hex;
using Bytes = std::vector<uint8_t>;

// Fixture that loads a fresh module for each test but leaves initialisation to the test, so a test
// can look at the module or set the host's option states first.
class Triprep : public ::testing::Test {
protected:
    void SetUp() override { host = std::make_unique<ModuleHost>(dist_path("triprep.so")); }
    void TearDown() override {
        if (host && !closed)
            host->close();
    }
    void init() { host->init(); }
    std::unique_ptr<ModuleHost> host;
    // Set by a test that closes the module itself, so that TearDown does not close it a second
    // time.
    bool closed = false;
};

// The descriptor is read before init, so its name and hooks must be filled in by loading alone.
// Init must then keep the same descriptor at the same address.
TEST_F(Triprep, DescriptorBeforeAndAfterInit) {
    const PluginDescriptor *d = host->info();
    EXPECT_EQ(text_hex(d->name),
              "D2 F0 EE E5 EA F0 E0 F2 ED FB E9 20 EF EE E2 F2 EE F0 20 E1 E8 F2 EE E2");
    EXPECT_NE(d->rx_stream_hook, nullptr);
    EXPECT_NE(d->tx_stream_hook, nullptr);
    EXPECT_EQ(d->slot3, nullptr);
    EXPECT_EQ(d->slot4, nullptr);
    EXPECT_EQ(d->rx_frame_hook, nullptr);
    EXPECT_EQ(d->slot6, nullptr);
    init();
    EXPECT_EQ(host->info(), d);
}

TEST_F(Triprep, OptionProtocolBothWays) {
    // Option 6 clear and 7, 8 set already: three queries and three confirmations.
    host->recorded().option_state[7] = host->recorded().option_state[8] = true;
    // The option states have to be set before this call, because init does the querying. An option
    // found as wanted gets no change request, so no call with a 3 appears in the expected list.
    init();
    const std::vector<OptionCall> six{{6, 0, 0}, {7, 0, 0}, {8, 0, 0},
                                      {6, 1, 1}, {7, 1, 1}, {8, 1, 1}};
    EXPECT_EQ(host->recorded().option_calls, six);

    // A second host starts with all three options the wrong way round: 6 set, 7 and 8 clear. Each
    // query is then followed at once by a change call {n, 3, 0}, which makes nine calls instead of
    // six.
    ModuleHost other(dist_path("triprep.so"));
    other.recorded().option_state[6] = true;
    other.init();
    const std::vector<OptionCall> nine{{6, 0, 0}, {6, 3, 0}, {7, 0, 0}, {7, 3, 0}, {8, 0, 0},
                                       {8, 3, 0}, {6, 1, 1}, {7, 1, 1}, {8, 1, 1}};
    EXPECT_EQ(other.recorded().option_calls, nine);
    EXPECT_FALSE(other.recorded().option_state[6]);
    EXPECT_TRUE(other.recorded().option_state[7] && other.recorded().option_state[8]);
    EXPECT_EQ(other.recorded().host_prepare_calls, 0);
    other.close();
}

TEST_F(Triprep, LogHasOnlyLoadAndUnloadLines) {
    init();
    host->tx(bytes({0x41, 0xC0}));
    host->rx(bytes({0x41, 0xC0}));
    ASSERT_EQ(host->recorded().log.size(), 1u);
    EXPECT_EQ(text_hex(host->recorded().log[0]),
              "5C 62 C7 E0 E3 F0 F3 E6 E5 ED EE 20 EA EE E4 E8 F0 EE E2 E0 ED E8 E5 20 F2 F0 EE "
              "E5 EA F0 E0 F2 ED FB EC 20 EF EE E2 F2 EE F0 E5 ED E8 E5 EC");
    // Closed here and not in TearDown because the unload line is written during close, and the log
    // must still be readable afterwards.
    host->close();
    closed = true;
    ASSERT_EQ(host->recorded().log.size(), 2u);
    EXPECT_EQ(text_hex(host->recorded().log[1]),
              "5C 62 CA EE E4 E8 F0 EE E2 E0 ED E8 E5 20 F2 F0 EE E5 EA F0 E0 F2 ED FB EC 20 EF "
              "EE E2 F2 EE F0 E5 ED E8 E5 EC 20 E2 FB E3 F0 F3 E6 E5 ED EE");
}

TEST_F(Triprep, HooksCodeAndEscape) {
    init();
    // Each bit is sent three times, lowest bit first. 0x41 has bits 0 and 6 set, which become
    // coded bits 0 to 2 (07) and 18 to 20 (1C in the third byte).
    EXPECT_EQ(hex(host->tx(bytes({0xC0, 0x41, 0xC0}))), "C0 07 00 1C C0");
    EXPECT_EQ(hex(host->tx(bytes({0x04, 0xC0}))), "C0 DB DC 01 00 C0");
    EXPECT_EQ(hex(host->tx(bytes({0xC0, 0xC0}))), "");
    // Receive keeps empty frames where transmit drops them: two FENDs complete two empty frames,
    // and each comes out as C0 C0.
    EXPECT_EQ(hex(host->rx(bytes({0xC0, 0xC0}))), "C0 C0 C0 C0");
    // 0x06 holds two of the three copies of bit 0, so the majority restores 01. The single byte
    // 0x0C below is no whole group of three and decodes to an empty frame.
    EXPECT_EQ(hex(host->rx(bytes({0x06, 0x00, 0x00, 0xC0}))), "C0 01 C0");
    EXPECT_EQ(hex(host->rx(bytes({0x0C, 0xC0}))), "C0 C0");
}

TEST_F(Triprep, LongestFrameGoesOutWhole) {
    init();
    std::mt19937 rng(5);
    Bytes frame(8176);
    for (auto &b : frame)
        b = static_cast<uint8_t>(rng());
    const Bytes out = host->tx(test::kiss_frame(frame));
    const Bytes coded = test::kiss_payloads(out).at(0);
    ASSERT_EQ(coded.size(), 3u * 8176);
    auto codec = std::make_unique<TripleCodec>();
    Bytes decoded = coded;
    // Decoding works in place and returns the shorter length, which trims the buffer. The coded
    // length, 24528, fits the 16-bit argument.
    decoded.resize(triple_decode(*codec, decoded.data(), static_cast<uint16_t>(decoded.size())));
    EXPECT_EQ(decoded, frame);
    // Every byte 0x04 codes to C0 01 00: the worst case of escaping.
    const Bytes worst = host->tx(test::kiss_frame(Bytes(8176, 0x04)));
    // The C0 is escaped to DB DC, so each input byte takes four bytes on the wire, and the two
    // FENDs bring the total to 32706.
    EXPECT_EQ(worst.size(), 4u * 8176 + 2);
}

TEST_F(Triprep, TwoStationsInLoopBack) {
    init();
    ModuleHost far(dist_path("triprep.so"));
    far.init();
    std::mt19937 rng(9);
    // Coded frames up to the receiver's frame limit come back whole, after the empty frame
    // that the opening FEND completes.
    for (size_t len = 1; len <= 2725; len += (len < 64 ? 1 : 131)) {
        // Lengths 1 to 64 are tried one by one, then in steps of 131 (195, 326 and so on) up to
        // 2684, which codes to 8052 bytes.
        Bytes frame(len);
        for (auto &b : frame)
            b = static_cast<uint8_t>(rng());
        const Bytes sent = host->tx(test::kiss_frame(frame));
        Bytes expect{0xC0, 0xC0};
        const Bytes tail = test::kiss_frame(frame);
        expect.insert(expect.end(), tail.begin(), tail.end());
        EXPECT_EQ(far.rx(sent), expect) << len;
    }
    // TearDown closes the fixture's own host only, so the second module is closed here.
    far.close();
}

TEST_F(Triprep, IdleTimerAndClose) {
    init();
    host->rx(bytes({0x41, 0x42, 0x43, 0x44, 0x45}));
    EXPECT_EQ(headless::pending_timers(), 1);
    headless::advance_clock(1000);
    EXPECT_EQ(headless::pending_timers(), 0);
    // The five bytes held a whole group of three, so an empty frame here shows that the timer
    // discarded the partial frame.
    EXPECT_EQ(hex(host->rx(bytes({0xC0}))), "C0 C0");
    // A pending timer is stopped at close.
    host->rx(bytes({0x41}));
    EXPECT_EQ(headless::pending_timers(), 1);
    host->close();
    closed = true;
    EXPECT_EQ(headless::pending_timers(), 0);
}

} // namespace
} // namespace kf
