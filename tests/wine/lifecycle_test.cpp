// Every DLL through the lifecycle a real host may drive: initialised twice without a close and
// then unloaded under its main window, loaded and unloaded a thousand times, starved of memory
// in a receive or transmit call, and called after its close.
#include "test_host/dist_dir.h"
#include "test_host/kiss_stream.h"
#include "test_host/plugin_host.h"
#include "test_host/window_probe.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <limits>
#include <map>
#include <ostream>

namespace kfw {
namespace {

struct Dll {
    const char *file; // relative to the dist directory
    bool has_window;
    bool has_stream;
    // A frame length whose coded output needs more than the normal output buffer (8192 bytes
    // and 64 of slack) but less than twice it.
    size_t long_frame;
};

const Dll ALL_DLLS[] = {{"triprep.dll", false, true, 2000},
                        {"fecweave.dll", true, true, 4000},
                        {"15-1/fecweave.dll", true, true, 4000},
                        {"fecplain.dll", true, true, 4000},
                        {"flipcount.dll", true, false, 0}};
const Dll STREAM_DLLS[] = {ALL_DLLS[0], ALL_DLLS[1], ALL_DLLS[2], ALL_DLLS[3]};

constexpr size_t OUTPUT_FIXED_SIZE = 8192 + 64;
constexpr size_t BLOCK_SLACK = 64;

void PrintTo(const Dll &m, std::ostream *os) {
    *os << m.file;
}

std::string dll_name(const ::testing::TestParamInfo<Dll> &param_info) {
    std::string name = param_info.param.file;
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

std::string dll_path(const Dll &dll) {
    return dist_path(dll.file);
}

Bytes pattern(size_t n, uint32_t seed) {
    Bytes out(n);
    for (uint8_t &b : out) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return out;
}

BOOL CALLBACK count_window(HWND, LPARAM counter) {
    ++*reinterpret_cast<size_t *>(counter);
    return TRUE;
}

// Top-level windows of this thread, as EnumThreadWindows reports them.
size_t thread_window_count() {
    size_t count = 0;
    EnumThreadWindows(GetCurrentThreadId(), count_window, reinterpret_cast<LPARAM>(&count));
    return count;
}

// Timers the recorded calls leave pending.
int pending_timers(const std::vector<TimerCall> &calls) {
    int pending = 0;
    for (const TimerCall &c : calls) {
        if (c.kind == TimerCall::Set && c.result != 0)
            ++pending;
        else if (c.kind == TimerCall::Kill && c.result != 0)
            --pending;
    }
    return pending;
}

// Traffic that moves the module's counters.
void count_something(Station &station) {
    const Bytes frame = with_fcs(pattern(40, 3));
    if (station.descriptor()[1] != 0) {
        station.rx(pattern(3000, 5));
        station.rx(station.tx(kiss(frame)));
    } else {
        Bytes damaged = frame;
        damaged[5] ^= 0x21;
        frame_hook(station, frame);
        frame_hook(station, damaged);
    }
}

// The log lines from `from` on that follow the last load line: what close reported.
std::vector<Bytes> close_lines(const Host &host, size_t from) {
    const std::vector<Bytes> all = host.log_lines();
    std::vector<Bytes> lines;
    for (size_t i = from; i < all.size(); ++i) {
        if (all[i] == all[from])
            lines.clear();
        else
            lines.push_back(all[i]);
    }
    return lines;
}

INT_PTR CALLBACK inert_dialog_proc(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

class LifecycleReinit : public ::testing::TestWithParam<Dll> {};
INSTANTIATE_TEST_SUITE_P(Dlls, LifecycleReinit, ::testing::ValuesIn(ALL_DLLS), dll_name);

TEST_P(LifecycleReinit, InitTwiceThenCloseUnloadAndDestroyTheHostWindow) {
    const size_t window = GetParam().has_window ? 1 : 0;
    Host host;
    const size_t base = thread_window_count();
    auto twice = std::make_unique<Station>(dll_path(GetParam()), "reinit");
    std::vector<TimerCall> timers;
    if (GetParam().has_stream) {
        ASSERT_TRUE(watch_timer_imports(twice->module(), &timers));
    }

    twice->init(host.context());
    EXPECT_EQ(thread_window_count(), base + window);
    count_something(*twice);
    if (GetParam().has_stream)
        twice->rx(hex("41 42")); // a partial frame: the idle timer is pending
    twice->init(host.context());
    EXPECT_EQ(thread_window_count(), base + window);
    EXPECT_EQ(owned_windows(host.main_window()).size(), window);
    if (GetParam().has_stream) {
        EXPECT_EQ(pending_timers(timers), 1);
        twice->rx(hex("43"));
        EXPECT_EQ(pending_timers(timers), 1);
    }
    twice->close();
    EXPECT_EQ(thread_window_count(), base);
    EXPECT_EQ(pending_timers(timers), 0);
    const std::vector<Bytes> twice_lines = close_lines(host, 0);

    // The counts carry on through the second init: close reports what one init would.
    const size_t from = host.log_lines().size();
    {
        Station once(dll_path(GetParam()), "reinit-once");
        once.init(host.context());
        count_something(once);
        if (GetParam().has_stream)
            once.rx(hex("41 42 43"));
        once.close();
    }
    EXPECT_EQ(twice_lines, close_lines(host, from));

    // Unloaded, then the host's main window goes: nothing of the module may be left to call.
    twice.reset();
    EXPECT_EQ(thread_window_count(), base);
    const std::vector<HWND> left = owned_windows(host.main_window());
    EXPECT_TRUE(left.empty()) << "windows of the unloaded module are left";
    for (HWND w : left) // their dialog procedure is gone: an inert one reports rather than crashes
        SetWindowLongPtrA(w, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(&inert_dialog_proc));
    Dispatch d;
    dispatch_for(1300, GetTickCount(), d);
    EXPECT_TRUE(DestroyWindow(host.main_window()));
    dispatch_for(100, GetTickCount(), d);
    EXPECT_EQ(d.faults, 0);
    EXPECT_TRUE(d.thread_timer_at.empty());
    EXPECT_FALSE(IsWindow(host.main_window()));
    EXPECT_LT(thread_window_count(), base);
}

// ---------------------------------------------------------------------------------------------

// Bytes of busy blocks in every heap of the process, by HeapWalk.
size_t heap_bytes_in_use() {
    HANDLE heaps[64];
    const DWORD count = GetProcessHeaps(64, heaps);
    size_t total = 0;
    for (DWORD i = 0; i < count && i < 64; ++i) {
        if (!HeapLock(heaps[i]))
            continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                total += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return total;
}

class LifecycleReload : public ::testing::TestWithParam<Dll> {};
INSTANTIATE_TEST_SUITE_P(Dlls, LifecycleReload, ::testing::ValuesIn(ALL_DLLS), dll_name);

TEST_P(LifecycleReload, ThousandLoadsLeaveTheHeapFlat) {
    Host host;
    // A copy of the file, loaded and unloaded again and again as a host that toggles the
    // plug-in does.
    char temp[MAX_PATH];
    ASSERT_NE(GetTempPathA(sizeof temp, temp), 0u);
    const std::string file =
        std::string(temp) + "kfw" + std::to_string(GetCurrentProcessId()) + "-reload.dll";
    ASSERT_TRUE(CopyFileA(dll_path(GetParam()).c_str(), file.c_str(), FALSE));
    // Every tenth cycle also initialises the module and grows a stream module's output buffer
    // beyond its normal size, so the unload must give it back (creating and destroying the
    // window costs about 20 ms under Wine, a load and unload about 2 ms).
    const Bytes large = kiss(Bytes(5000, 0xC0));
    using InitFn = void(__stdcall *)(const void *);
    using CloseFn = void(__cdecl *)();
    using InfoFn = const uint32_t *(__cdecl *)();
    using StreamHookFn = uint8_t *(__cdecl *)(const uint8_t *, int32_t *);
    using FrameHookFn = int32_t(__cdecl *)(const uint8_t *, int32_t);
    const ContextWords context = host.context();
    auto cycle = [&](int i) {
        HMODULE module = LoadLibraryA(file.c_str());
        if (module == nullptr)
            return false;
        auto proc = [module](const char *name) {
            return reinterpret_cast<void (*)()>(GetProcAddress(module, name));
        };
        const uint32_t *slots = reinterpret_cast<InfoFn>(proc("PluginInfo"))();
        if (i % 10 != 0)
            return slots[0] != 0 && FreeLibrary(module) != 0;
        reinterpret_cast<InitFn>(proc("PluginInit"))(context.data());
        if (GetParam().has_stream) {
            for (int slot : {2, 1}) {
                int32_t length = static_cast<int32_t>(large.size());
                reinterpret_cast<StreamHookFn>(static_cast<uintptr_t>(slots[slot]))(large.data(),
                                                                                    &length);
            }
        } else {
            reinterpret_cast<FrameHookFn>(static_cast<uintptr_t>(slots[5]))(
                large.data(), static_cast<int32_t>(large.size()));
        }
        reinterpret_cast<CloseFn>(proc("PluginClose"))();
        host.events.clear();
        return FreeLibrary(module) != 0;
    };
    constexpr int WARM_UP = 20, CYCLES = 1000;
    for (int i = 0; i < WARM_UP; ++i)
        ASSERT_TRUE(cycle(i));
    const size_t warm = heap_bytes_in_use();
    for (int i = WARM_UP; i < CYCLES; ++i)
        ASSERT_TRUE(cycle(i));
    const size_t after = heap_bytes_in_use();
    DeleteFileA(file.c_str());
    EXPECT_LE(after, warm + 4096) << "the heap grew by " << after - warm << " bytes over "
                                  << CYCLES - WARM_UP << " cycles";
}

// ---------------------------------------------------------------------------------------------

// The module's calls of malloc, realloc and free, routed through its imports: requests above a
// limit are refused, every request is recorded, and the blocks it holds are counted.
struct Allocations {
    size_t limit = std::numeric_limits<size_t>::max();
    std::vector<size_t> requests;
    std::map<void *, size_t> live;
    size_t live_bytes() const {
        size_t total = 0;
        for (const auto &block : live)
            total += block.second;
        return total;
    }
};
Allocations *allocations = nullptr;

void *__cdecl watched_malloc(size_t size) {
    if (allocations == nullptr)
        return malloc(size);
    allocations->requests.push_back(size);
    void *p = size > allocations->limit ? nullptr : malloc(size);
    if (p != nullptr)
        allocations->live[p] = size;
    return p;
}

void *__cdecl watched_realloc(void *old, size_t size) {
    if (allocations == nullptr)
        return realloc(old, size);
    allocations->requests.push_back(size);
    void *p = size > allocations->limit ? nullptr : realloc(old, size);
    if (p != nullptr) {
        allocations->live.erase(old);
        allocations->live[p] = size;
    }
    return p;
}

void __cdecl watched_free(void *p) {
    if (allocations != nullptr)
        allocations->live.erase(p);
    free(p);
}

// An initialised station whose allocations are watched for the life of the object.
struct StarvedStation {
    StarvedStation(Host &host, const Dll &dll) : station(dll_path(dll), "starved") {
        station.init(host.context());
        watched = replace_import(station.module(), "msvcrt.dll", "malloc",
                                 reinterpret_cast<const void *>(&watched_malloc)) &&
                  replace_import(station.module(), "msvcrt.dll", "realloc",
                                 reinterpret_cast<const void *>(&watched_realloc)) &&
                  replace_import(station.module(), "msvcrt.dll", "free",
                                 reinterpret_cast<const void *>(&watched_free));
        allocations = &log;
    }
    ~StarvedStation() {
        allocations = nullptr;
        station.close();
    }
    Bytes call(int slot, const Bytes &chunk) {
        return slot == 1 ? station.rx(chunk) : station.tx(chunk);
    }
    Station station;
    Allocations log;
    bool watched = false;
};

// The coded form of `frame` from a station of the DLL with memory to spare.
Bytes coded(Host &host, const Dll &dll, const Bytes &frame) {
    Station reference(dll_path(dll), "reference");
    reference.init(host.context());
    const std::vector<Bytes> out = unkiss(reference.tx(kiss(frame)));
    reference.close();
    return out.size() == 1 ? out[0] : Bytes{};
}

class LifecycleOutOfMemory : public ::testing::TestWithParam<Dll> {};
INSTANTIATE_TEST_SUITE_P(Dlls, LifecycleOutOfMemory, ::testing::ValuesIn(STREAM_DLLS), dll_name);

double seconds_since(const LARGE_INTEGER &start) {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart - start.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

TEST_P(LifecycleOutOfMemory, MillionFramesWithoutRoomEndFast) {
    Host host;
    // Transmit: one-byte frames; receive: four-byte frames, the shortest every module decodes.
    for (const auto &[slot, frame] : {std::pair{2, hex("41")}, std::pair{1, hex("41 42 43 44")}}) {
        Bytes emitted;
        {
            Station reference(dll_path(GetParam()), "reference");
            reference.init(host.context());
            emitted = slot == 2 ? reference.tx(kiss(frame)) : reference.rx(kiss(frame));
            reference.close();
        }
        const std::vector<Bytes> unescaped = unkiss(emitted);
        ASSERT_EQ(unescaped.size(), 1u);
        const Bytes one = kiss(frame);
        Bytes chunk;
        chunk.reserve(1'000'000 * one.size());
        for (int i = 0; i < 1'000'000; ++i)
            chunk.insert(chunk.end(), one.begin(), one.end());

        StarvedStation s(host, GetParam());
        ASSERT_TRUE(s.watched);
        s.log.limit = 0;
        LARGE_INTEGER start;
        QueryPerformanceCounter(&start);
        const Bytes out = s.call(slot, chunk);
        const double seconds = seconds_since(start);
        EXPECT_LT(seconds, 0.5) << "slot " << slot;
        EXPECT_EQ(s.log.requests.size(), 2u) << "one doubling and one exact request, slot " << slot;
        // The frames that fit the normal buffer are there whole, each reserving its worst case.
        const size_t reserve = 2 * unescaped[0].size() + 2 + BLOCK_SLACK;
        const size_t fitted = (OUTPUT_FIXED_SIZE - reserve) / emitted.size() + 1;
        ASSERT_EQ(out.size(), fitted * emitted.size()) << "slot " << slot;
        for (size_t i = 0; i < out.size(); i += emitted.size())
            ASSERT_TRUE(
                std::equal(emitted.begin(), emitted.end(), out.begin() + static_cast<long>(i)))
                << "frame at " << i << ", slot " << slot;

        // With memory to be had again, the module goes on.
        s.log.limit = std::numeric_limits<size_t>::max();
        EXPECT_EQ(s.call(slot, kiss(frame)), emitted) << "slot " << slot;
    }
}

TEST_P(LifecycleOutOfMemory, ExactSizeIsAskedForWhenDoublingFails) {
    Host host;
    const Bytes frame = pattern(GetParam().long_frame, 9);
    const Bytes expected = coded(host, GetParam(), frame);
    ASSERT_FALSE(expected.empty());
    StarvedStation s(host, GetParam());
    ASSERT_TRUE(s.watched);
    s.log.limit = 2 * OUTPUT_FIXED_SIZE - 1;
    const std::vector<Bytes> out = unkiss(s.station.tx(kiss(frame)));
    ASSERT_EQ(s.log.requests.size(), 2u);
    EXPECT_EQ(s.log.requests[0], 2 * OUTPUT_FIXED_SIZE);
    EXPECT_EQ(s.log.requests[1], 2 * expected.size() + 2 + BLOCK_SLACK);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], expected);
}

TEST_P(LifecycleOutOfMemory, BufferGrownByOneHugeCallIsGivenBack) {
    Host host;
    StarvedStation s(host, GetParam());
    ASSERT_TRUE(s.watched);
    // A thousand long frames in one call: megabytes of output.
    const Bytes frame = kiss(pattern(GetParam().long_frame, 5));
    Bytes huge;
    for (int i = 0; i < 1000; ++i)
        huge.insert(huge.end(), frame.begin(), frame.end());
    for (int slot : {2, 1}) {
        EXPECT_GT(s.call(slot, huge).size(), 64 * OUTPUT_FIXED_SIZE) << "slot " << slot;
        EXPECT_GT(s.log.live_bytes(), 64 * OUTPUT_FIXED_SIZE) << "slot " << slot;
        // The next ordinary call leaves nothing on the heap.
        s.call(slot, kiss(pattern(100, 7)));
        EXPECT_EQ(s.log.live_bytes(), 0u) << "slot " << slot;
    }
}

// ---------------------------------------------------------------------------------------------

class LifecycleAfterClose : public ::testing::TestWithParam<Dll> {};
INSTANTIATE_TEST_SUITE_P(Dlls, LifecycleAfterClose, ::testing::ValuesIn(STREAM_DLLS), dll_name);

TEST_P(LifecycleAfterClose, ReceiveCallArmsNoTimer) {
    Host host;
    Dispatch d;
    {
        Station station(dll_path(GetParam()), "after-close");
        std::vector<TimerCall> timers;
        ASSERT_TRUE(watch_timer_imports(station.module(), &timers));
        station.init(host.context());
        station.close();
        station.rx(hex("41 42 43"));
        station.tx(hex("41 42"));
        EXPECT_EQ(pending_timers(timers), 0);
        station.unload();
        dispatch_for(1300, GetTickCount(), d);
    }
    EXPECT_EQ(d.faults, 0);
    EXPECT_TRUE(d.thread_timer_at.empty());
}

} // namespace
} // namespace kfw
