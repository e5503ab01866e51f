#pragma once
// Shared pieces of the triprep suite: the DLL under test, a station that has been through
// PluginInit, and an independent model of the coded stream to compare with.
#include "host/kiss_stream.h"
#include "host/plugin_host.h"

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

// Every bit three times, bit 0 of byte 0 first.
inline Bytes model_encode(const Bytes &frame) {
    Bytes out(frame.size() * 3, 0);
    size_t k = 0;
    for (uint8_t byte : frame)
        for (int bit = 0; bit < 8; ++bit)
            for (int copy = 0; copy < 3; ++copy, ++k)
                if ((byte >> bit) & 1)
                    out[k / 8] = static_cast<uint8_t>(out[k / 8] | (1u << (k % 8)));
    return out;
}

// Majority of each group of three bits; a trailing partial group is ignored.
inline Bytes model_decode(const Bytes &coded) {
    Bytes out(coded.size() / 3, 0);
    for (size_t j = 0; j < out.size() * 8; ++j) {
        int ones = 0;
        for (size_t k = 3 * j; k < 3 * j + 3; ++k)
            ones += (coded[k / 8] >> (k % 8)) & 1;
        if (ones >= 2)
            out[j / 8] = static_cast<uint8_t>(out[j / 8] | (1u << (j % 8)));
    }
    return out;
}

// A frame as the stream carries it: FEND, the escaped bytes, FEND.
inline Bytes model_emit(const Bytes &frame) {
    return concat({{0xC0}, kiss(frame)});
}

} // namespace kfw
