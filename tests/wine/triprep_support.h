#pragma once
// Shared pieces of the triprep suite: the DLL under test, a station that has been through
// PluginInit, and an independent model of the coded stream to compare with.
#include "reference_kiss.h"
#include "reference_triple.h"
#include "test_host/dist_dir.h"
#include "test_host/kiss_stream.h"
#include "test_host/plugin_host.h"

#include <string>

namespace kfw {

inline std::string triprep_dll() {
    return dist_path("triprep.dll");
}

// A loaded and initialised triprep station with its host.
struct Triprep {
    explicit Triprep(const std::string &name) : station(triprep_dll(), name) {
        station.init(host.context());
    }
    ~Triprep() {
        if (!closed)
            station.close();
    }
    void close() {
        station.close();
        closed = true;
    }
    Host host;
    Station station;
    bool closed = false;
};

// The independent models of the coded stream, from tests/support.
using kf::test::kiss_frame;
using kf::test::reference_triple_decode;
using kf::test::reference_triple_encode;

} // namespace kfw
