#pragma once
// KISS streams as files hold them, and the adapter between the two kinds of frame: standard
// KISS frames (a command byte in front, port in the high nibble, 0 in the low one for data; no
// FCS) and the modules' frames (no command byte; the FCS at the end, low byte first).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kf::lab {

// Splits a KISS stream into frames, byte by byte. Empty frames (FEND FEND) are skipped; an
// FESC followed by anything but TFEND or TFESC loses that byte; a frame longer than the limit
// is dropped whole and counted.
class KissReader {
public:
    explicit KissReader(size_t max_frame = 65536) : max_frame_(max_frame) {}
    // Feeds bytes; appends each frame they close to `frames`.
    void feed(const uint8_t *data, size_t length, std::vector<std::vector<uint8_t>> &frames);
    // Bytes after the last FEND, which no FEND closed.
    size_t pending() const { return frame_.size(); }
    uint64_t overlong() const { return overlong_; }
    uint64_t bad_escapes() const { return bad_escapes_; }

private:
    size_t max_frame_;
    std::vector<uint8_t> frame_;
    bool escape_ = false;
    bool too_long_ = false;
    uint64_t overlong_ = 0;
    uint64_t bad_escapes_ = 0;
};

// FEND, the escaped frame, FEND, appended to `out`.
void kiss_append(const uint8_t *frame, size_t length, std::vector<uint8_t> &out);

// A standard KISS data frame for `port` (0 to 15) as a module frame: command byte taken off,
// FCS added. nullopt for a command frame, a frame of another port or an empty one.
std::optional<std::vector<uint8_t>> module_frame_from_kiss(const std::vector<uint8_t> &frame,
                                                           int port);
// A module frame as a standard KISS data frame for `port`: FCS taken off, command byte put in
// front. nullopt for a frame shorter than its FCS. The FCS is not checked (a damaged frame is
// handed on as it came).
std::optional<std::vector<uint8_t>> kiss_frame_from_module(const std::vector<uint8_t> &frame,
                                                           int port);

} // namespace kf::lab
