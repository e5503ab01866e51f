/*
 * Sends a batch of frames through an external software modem and collects what its receiver makes
 * of them. Both paths write the sent audio to tx.wav, let add_noise mix in seeded noise, and parse
 * the receiver's KISS output back into frames. The minimodem path runs its programs one after
 * another with files between them. The Dire Wolf path modulates the audio in-process and keeps the
 * receiver running while it feeds its input and reads frames over TCP. run_modem picks the path
 * and owns the temporary directory through which the steps pass their files. A step that fails
 * puts the reason in `error`, and the run ends there.
 */
#include "lab/channel/modem.h"

#include "child_process.h"
#include "lab/channel/afsk.h"
#include "lab/channel/frames.h"
#include "lab/channel/hdlc.h"
#include "lab/channel/kiss_port.h"
#include "lab/channel/rng.h"
#include "stream/fcs.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace kf::lab {
namespace {

// Peak of the signal plus that of the uniform noise stays below full scale.
constexpr double HEADROOM = 0.95;
// run_direwolf halves this: 32 gives 16 calls of the sender without a frame.
constexpr int DIREWOLF_PREAMBLE_FLAGS = 32;

// A null pointer stands for a run that cannot be stopped early. Relaxed order is enough because
// the flag carries no other data with it.
bool stopped(const std::atomic<bool> *stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// Runs a program to its end; false and what it said when it fails.
bool run(const std::vector<std::string> &argv, const std::string &input, const std::string &output,
         const platform::TempDirectory &dir, std::string &error) {
    platform::ChildProcess child;
    platform::ProgramSetup setup;
    setup.argv = argv;
    setup.input_path = input;
    setup.output_path = output;
    // The name is the same for every run in this directory, so the text has to be read before the
    // next program starts.
    setup.error_path = dir.file("stderr.txt");
    if (!child.start(setup, error))
        return false;
    // The limit is so large that this amounts to waiting for the program's end.
    child.wait(1e9);
    if (child.exit_status() == 0)
        return true;
    // If the file cannot be opened the text stays empty, and the message then ends at " failed".
    std::ifstream said(setup.error_path);
    std::string text((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    // By shell convention 127 means that the command was not found. At most the first 300
    // characters of what the program said follow its name.
    error = argv[0] +
            (child.exit_status() == 127 ? " is not installed (tools/install-deps.sh)" : " failed") +
            (text.empty() ? std::string() : ": " + text.substr(0, 300));
    return false;
}

// Fixed notation with six decimals keeps exponents off the command lines: 1.234e-5 becomes
// "0.000012".
std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

// Signal and noise amplitudes for the ratio: a sine of peak a has power a^2/2, uniform noise
// in [-k, k] has k^2/3.
void amplitudes(double snr_db, double &signal, double &noise) {
    const double ratio = std::pow(10.0, snr_db / 10);
    const double per_noise = std::sqrt(2 * ratio / 3); // signal peak per noise peak
    // The two peaks add up to HEADROOM, which splits it as 1 to per_noise. At 0 dB the ratio is 1
    // and per_noise 0.816, so noise is 0.523 and signal 0.427; the powers 0.427^2/2 and 0.523^2/3
    // are then both 0.091.
    noise = HEADROOM / (1 + per_noise);
    signal = HEADROOM - noise;
}

// Opening at the end makes the first position the size. -1 tells a file that cannot be opened from
// an empty one.
long long file_size(const std::string &path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<long long>(in.tellg()) : -1;
}

// sox mixes the signal with seeded white noise of the same band; the stretch of noise starts
// at an offset drawn from the seed.
bool add_noise(const std::string &signal_wav, const std::string &noisy, bool raw_output,
               double noise_amplitude, uint64_t seed, const platform::TempDirectory &dir,
               std::string &error) {
    const long long bytes = file_size(signal_wav);
    if (bytes < 0) {
        error = "no audio was made";
        return false;
    }
    // Two bytes a sample on one channel; the WAV header counts as a few samples more. The extra
    // half second makes the noise outlast the signal, so that no frame at the end is received
    // without noise.
    const double seconds = static_cast<double>(bytes) / (2.0 * AUDIO_RATE) + 0.5;
    // The offset has a random stream of its own, derived from the setup's seed alone, so the same
    // seed gives the same noise again.
    Rng rng(point_seed(seed, 0, 7));
    // A whole number of samples below 20 seconds: at 44,100 samples a second, a draw that leaves
    // 441,000 gives 10 s.
    const double offset = static_cast<double>(rng.next() % (20 * AUDIO_RATE)) / AUDIO_RATE;
    const std::string noise = dir.file("noise.wav");
    // With -R sox repeats the same pseudo-random noise on every run, so it is the offset that
    // makes seeds differ. The noise is made longer by the offset and trimmed by it, which leaves
    // the wanted length.
    if (!run({"sox", "-R", "-r", std::to_string(AUDIO_RATE), "-c", "1", "-n", "-b", "16", noise,
              "synth", number(seconds + offset), "whitenoise", "vol", number(noise_amplitude),
              "trim", number(offset)},
             "", "", dir, error))
        return false;
    // Without explicit volumes sox scales the inputs of a mix down by their number. The two "-v 1"
    // keep the amplitudes just as amplitudes() set them.
    std::vector<std::string> mix = {"sox", "-R", "-m", "-v", "1", signal_wav, "-v", "1", noise};
    // Raw samples have no header to tell their format, so the encoding and size are spelled out.
    if (raw_output)
        mix.insert(mix.end(), {"-t", "raw", "-e", "signed", "-b", "16"});
    mix.push_back(noisy);
    return run(mix, "", "", dir, error);
}

// A file that cannot be opened gives an empty result, the same as an empty file.
std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// All frames go out as one KISS byte stream. Noise can therefore hit the KISS framing as well as
// the contents, and the frames in `received` need not match those sent in number or length.
bool run_minimodem(const ModemSetup &setup, const std::vector<std::vector<uint8_t>> &frames,
                   std::vector<std::vector<uint8_t>> &received, const platform::TempDirectory &dir,
                   std::string &error) {
    std::vector<uint8_t> stream;
    for (const auto &f : frames)
        kiss_append(f.data(), f.size(), stream);
    const std::string sent = dir.file("sent.kiss");
    {
        // The inner block closes the file before minimodem opens it.
        std::ofstream out(sent, std::ios::binary);
        out.write(reinterpret_cast<const char *>(stream.data()),
                  static_cast<std::streamsize>(stream.size()));
        // Writes are buffered, so a full disk may show only at the flush; checking earlier could
        // miss it.
        if (!out.flush()) {
            error = "cannot write " + sent;
            return false;
        }
    }
    double signal = 0, noise = 0;
    amplitudes(setup.snr_db, signal, noise);
    const std::string tx = dir.file("tx.wav"), rx = dir.file("rx.wav");
    if (!run({"minimodem", "--tx", "1200", "-R", std::to_string(AUDIO_RATE), "-v", number(signal),
              "-f", tx},
             sent, "", dir, error))
        return false;
    if (!add_noise(tx, rx, false, noise, setup.seed, dir, error))
        return false;
    const std::string out = dir.file("received.kiss");
    if (!run({"minimodem", "--rx", "1200", "-q", "-f", rx}, "", out, dir, error))
        return false;
    const std::vector<uint8_t> bytes = read_file(out);
    KissReader reader;
    reader.feed(bytes.data(), bytes.size(), received);
    return true;
}

bool write_text(const std::string &path, const std::string &text, std::string &error) {
    std::ofstream out(path);
    out << text;
    if (!out.flush()) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// Works in stages: modulate all frames into one recording, add noise, start the receiver with its
// input on a pipe, connect to its KISS port, feed the audio while reading frames, then read on
// until it closes the connection.
bool run_direwolf(const ModemSetup &setup, const std::vector<std::vector<uint8_t>> &frames,
                  std::vector<std::vector<uint8_t>> &received, const platform::TempDirectory &dir,
                  std::string &error, const std::atomic<bool> *stop) {
    double signal = 0, noise = 0;
    amplitudes(setup.snr_db, signal, noise);
    // One transmission: a preamble of flags, then each frame with its HDLC FCS between flags.
    HdlcSender sender;
    std::vector<uint8_t> line, frame;
    std::vector<int16_t> samples;
    // One sender, phase and clock serve the preamble, the frames and the tail, so that the pieces
    // join into a single transmission.
    double phase = 0;
    uint64_t clock = 0;
    for (int i = 0; i < DIREWOLF_PREAMBLE_FLAGS / 2; ++i) {
        const uint64_t bits = sender.encode(nullptr, 0, line);
        afsk_modulate(line.data(), bits, signal, phase, clock, samples);
    }
    for (const auto &f : frames) {
        // The copy grows by two bytes for the FCS, which is computed over the original length: a
        // 100-byte frame goes out as 102 bytes.
        frame = f;
        frame.resize(f.size() + 2);
        fcs_append(frame.data(), static_cast<int32_t>(f.size()));
        const uint64_t bits = sender.encode(frame.data(), frame.size(), line);
        afsk_modulate(line.data(), bits, signal, phase, clock, samples);
    }
    // The tail keeps the line going after the last frame's closing flag.
    for (int i = 0; i < 4; ++i) {
        const uint64_t bits = sender.encode(nullptr, 0, line);
        afsk_modulate(line.data(), bits, signal, phase, clock, samples);
    }
    const std::string tx = dir.file("tx.wav"), rx = dir.file("rx.raw");
    if (!write_wav(tx, samples, error) || !add_noise(tx, rx, true, noise, setup.seed, dir, error))
        return false;
    std::vector<uint8_t> audio = read_file(rx);
    audio.resize(audio.size() + 2 * AUDIO_RATE, 0); // a second of silence lets the receiver finish

    // Every run looks for a free port of its own instead of relying on a fixed one; 0 means that
    // none was found.
    const int port = platform::free_tcp_port(20000, 32767, error);
    if (port == 0)
        return false;
    const std::string conf = dir.file("direwolf.conf");
    // Audio comes from standard input and none is played. FIX_BITS 0 PASSALL turns bit repair off
    // and passes on frames with a bad FCS, without which the damaged frames would be missing from
    // the result. AGWPORT 0 turns off the port that is not used here.
    if (!write_text(conf,
                    "ADEVICE stdin null\nARATE " + std::to_string(AUDIO_RATE) +
                        "\nACHANNELS 1\nCHANNEL 0\nMODEM 1200\nFIX_BITS 0 PASSALL\nKISSPORT " +
                        std::to_string(port) + "\nAGWPORT 0\n",
                    error))
        return false;
    platform::ChildProcess child;
    platform::ProgramSetup program;
    // "-t 0" turns off text colours, which would otherwise put escape codes into the log that
    // said() quotes.
    program.argv = {"direwolf", "-c", conf, "-t", "0", "-q", "hd", "-r", std::to_string(AUDIO_RATE),
                    "-"};
    // A pipe lets the audio wait until the KISS connection stands. Reading from a file, the
    // receiver could decode frames before anyone listened.
    program.pipe_input = true;
    program.output_path = dir.file("direwolf.log");
    program.error_path = dir.file("direwolf.err");
    if (!child.start(program, error))
        return false;
    // Joins the log and the error output and keeps the last 400 characters, so the error output
    // has the better chance to be quoted.
    auto said = [&] {
        std::string text;
        for (const auto &path : {program.output_path, program.error_path}) {
            const auto bytes = read_file(path);
            text.append(bytes.begin(), bytes.end());
        }
        return text.substr(text.size() > 400 ? text.size() - 400 : 0);
    };
    platform::LoopbackConnection kiss;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    std::string why;
    // The port opens some time after the start, so failed connections are tried again for up to 15
    // seconds. The short wait is the pause between tries and also notices when the program has
    // ended.
    while (!kiss.connect(port, why)) {
        if (!child.running() || child.wait(0.05) || std::chrono::steady_clock::now() > give_up) {
            error = child.exit_status() == 127
                        ? "direwolf is not installed (tools/install-deps.sh)"
                        : "direwolf did not open its KISS port: " + why + "\n" + said();
            return false;
        }
        if (stopped(stop)) {
            error = "interrupted";
            return false;
        }
    }
    std::vector<unsigned char> bytes;
    // 65,536 bytes are about 0.74 s of audio, which bounds what is written between two looks at
    // the stop flag.
    constexpr size_t CHUNK = 1 << 16;
    for (size_t at = 0; at < audio.size(); at += CHUNK) {
        if (stopped(stop)) {
            error = "interrupted";
            return false;
        }
        if (!child.write_input(audio.data() + at, std::min(CHUNK, audio.size() - at), error)) {
            error = "direwolf stopped reading: " + error + "\n" + said();
            return false;
        }
        // Takes the frames that have arrived without waiting for more. Left unread, they could
        // fill the connection and stall the receiver while this side is blocked writing its input.
        kiss.receive(bytes, 0);
    }
    // The end of input is what makes the receiver finish; with the pipe left open the loop below
    // would run into its deadline.
    child.close_input();
    // It ends at the end of its input and closes the connection.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (kiss.receive(bytes, 100)) {
        if (stopped(stop)) {
            error = "interrupted";
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            error = "direwolf did not finish its input";
            return false;
        }
    }
    child.wait(5);
    std::vector<std::vector<uint8_t>> kiss_frames;
    KissReader reader;
    reader.feed(bytes.data(), bytes.size(), kiss_frames);
    // The first byte of a KISS frame holds the port and the command; 0x00 is data on port 0. It is
    // dropped, so 00 82 A0 becomes 82 A0. Frames with other commands, or with nothing after that
    // byte, are skipped.
    for (auto &f : kiss_frames)
        if (f.size() >= 2 && f[0] == 0x00)
            received.emplace_back(f.begin() + 1, f.end());
    return true;
}

} // namespace

// Leaves `kind` as it was when the text is not a known name.
bool parse_modem(const std::string &text, ModemKind &kind) {
    if (text == "minimodem")
        kind = ModemKind::Minimodem;
    else if (text == "direwolf")
        kind = ModemKind::DireWolf;
    else
        return false;
    return true;
}

const char *modem_name(ModemKind kind) {
    return kind == ModemKind::DireWolf ? "direwolf" : "minimodem";
}

bool run_modem(const ModemSetup &setup, const std::vector<std::vector<uint8_t>> &frames,
               std::vector<std::vector<uint8_t>> &received, std::string &error,
               const std::atomic<bool> *stop) {
    // Cleared before anything can fail, so a failed run does not leave an earlier run's frames
    // behind.
    received.clear();
    // Lives until either path has returned, since every step finds its input files here.
    platform::TempDirectory dir;
    if (!dir.create("kisslab-modem", error))
        return false;
    if (setup.kind == ModemKind::DireWolf)
        return run_direwolf(setup, frames, received, dir, error, stop);
    return run_minimodem(setup, frames, received, dir, error);
}

} // namespace kf::lab
