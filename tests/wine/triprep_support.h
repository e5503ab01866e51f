#pragma once
// Shared pieces of the triprep suite: the DLL under test, a station that has been through
// PluginInit, and an independent model of the coded stream to compare with.
#include "host/kiss_stream.h"
#include "host/plugin_host.h"
#include "reference_kiss.h"
#include "reference_triple.h"

#include <cstdlib>
#include <string>

namespace kfw {

// KFW_DIST_DIR in the environment points the suite at another build's DLLs.
inline std::string triprep_dll() {
    const char *dir = std::getenv("KFW_DIST_DIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : KFW_DIST_DIR) + "/triprep.dll";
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
