#pragma once
// A real software modem as the channel: frames to audio, white noise at a signal-to-noise
// ratio, the modem's receiver, frames back. minimodem (Bell 202, 8-N-1) carries the KISS
// stream byte for byte; Dire Wolf (AFSK 1200, HDLC with its own FCS, damaged frames passed on)
// receives frames sent as HDLC on the line. The programs run one batch of frames at a time,
// started and ended by the lab, their files in a temporary directory removed afterwards.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace kf::lab {

enum class ModemKind { Minimodem, DireWolf };

// "minimodem" or "direwolf"; false for anything else.
bool parse_modem(const std::string &text, ModemKind &kind);
const char *modem_name(ModemKind kind);

// The signal-to-noise ratio is the signal's power over that of the white noise across the
// whole band of the 44.1 kHz audio (22.05 kHz).
struct ModemSetup {
    ModemKind kind = ModemKind::Minimodem;
    double snr_db = 0;
    uint64_t seed = 1; // picks the stretch of noise
};

// Sends the frames and collects what the receiver hands back, in order. False and the reason
// when a program is missing or fails; `stop`, when set, ends the run early (false, "interrupted").
bool run_modem(const ModemSetup &setup, const std::vector<std::vector<uint8_t>> &frames,
               std::vector<std::vector<uint8_t>> &received, std::string &error,
               const std::atomic<bool> *stop = nullptr);

} // namespace kf::lab
