#pragma once
// The Reed-Solomon plug-in under test (one executable per build, chosen by KFW_FEC_BUILD), a
// station of it with its statistics window, and an independent model of the interleaving.
#include "control_ids.h"
#include "reference_interleave.h"
#include "reference_rs.h"
#include "statistics_dialog.h"
#include "test_host/dist_dir.h"
#include "test_host/window_probe.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace kfw {

struct FecBuild {
    const char *dll;  // relative to the dist directory
    int t;            // nibble errors corrected per codeword
    bool interleaved; // with the depth field
    int corrected_id, missed_id;
    long height; // of the window in pixels
    const DialogRow &dialog;
    Bytes name, load_line, unload_line;
};

// "\B> Исправлено кадровых ошибок: " and "\B> Пропущено кадровых ошибок: "
inline const Bytes CORRECTED_PREFIX = hex("5c 42 3e 20 c8 f1 ef f0 e0 e2 eb e5 ed ee 20 ea e0 e4 f0"
                                          "ee e2 fb f5 20 ee f8 e8 e1 ee ea 3a 20");
inline const Bytes MISSED_PREFIX = hex("5c 42 3e 20 cf f0 ee ef f3 f9 e5 ed ee 20 ea e0 e4 f0 ee"
                                       "e2 fb f5 20 ee f8 e8 e1 ee ea 3a 20");

inline Bytes result_line(const Bytes &prefix, const char *count) {
    Bytes line = prefix;
    line.insert(line.end(), count, count + std::strlen(count));
    return line;
}

inline const FecBuild &fec_build() {
    // "Код Рида-Соломона (15/"
    static const Bytes code =
        hex("ca ee e4 20 d0 e8 e4 e0 2d d1 ee eb ee ec ee ed e0 20 28 31 35 2f");
    // "\bЗагружено кодирование Рида-Соломона (15/"
    static const Bytes loaded =
        hex("5c 62 c7 e0 e3 f0 f3 e6 e5 ed ee 20 ea ee e4 e8 f0 ee e2 e0 ed"
            "e8 e5 20 d0 e8 e4 e0 2d d1 ee eb ee ec ee ed e0 20 28 31 35 2f");
    // " с перемежением"
    static const Bytes interleaving = hex("20 f1 20 ef e5 f0 e5 ec e5 e6 e5 ed e8 e5 ec");
    // "\bКодирование Рида-Соломона с перемежением выгружено"
    static const Bytes unloaded_weave = hex(
        "5c 62 ca ee e4 e8 f0 ee e2 e0 ed e8 e5 20 d0 e8 e4 e0 2d d1 ee eb ee ec ee ed e0 20 f1 20"
        "ef e5 f0 e5 ec e5 e6 e5 ed e8 e5 ec 20 e2 fb e3 f0 f3 e6 e5 ed ee");
    // "\bКодирование Рида-Соломона выгружено"
    static const Bytes unloaded_plain =
        hex("5c 62 ca ee e4 e8 f0 ee e2 e0 ed e8 e5 20 d0 e8 e4 e0 2d"
            "d1 ee eb ee ec ee ed e0 20 e2 fb e3 f0 f3 e6 e5 ed ee");
    static const FecBuild builds[] = {
        {"fecweave.dll", 2, true, ids::FECWEAVE_CORRECTED, ids::FECWEAVE_MISSED, 126,
         FECWEAVE_DIALOG, concat({code, hex("32 29"), interleaving}),
         concat({loaded, hex("32 29"), interleaving}), unloaded_weave},
        {"15-1/fecweave.dll", 1, true, ids::FECWEAVE_CORRECTED, ids::FECWEAVE_MISSED, 126,
         FECWEAVE_DIALOG, concat({code, hex("31 29"), interleaving}),
         concat({loaded, hex("31 29"), interleaving}), unloaded_weave},
        {"fecplain.dll", 2, false, ids::FECPLAIN_CORRECTED, ids::FECPLAIN_MISSED, 108,
         FECPLAIN_DIALOG, concat({code, hex("32 29")}), concat({loaded, hex("32 29")}),
         unloaded_plain},
    };
    static_assert(KFW_FEC_BUILD >= 0 && KFW_FEC_BUILD < 3);
    return builds[KFW_FEC_BUILD];
}

inline std::string fec_dll() {
    return dist_path(fec_build().dll);
}

// Coded length in bytes of an n-byte frame.
inline size_t coded_length(size_t n) {
    const size_t t = static_cast<size_t>(fec_build().t), data = 15 - 2 * t;
    return n + t * ((2 * n + data - 1) / data);
}

// A station of the build: the DLL under a name of its own, initialised with the probe's
// context, and the statistics window it created.
struct FecStation {
    FecStation(const Host &host, const ContextProbe &probe, const std::string &name)
        : station(fec_dll(), name) {
        const std::vector<HWND> before = owned_windows(host.main_window());
        station.init(probe.context());
        for (HWND w : owned_windows(host.main_window()))
            if (std::find(before.begin(), before.end(), w) == before.end())
                window = w;
        if (window == nullptr)
            throw std::runtime_error("PluginInit created no window owned by the host");
    }
    ~FecStation() {
        if (!closed)
            station.close();
    }
    void close() {
        station.close();
        closed = true;
    }
    std::pair<std::string, std::string> counters() const {
        return {field(window, fec_build().corrected_id), field(window, fec_build().missed_id)};
    }
    // One frame through the transmit hook: its coded form.
    Bytes send(const Bytes &frame) {
        const std::vector<Bytes> out = unkiss(station.tx(kiss(frame)));
        if (out.size() != 1)
            throw std::runtime_error("transmit gave " + std::to_string(out.size()) + " frames");
        return out[0];
    }
    // One coded frame through the receive hook: the decoded frames (none when dropped).
    std::vector<Bytes> receive(const Bytes &coded) { return unkiss(station.rx(kiss(coded))); }

    Station station;
    HWND window = nullptr;
    bool closed = false;
};

// One host with the context probe: every test of the suite starts here.
struct FecBench {
    Host host;
    ContextProbe probe{host};
    std::unique_ptr<FecStation> open(const std::string &name) {
        return std::make_unique<FecStation>(host, probe, name);
    }
};

inline uint8_t nibble(const Bytes &b, size_t i) {
    return static_cast<uint8_t>(i % 2 ? b[i / 2] >> 4 : b[i / 2] & 0x0F);
}

inline void set_nibble(Bytes &b, size_t i, uint8_t v) {
    b[i / 2] = static_cast<uint8_t>(i % 2 ? (b[i / 2] & 0x0F) | (v << 4) : (b[i / 2] & 0xF0) | v);
}

// The coded frame at depth d from the coded frame at depth 0 (both from the same frame).
inline Bytes interleave_model(const Bytes &plain, unsigned depth) {
    using namespace kf::test;
    return merge_nibbles(reference_interleave(split_nibbles(plain), depth));
}

inline Bytes pattern_frame(size_t n, uint32_t seed) {
    Bytes body(n - 2);
    for (uint8_t &b : body) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    return with_fcs(body);
}

} // namespace kfw
