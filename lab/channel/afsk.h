#pragma once
// Bell 202 audio of line bits, as a packet modem sends it: 1200 baud, 1200 Hz for a line level
// of 1 and 2200 Hz for 0, the phase running on across bits, 16-bit samples.
#include <cstdint>
#include <string>
#include <vector>

namespace kf::lab {

inline constexpr int AUDIO_RATE = 44100;

// Appends the samples of `bits` line bits (packed first bit in the least significant place)
// at peak `amplitude` (0 to 1 of full scale) to `samples`; `phase` carries over between calls.
void afsk_modulate(const uint8_t *line, uint64_t bits, double amplitude, double &phase,
                   uint64_t &bit_clock, std::vector<int16_t> &samples);

// Writes the samples as a mono WAV file at AUDIO_RATE; false and the reason on failure.
bool write_wav(const std::string &path, const std::vector<int16_t> &samples, std::string &error);

} // namespace kf::lab
