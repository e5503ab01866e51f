// The module frame of triprep.dll as a host sees it: exports, calling conventions, the
// descriptor, the context record, the option protocol and the log lines.
#include "test_host/call_probe.h"
#include "triprep_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kfw {
namespace {

// "Троекратный повтор битов" in Windows-1251.
const Bytes NAME = hex("d2 f0 ee e5 ea f0 e0 f2 ed fb e9 20 ef ee e2 f2 ee f0 20 e1 e8 f2 ee e2");
// "\bЗагружено кодирование троекратным повторением"
const Bytes LOAD_LINE =
    hex("5c 62 c7 e0 e3 f0 f3 e6 e5 ed ee 20 ea ee e4 e8 f0 ee e2 e0 ed e8 e5 20"
        "f2 f0 ee e5 ea f0 e0 f2 ed fb ec 20 ef ee e2 f2 ee f0 e5 ed e8 e5 ec");
// "\bКодирование троекратным повторением выгружено"
const Bytes UNLOAD_LINE =
    hex("5c 62 ca ee e4 e8 f0 ee e2 e0 ed e8 e5 20 f2 f0 ee e5 ea f0 e0 f2 ed fb"
        "ec 20 ef ee e2 f2 ee f0 e5 ed e8 e5 ec 20 e2 fb e3 f0 f3 e6 e5 ed ee");

// The expected name and log lines in this suite are Windows-1251 bytes, so the process code page
// is checked by itself and a wrong locale shows up under its own name.
TEST(TriprepEnvironment, AnsiCodePageIs1251) {
    EXPECT_EQ(GetACP(), 1251u) << "wine-run must set LC_ALL=ru_RU.UTF-8";
}

TEST(TriprepExports, ExactlyThreeNamesWithOrdinalsOneToThree) {
    Station station(triprep_dll(), "exports");
    // Listed by name, not by ordinal: the vectors are compared element by element, so the order
    // counts as well as the pairs.
    const std::vector<Export> expected{{"PluginClose", 3}, {"PluginInfo", 1}, {"PluginInit", 2}};
    EXPECT_EQ(module_exports(station.module()), expected);

    const char *names[] = {"PluginInfo", "PluginInit", "PluginClose"};
    // Ordinals start at 1 and the array at 0, so ordinal 3 is compared with names[2], PluginClose.
    // Both lookups must give the same address.
    for (int ordinal = 1; ordinal <= 3; ++ordinal) {
        FARPROC by_ordinal = GetProcAddress(station.module(), MAKEINTRESOURCEA(ordinal));
        EXPECT_NE(by_ordinal, nullptr) << ordinal;
        EXPECT_EQ(by_ordinal, GetProcAddress(station.module(), names[ordinal - 1])) << ordinal;
    }
    EXPECT_EQ(GetProcAddress(station.module(), MAKEINTRESOURCEA(4)), nullptr);
    // A leading underscore and an "@4" suffix are the usual cdecl and stdcall decorations.
    // GetProcAddress matches names exactly, so a module exporting these forms would not be found
    // under the plain ones.
    for (const char *decorated : {"PluginInit@4", "_PluginInit@4", "_PluginInfo", "_PluginClose"})
        EXPECT_EQ(GetProcAddress(station.module(), decorated), nullptr) << decorated;
}

// Calls each entry point through probe_call, which reports the bytes the callee took off the
// stack, whether the saved registers survived, and the returned word.
TEST(TriprepCallingConvention, StackPointerAfterEveryExportAndHook) {
    Host host;
    // Options that need every change: the most callback calls.
    host.set_option_state(6, true);
    Station station(triprep_dll(), "abi");
    const ContextWords context = host.context();

    const ProbedCall info = probe_call(reinterpret_cast<const void *>(station.plugin_info()), {});
    EXPECT_EQ(info.popped, 0) << "PluginInfo leaves the stack to the caller";
    EXPECT_TRUE(info.saved_kept);
    EXPECT_EQ(info.result, arg(station.descriptor_address()));

    // The callbacks are plain cdecl functions that leave their arguments on the stack: a plug-in
    // that expected them to pop their arguments would come back from PluginInit with the stack
    // or its saved registers off.
    const ProbedCall init =
        probe_call(reinterpret_cast<const void *>(station.plugin_init()), {arg(context.data())});
    // One 32-bit argument is 4 bytes. PluginInfo, PluginClose and the two hooks must report 0
    // instead.
    EXPECT_EQ(init.popped, 4) << "PluginInit removes its one argument itself";
    EXPECT_TRUE(init.saved_kept);
    // Three queries, three changes, three confirmations and the load line: 3 + 3 + 3 + 1 = 10.
    // This relies on 7 and 8 being clear in a fresh Host.
    EXPECT_EQ(host.events.size(), 10u) << describe(host.events);
    EXPECT_EQ(host.log_lines(), std::vector<Bytes>{LOAD_LINE}) << describe(host.events);

    const DescriptorSlots slots = station.descriptor();
    // The same chunk suits both directions. Transmitted, 41 C0 becomes C0 07 00 1C C0; received,
    // the single byte 41 is too short to decode and gives the empty frame C0 C0. Either way the
    // length afterwards is above zero.
    for (int slot : {1, 2}) {
        const Bytes chunk = hex("41 C0");
        // Passed by address: it holds the input size going in and the output size coming out, so
        // it is set afresh for each hook.
        int32_t length = static_cast<int32_t>(chunk.size());
        const ProbedCall hook = probe_call(reinterpret_cast<const void *>(slots[slot]),
                                           {arg(chunk.data()), arg(&length)});
        EXPECT_EQ(hook.popped, 0) << "hook in slot " << slot << " leaves the stack to the caller";
        EXPECT_TRUE(hook.saved_kept) << slot;
        EXPECT_NE(hook.result, 0u) << slot;
        EXPECT_GT(length, 0) << slot;
    }

    const ProbedCall close = probe_call(reinterpret_cast<const void *>(station.plugin_close()), {});
    EXPECT_EQ(close.popped, 0) << "PluginClose leaves the stack to the caller";
    EXPECT_TRUE(close.saved_kept);
    EXPECT_EQ(host.log_lines().back(), UNLOAD_LINE);
}

// Slot 0 holds the name, slots 1 and 2 the stream hooks, and slots 3 to 6 stay zero. The record is
// captured before PluginInit and compared again after init and after traffic; after close just its
// address is compared.
TEST(TriprepDescriptor, CompleteBeforeInitAndTheSameRecordAfter) {
    Host host;
    Station station(triprep_dll(), "descriptor");
    const void *address = station.descriptor_address();
    EXPECT_EQ(station.descriptor_address(), address);
    EXPECT_TRUE(in_module(station.module(), address)) << "a static record of the module";

    const DescriptorSlots before = station.descriptor();
    // Slots are plain integer words, so the value is widened to pointer size before the cast.
    const auto *name = reinterpret_cast<const char *>(static_cast<uintptr_t>(before[0]));
    // Must stop the test here, because strlen below reads through this pointer.
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(in_module(station.module(), name));
    EXPECT_EQ(to_hex(Bytes(name, name + std::strlen(name))), to_hex(NAME));
    for (int slot : {1, 2}) {
        EXPECT_NE(before[slot], 0u) << "stream hook slot " << slot;
        EXPECT_TRUE(in_module(station.module(), reinterpret_cast<const void *>(before[slot])));
    }
    EXPECT_NE(before[1], before[2]);
    for (int slot : {3, 4, 5, 6})
        EXPECT_EQ(before[slot], 0u) << "slot " << slot;

    station.init(host.context());
    EXPECT_EQ(station.descriptor_address(), address);
    EXPECT_EQ(station.descriptor(), before);
    // Each call completes a frame, 41 coding to 07 00 1C and back, so both hooks have produced
    // output before the descriptor is compared again.
    station.tx(hex("41 C0"));
    station.rx(hex("07 00 1C C0"));
    EXPECT_EQ(station.descriptor_address(), address);
    EXPECT_EQ(station.descriptor(), before);
    station.close();
    EXPECT_EQ(station.descriptor_address(), address);
}

TEST(TriprepContext, ReadsOnlyItsWordsAndKeepsACopy) {
    Host host;
    Station station(triprep_dll(), "context");
    // Not const, because the words given to PluginInit are replaced by trap words once it has
    // returned.
    ContextWords context = host.context();
    station.init(context);
    // The host's record need not outlive PluginInit.
    context = host.trap_context();
    station.tx(hex("41 C0"));
    station.rx(hex("07 00 1C C0"));
    station.close();

    for (const HostEvent &e : host.events) {
        EXPECT_NE(e.kind, HostEvent::StrayWord) << describe(host.events);
        EXPECT_NE(e.kind, HostEvent::Prepare) << "triprep never calls host_prepare";
    }
    // The unload line is written after the record was replaced, so its arrival shows that the
    // module kept what it needs to reach the host's log.
    EXPECT_EQ(host.log_lines(), (std::vector<Bytes>{LOAD_LINE, UNLOAD_LINE}));
}

// One starting state and the option calls it must lead to. The text in host is a label for the
// trace, and calls leaves out the load line, which the test appends.
struct OptionCase {
    const char *host;
    bool state6, state7, state8;
    std::vector<HostEvent> calls;
};

// The middle number of an option event is 0 for a query, 3 for a change and 1 for a confirmation.
// The same change call takes 6 from set to clear and 7 and 8 from clear to set, and it appears
// just where the queried state is wrong. With 6 and 7 set and 8 clear that makes 3 queries + 2
// changes + 3 confirmations = 8 calls.
TEST(TriprepOptions, ProtocolAgainstHostsWithEitherState) {
    const std::vector<OptionCase> cases{
        {"6 clear, 7 and 8 set: queries and confirmations only",
         false,
         true,
         true,
         {option_event(6, 0, 0), option_event(7, 0, 0), option_event(8, 0, 0),
          option_event(6, 1, 1), option_event(7, 1, 1), option_event(8, 1, 1)}},
        {"6 set, 7 and 8 clear: each change right after its query",
         true,
         false,
         false,
         {option_event(6, 0, 0), option_event(6, 3, 0), option_event(7, 0, 0),
          option_event(7, 3, 0), option_event(8, 0, 0), option_event(8, 3, 0),
          option_event(6, 1, 1), option_event(7, 1, 1), option_event(8, 1, 1)}},
        {"6 and 7 set, 8 clear",
         true,
         true,
         false,
         {option_event(6, 0, 0), option_event(6, 3, 0), option_event(7, 0, 0),
          option_event(8, 0, 0), option_event(8, 3, 0), option_event(6, 1, 1),
          option_event(7, 1, 1), option_event(8, 1, 1)}},
    };
    int n = 0;
    for (const OptionCase &c : cases) {
        SCOPED_TRACE(c.host);
        Host host;
        // The states have to be in place before init, since PluginInit does the querying.
        host.set_option_state(6, c.state6);
        host.set_option_state(7, c.state7);
        host.set_option_state(8, c.state8);
        Station station(triprep_dll(), "options" + std::to_string(n++));
        station.init(host.context());

        std::vector<HostEvent> expected = c.calls;
        expected.push_back(log_event(LOAD_LINE));
        // Compares the whole sequence, so an extra, missing or reordered call fails. The load line
        // must come after the last confirmation.
        EXPECT_EQ(host.events, expected) << "got:\n" << describe(host.events);
        // The end state is the same for every case: 6 clear, 7 and 8 set.
        EXPECT_FALSE(host.option_state(6));
        EXPECT_TRUE(host.option_state(7));
        EXPECT_TRUE(host.option_state(8));

        // Nothing of it is undone at close.
        host.events.clear();
        station.close();
        EXPECT_EQ(host.events, std::vector<HostEvent>{log_event(UNLOAD_LINE)})
            << describe(host.events);
    }
}

TEST(TriprepLog, LoadAndUnloadLinesOnlyAsBytes) {
    Triprep t("log");
    // Triprep's constructor has already run PluginInit, so the load line is there. The size is
    // asserted because the next line indexes the vector.
    ASSERT_EQ(t.host.log_lines().size(), 1u);
    EXPECT_EQ(to_hex(t.host.log_lines()[0]), to_hex(LOAD_LINE));

    // Traffic in both directions writes nothing.
    t.station.tx(hex("41 42 C0 DB DC C0"));
    // Covers a decoded frame, an empty one and a partial one: the trailing 41 stays held until the
    // next call's C0 closes it.
    t.station.rx(hex("07 00 1C C0 C0 41"));
    t.station.rx(hex("C0"));
    ASSERT_EQ(t.host.log_lines().size(), 1u);

    // Closed explicitly so that the unload line can be read while the host still exists; this also
    // keeps the destructor from closing a second time.
    t.close();
    ASSERT_EQ(t.host.log_lines().size(), 2u);
    EXPECT_EQ(to_hex(t.host.log_lines()[1]), to_hex(UNLOAD_LINE));
}

} // namespace
} // namespace kfw
