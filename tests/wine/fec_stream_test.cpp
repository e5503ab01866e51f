// A Reed-Solomon plug-in DLL in service: the module frame and its log, the window fields after
// receive calls, the typed depth, and two copies of the DLL as two stations.
#include "control_ids.h"
#include "fec_support.h"
#include "test_host/call_probe.h"

#include <gtest/gtest.h>

namespace kfw {
namespace {

// PluginInit has not been called here, so the name and both hooks must be present as soon as the
// DLL is loaded.
TEST(FecLifecycle, DescriptorSlotsAndName) {
    Station station(fec_dll(), "descriptor");
    const DescriptorSlots slots = station.descriptor();
    const auto *name = reinterpret_cast<const char *>(static_cast<uintptr_t>(slots[0]));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(to_hex(Bytes(name, name + std::strlen(name))), to_hex(fec_build().name));
    for (int slot : {1, 2}) {
        EXPECT_NE(slots[slot], 0u) << slot;
        // A non-zero slot is not enough: the address must also lie inside this copy of the DLL.
        EXPECT_TRUE(in_module(station.module(), reinterpret_cast<const void *>(slots[slot])));
    }
    for (int slot : {3, 4, 5, 6})
        EXPECT_EQ(slots[slot], 0u) << slot;
}

TEST(FecLifecycle, CallingConventionOfExportsAndHooks) {
    // Declared before the station so that it is destroyed after it, and the probe outlives the DLL
    // that reports to it.
    FecBench bench;
    Station station(fec_dll(), "abi");
    const ContextWords context = bench.probe.context();
    const ProbedCall init =
        probe_call(reinterpret_cast<const void *>(station.plugin_init()), {arg(context.data())});
    // The callee removes its one four-byte argument, as in stdcall. The hooks below take two
    // arguments and remove none, leaving the stack to the caller as in cdecl. A mismatch would
    // shift the host's stack on each call.
    EXPECT_EQ(init.popped, 4) << "PluginInit removes its argument";
    EXPECT_TRUE(init.saved_kept);
    for (int slot : {1, 2}) {
        const Bytes chunk = kiss(pattern_frame(20, 3));
        int32_t length = static_cast<int32_t>(chunk.size());
        const ProbedCall hook =
            probe_call(reinterpret_cast<const void *>(station.descriptor()[slot]),
                       {arg(chunk.data()), arg(&length)});
        EXPECT_EQ(hook.popped, 0) << slot;
        EXPECT_TRUE(hook.saved_kept) << slot;
        EXPECT_NE(hook.result, 0u) << slot;
    }
    const ProbedCall close = probe_call(reinterpret_cast<const void *>(station.plugin_close()), {});
    EXPECT_EQ(close.popped, 0);
    EXPECT_TRUE(close.saved_kept);
    // One load line from PluginInit, then the corrected count, the missed count and the unload
    // line from PluginClose.
    EXPECT_EQ(bench.probe.lines().size(), 4u);
}

TEST(FecLifecycle, LoadLineLastAndCloseLinesAroundTheWindow) {
    // How many frames to damage within and beyond repair, with the counter texts that the window
    // and the closing log lines must then show.
    struct Case {
        int repaired, beyond_repair;
        const char *corrected, *missed;
    };
    for (const Case &c : {Case{0, 0, "0", "0"}, Case{2, 1, "2", "1"}}) {
        SCOPED_TRACE(std::string("counts ") + c.corrected + " and " + c.missed);
        FecBench bench;
        auto s = bench.open(std::string("log") + c.corrected);
        // Initialisation: the option protocol, then the window, the load line last.
        ASSERT_EQ(bench.probe.events.size(), 1u);
        EXPECT_EQ(to_hex(bench.probe.events[0].text), to_hex(fec_build().load_line));
        // The probe notes the number of windows at the moment each line is logged, so the order of
        // window and log can be checked after the event.
        EXPECT_EQ(bench.probe.events[0].owned_windows, 1u) << "the window exists at the load line";
        EXPECT_EQ(bench.host.events.size(), 8u) << describe(bench.host.events);
        for (const HostEvent &e : bench.host.events)
            EXPECT_EQ(e.kind, HostEvent::Option);

        const Bytes frame = pattern_frame(24, 7);
        for (int i = 0; i < c.repaired; ++i) {
            Bytes coded = s->send(frame);
            // One flipped bit spoils a single nibble, which is a single code symbol, so the frame
            // can be repaired.
            coded[2] ^= 0x04;
            s->receive(coded);
        }
        for (int i = 0; i < c.beyond_repair; ++i) {
            Bytes coded = s->send(frame);
            // Twelve bytes are 24 nibbles, and all but one of them change (0x5A + 6 is 0x60, whose
            // low nibble is zero). The first codeword of 15 loses 14 symbols, while no
            // Reed-Solomon code of that length corrects more than 7.
            for (size_t k = 0; k < 12; ++k)
                coded[k] ^= static_cast<uint8_t>(0x5A + k);
            s->receive(coded);
        }
        EXPECT_EQ(s->counters(), std::make_pair(std::string(c.corrected), std::string(c.missed)));
        s->close();

        const std::vector<ProbeEvent> &e = bench.probe.events;
        // The load line is event 0, and closing adds the other three. The two result lines still
        // find the window, so the counters must be logged before it is destroyed.
        ASSERT_EQ(e.size(), 4u);
        EXPECT_EQ(to_hex(e[1].text), to_hex(result_line(CORRECTED_PREFIX, c.corrected)));
        EXPECT_EQ(to_hex(e[2].text), to_hex(result_line(MISSED_PREFIX, c.missed)));
        EXPECT_EQ(to_hex(e[3].text), to_hex(fec_build().unload_line));
        EXPECT_EQ(e[1].owned_windows, 1u);
        EXPECT_EQ(e[2].owned_windows, 1u);
        EXPECT_EQ(e[3].owned_windows, 0u) << "the window is destroyed before the unload line";
        EXPECT_FALSE(IsWindow(s->window));
    }
}

TEST(FecRefresh, EveryReceiveCallRewritesTheFieldsTransmitNever) {
    FecBench bench;
    auto s = bench.open("refresh");
    const Bytes frame = pattern_frame(30, 11);
    Bytes coded = s->send(frame);
    // One repaired frame makes the counts 1 and 0, so the two fields differ and a rewrite that
    // swapped them would show.
    coded[4] ^= 0x20;
    ASSERT_EQ(s->receive(coded), std::vector<Bytes>{frame});
    const auto counts = std::make_pair(std::string("1"), std::string("0"));
    ASSERT_EQ(s->counters(), counts);

    const int corrected = fec_build().corrected_id, missed = fec_build().missed_id;
    // None of these inputs changes a count, so a rewrite can be seen only because the marker texts
    // x and y, put into the fields before each call, disappear.
    const struct {
        const char *what;
        Bytes chunk;
    } calls[] = {
        {"an empty call", {}},
        {"an empty frame", hex("C0")},
        {"two empty frames", hex("C0 C0")},
        {"a coded frame below the minimum length", hex("41 C0")},
    };
    for (const auto &call : calls) {
        SCOPED_TRACE(call.what);
        set_field(s->window, corrected, "x");
        set_field(s->window, missed, "y");
        // The raw chunk goes in without added framing, and the output may hold no frame with
        // content. The counts staying the same shows that a frame that is too short counts neither
        // as corrected nor as missed.
        EXPECT_TRUE(unkiss(s->station.rx(call.chunk)).empty());
        EXPECT_EQ(s->counters(), counts);
    }
    set_field(s->window, corrected, "x");
    set_field(s->window, missed, "y");
    // The markers must survive a transmit call, since only receiving refreshes the fields.
    s->send(frame);
    EXPECT_EQ(s->counters(), std::make_pair(std::string("x"), std::string("y")));
}

#if KFW_FEC_BUILD != 2 // the interleaving builds: the depth field
// A text for the depth field and the depth the coder must take from it, where 0 means no
// interleaving.
struct DepthCase {
    const char *text;
    unsigned depth;
};

TEST(FecDepth, TypedDepthCodesFromTheNextFrameOn) {
    FecBench bench;
    auto tx = bench.open("depth_tx");
    auto rx = bench.open("depth_rx");
    const Bytes frame = pattern_frame(100, 13);
    // Coded at depth 0, this is the base from which the model derives the expected output for each
    // depth below.
    const Bytes plain = tx->send(frame); // the field's initial text "0"
    ASSERT_EQ(plain.size(), coded_length(frame.size()));
    // 64 is the largest depth used, and 65 falls back to 0. 65600 is 65536 + 64 and acts as 64, so
    // only the low 16 bits count. The 18-digit text gives 0 although its value is 64.
    const DepthCase cases[] = {
        {"1", 1}, {"7", 7}, {"64", 64}, {"65", 0}, {"65600", 64}, {"000000000000000064", 0},
        {"", 0},  {"3", 3}, {"0", 0},
    };
    for (const DepthCase &c : cases) {
        SCOPED_TRACE(std::string("depth text \"") + c.text + "\"");
        set_field(tx->window, ids::FECWEAVE_DEPTH, c.text);
        const Bytes coded = tx->send(frame);
        EXPECT_EQ(to_hex(coded), to_hex(interleave_model(plain, c.depth)));
        // The depth is not carried in the frame, so the receiver's field has to be set to match
        // before it can restore the order.
        set_field(rx->window, ids::FECWEAVE_DEPTH, c.text);
        EXPECT_EQ(rx->receive(coded), std::vector<Bytes>{frame});
    }
    EXPECT_EQ(rx->counters(), std::make_pair(std::string("0"), std::string("0")));

    // A frame that is still arriving when the depth is typed goes out at the new depth.
    set_field(tx->window, ids::FECWEAVE_DEPTH, "0");
    const Bytes stream = kiss(frame);
    const size_t half = stream.size() / 2;
    // The first half has no closing FEND, so nothing comes out yet. Coding waits for the end of
    // the frame, and the depth is read then.
    EXPECT_TRUE(tx->station.tx(Bytes(stream.begin(), stream.begin() + half)).empty());
    type_into(GetDlgItem(tx->window, ids::FECWEAVE_DEPTH), "13");
    EXPECT_EQ(field(tx->window, ids::FECWEAVE_DEPTH), "13");
    const std::vector<Bytes> out =
        unkiss(tx->station.tx(Bytes(stream.begin() + half, stream.end())));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(to_hex(out[0]), to_hex(interleave_model(plain, 13)));

    // The receiver reads its own field for every frame: at another depth the order is lost.
    set_field(rx->window, ids::FECWEAVE_DEPTH, "5");
    const std::vector<Bytes> wrong = rx->receive(out[0]);
    // A wrong depth does not suppress the frame. It is still handed on, with wrong content, and
    // the same bytes decode correctly once the field matches.
    ASSERT_EQ(wrong.size(), 1u);
    EXPECT_NE(wrong[0], frame);
    type_into(GetDlgItem(rx->window, ids::FECWEAVE_DEPTH), "13");
    EXPECT_EQ(rx->receive(out[0]), std::vector<Bytes>{frame});
}

#endif

TEST(FecStations, TwoCopiesOfTheDllInLoopBack) {
    FecBench bench;
    auto a = bench.open("station_a");
    auto b = bench.open("station_b");
    // Each copy has its own window, and the counters and depth in it must be its own too. The rest
    // of the test relies on that separation.
    ASSERT_NE(a->window, b->window);
    const unsigned depth = fec_build().interleaved ? 7 : 0;
    if (fec_build().interleaved) {
        set_field(a->window, ids::FECWEAVE_DEPTH, "7");
        set_field(b->window, ids::FECWEAVE_DEPTH, "7");
    }
    const size_t t = static_cast<size_t>(fec_build().t);
    const auto zero = std::make_pair(std::string("0"), std::string("0"));

    // Up to RS_T damaged nibbles in every codeword, placed on air where the depth put them.
    auto damage_each_codeword = [&](Bytes coded) {
        // Maps a nibble's place in the codewords to its place on air, two nibbles to a byte.
        // Codeword cw owns entries 15 * cw to 15 * cw + 14.
        const std::vector<size_t> air = kf::test::interleave_order(2 * coded.size(), depth);
        for (size_t cw = 0; 15 * cw < air.size(); ++cw)
            for (size_t e = 0; e < t; ++e) {
                // Takes places 1, 3, 5 and so on of the codeword, so the damaged symbols are
                // distinct. The XOR value 5 + e is never zero for the t of such a code, so each
                // one really changes.
                const size_t i = air[15 * cw + 2 * e + 1];
                set_nibble(coded, i, static_cast<uint8_t>(nibble(coded, i) ^ (5 + e)));
            }
        // The frame was taken by value, so the caller's undamaged copy stays usable.
        return coded;
    };

    for (size_t n : {4, 37, 100, 500}) {
        SCOPED_TRACE("frame of " + std::to_string(n) + " bytes");
        const Bytes frame = pattern_frame(n, static_cast<uint32_t>(n));
        const Bytes coded = a->send(frame);
        ASSERT_EQ(coded.size(), coded_length(n));
        EXPECT_EQ(b->receive(coded), std::vector<Bytes>{frame});
        EXPECT_EQ(b->receive(damage_each_codeword(coded)), std::vector<Bytes>{frame});
    }
    // Eight frames arrived and four were damaged. The counter goes up once per repaired frame,
    // however many codewords or nibbles were corrected, and intact frames leave it alone.
    EXPECT_EQ(b->counters(), std::make_pair(std::string("4"), std::string("0")));
    EXPECT_EQ(a->counters(), zero) << "station a has received nothing";

    if (fec_build().interleaved) {
        // A burst of depth x RS_T nibbles on air falls on seven codewords, RS_T nibbles each.
        const Bytes frame = pattern_frame(200, 17);
        Bytes coded = a->send(frame);
        for (size_t k = 0; k < 7 * t; ++k)
            set_nibble(coded, 30 + k, static_cast<uint8_t>(nibble(coded, 30 + k) ^ 0x0F));
        EXPECT_EQ(b->receive(coded), std::vector<Bytes>{frame});
        EXPECT_EQ(b->counters(), std::make_pair(std::string("5"), std::string("0")));
        // The same bytes are received again with the depth taken away. They were sent at depth 7,
        // so their order is wrong as well as the burst.
        set_field(b->window, ids::FECWEAVE_DEPTH, "0");
        b->receive(coded);
        EXPECT_EQ(b->counters().second, "1") << "without de-interleaving the burst is too much";
        // Put back because this station transmits next, and its field also sets the depth it sends
        // at. Station a still expects 7.
        set_field(b->window, ids::FECWEAVE_DEPTH, "7");
    }

    // The other direction, and a frame beyond repair.
    const Bytes frame = pattern_frame(60, 19);
    EXPECT_EQ(a->receive(damage_each_codeword(b->send(frame))), std::vector<Bytes>{frame});
    EXPECT_EQ(a->counters(), std::make_pair(std::string("1"), std::string("0")));
    // Twenty bytes are 40 nibbles, and all but one are changed by the XOR below (0x33 + 7 * 11 is
    // 0x80, whose low nibble is zero).
    Bytes hopeless = b->send(frame);
    for (size_t k = 0; k < 20; ++k)
        hopeless[k] ^= static_cast<uint8_t>(0x33 + 7 * k);
    EXPECT_EQ(a->receive(hopeless).size(), 1u) << "emitted even when not repaired";
    EXPECT_EQ(a->counters(), std::make_pair(std::string("1"), std::string("1")));

    // Each window resets its own station only.
    const auto b_counts = b->counters();
    // Station a stands at 1 and 1 before the click, so the reset is visible. The counts of b are
    // saved first, both to show that they are untouched and to check its closing lines, as they
    // depend on the build.
    click_button(a->window, ids::RESET);
    EXPECT_EQ(a->counters(), zero);
    EXPECT_EQ(b->counters(), b_counts);

    a->close();
    b->close();
    const std::vector<Bytes> lines = bench.probe.lines();
    ASSERT_EQ(lines.size(), 8u); // two load lines, then each station's close
    EXPECT_EQ(to_hex(lines[0]), to_hex(fec_build().load_line));
    EXPECT_EQ(to_hex(lines[1]), to_hex(fec_build().load_line));
    EXPECT_EQ(to_hex(lines[2]), to_hex(result_line(CORRECTED_PREFIX, "0")));
    EXPECT_EQ(to_hex(lines[3]), to_hex(result_line(MISSED_PREFIX, "0")));
    EXPECT_EQ(to_hex(lines[4]), to_hex(fec_build().unload_line));
    EXPECT_EQ(to_hex(lines[5]), to_hex(result_line(CORRECTED_PREFIX, b_counts.first.c_str())));
    EXPECT_EQ(to_hex(lines[6]), to_hex(result_line(MISSED_PREFIX, b_counts.second.c_str())));
    EXPECT_EQ(to_hex(lines[7]), to_hex(fec_build().unload_line));
}

} // namespace
} // namespace kfw
