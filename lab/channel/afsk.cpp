/*
 * Turns packed line bits into audio of continuous phase and stores samples as a WAV file. The
 * modulator keeps its place in the caller's phase and bit_clock, so the same two variables must be
 * passed from call to call for an unbroken signal. The writer lays out numbers byte by byte, which
 * makes the file little-endian on any host.
 */
#include "lab/channel/afsk.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace kf::lab {

void afsk_modulate(const uint8_t *line, uint64_t bits, double amplitude, double &phase,
                   uint64_t &bit_clock, std::vector<int16_t> &samples) {
    constexpr int BAUD = 1200;
    const double scale = amplitude * 32767.0;
    for (uint64_t i = 0; i < bits; ++i, ++bit_clock) {
        const bool level = (line[i >> 3] >> (i & 7)) & 1;
        const double step = 2 * std::numbers::pi * (level ? 1200.0 : 2200.0) / AUDIO_RATE;
        // Bit k covers the samples from k * rate / baud on, rounded down.
        const uint64_t end = (bit_clock + 1) * AUDIO_RATE / BAUD;
        // A bit lasts 36.75 samples, so bits 0 to 4 start at samples 0, 36, 73, 110 and 147.
        // Working from bit_clock instead of adding up rounded lengths keeps the error below one
        // sample.
        for (uint64_t n = bit_clock * AUDIO_RATE / BAUD; n < end; ++n) {
            phase += step;
            if (phase > 2 * std::numbers::pi)
                phase -= 2 * std::numbers::pi;
            samples.push_back(static_cast<int16_t>(std::lround(scale * std::sin(phase))));
        }
    }
}

bool write_wav(const std::string &path, const std::vector<int16_t> &samples, std::string &error) {
    std::FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    const uint32_t data_bytes = static_cast<uint32_t>(samples.size() * 2);
    uint8_t header[44];
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto put16 = [&](int at, uint16_t v) {
        header[at] = static_cast<uint8_t>(v);
        header[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out the first 8 of the 44 header bytes: 147 samples give 294 data bytes
    // and a size of 330.
    put32(4, 36 + data_bytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1); // PCM
    put16(22, 1); // mono
    put32(24, AUDIO_RATE);
    put32(28, AUDIO_RATE * 2);
    put16(32, 2);
    put16(34, 16);
    std::memcpy(header + 36, "data", 4);
    put32(40, data_bytes);
    bool ok = std::fwrite(header, 1, sizeof header, out) == sizeof header;
    for (int16_t s : samples) {
        const uint8_t b[2] = {static_cast<uint8_t>(s & 0xFF),
                              static_cast<uint8_t>((s >> 8) & 0xFF)};
        ok = ok && std::fwrite(b, 1, 2, out) == 2;
    }
    // fclose writes out what is still buffered and so can fail too; it stands first so that the
    // file is closed even after a failed write.
    ok = (std::fclose(out) == 0) && ok;
    if (!ok)
        error = "cannot write " + path;
    return ok;
}

} // namespace kf::lab
