// kisslab encode / decode: a KISS stream through one hook of a module, in chunks. With a KISS
// port the plain side is standard KISS: frames with a command byte and without FCS.
#include "host/fecweave_depth.h"
#include "host_console.h"
#include "host_system.h"
#include "host_window.h"
#include "lab/channel/frames.h"
#include "lab/channel/kiss_port.h"
#include "lab/cli/commands.h"
#include "lab/link/modules.h"
#include "lab/link/station.h"
#include "lab/report/output_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kf::lab {
namespace {

// Carries the options of encode and decode to run_stream, which reads the input in blocks, hands
// each block to one hook of the station in chunks and writes what comes out to standard output.
// Counts, log lines and warnings go to standard error, so they do not mix with the stream. With
// kiss_port set, frames are converted before the transmit hook or after the receive hook.
struct StreamOptions {
    std::string module;
    std::string input; // empty or "-": standard input
    std::optional<int> depth;
    size_t chunk = 256;
    std::optional<int> kiss_port; // the plain side speaks standard KISS on this port
};

// Counts the non-empty frames that FEND bytes close in a stream given piece by piece.
class FrameCounter {
public:
    // open_ survives between calls, so a frame split over two pieces counts once. FEND A B FEND
    // FEND C counts 1: the doubled FEND closes nothing, and C stays open until another FEND
    // arrives.
    void add(const uint8_t *data, size_t length) {
        for (size_t i = 0; i < length; ++i) {
            if (data[i] == FEND) {
                frames_ += open_ ? 1 : 0;
                open_ = false;
            } else {
                open_ = true;
            }
        }
    }
    uint64_t frames() const { return frames_; }

private:
    uint64_t frames_ = 0;
    bool open_ = false;
};

// Gives a number only when the whole text is one: "12" gives 12, "12 x" gives nothing. Empty text
// needs its own test, because strtoll then stops at the terminator just as it does after a full
// number.
std::optional<long long> result_count(const std::vector<ResultLine> &results, size_t index) {
    if (index >= results.size())
        return std::nullopt;
    char *end = nullptr;
    const long long v = std::strtoll(results[index].value.c_str(), &end, 10);
    if (results[index].value.empty() || *end != '\0')
        return std::nullopt;
    return v;
}

// Runs one direction of the module over the whole input. The module is probed and the input opened
// before the station is loaded, so the early errors leave no station to close.
int run_stream(const RunContext &context, const StreamOptions &options, const char *verb,
               bool transmit) {
    std::string error;
    ModuleRef ref;
    if (!probe_module(context.dist_dir, options.module, ref, error)) {
        std::fprintf(stderr, "kisslab: %s\n", error.c_str());
        return module_failure_code(options.module);
    }
    if (ref.path.empty() || ref.meter)
        throw UsageError("'" + ref.name + "' has no stream hooks");
    require_depth_field(ref.name, ref.has_depth, options.depth);
    if (options.depth && !depth_note(*options.depth).empty())
        std::fprintf(stderr, "kisslab: note: %s\n", depth_note(*options.depth).c_str());
    std::fflush(stderr); // shown before the run, also where standard error is buffered
    const std::string input_name =
        options.input.empty() || options.input == "-" ? "standard input" : options.input;
    std::FILE *in = stdin;
    if (input_name != "standard input") {
        // Cleared so that the message below does not pick up an errno left by an earlier call.
        errno = 0;
        in = std::fopen(options.input.c_str(), "rb");
        if (in == nullptr) {
            std::fprintf(stderr, "kisslab: cannot open %s\n",
                         failure_text(options.input, errno).c_str());
            return EXIT_RUN_FAILURE;
        }
    } else {
        // KISS data is binary; on Windows, text mode would alter newline bytes and could take a
        // data byte for the end of the input.
        platform::set_binary_mode(stdin);
    }
    platform::set_binary_mode(stdout);

    auto station = host::ModuleHost::load(ref.path, error);
    if (!station) {
        if (in != stdin)
            std::fclose(in);
        std::fprintf(stderr, "kisslab: %s\n", error.c_str());
        return EXIT_RUN_FAILURE;
    }
    station->init();
    // Set before the first byte is passed, so that one depth holds for the whole stream.
    if (options.depth)
        host::set_fecweave_depth(*station, *options.depth);
    uint64_t bytes_in = 0, bytes_out = 0, left_out = 0;
    FrameCounter frames_in, frames_out;
    const bool port = options.kiss_port.has_value();
    // Kept outside pass, because a frame may begin in one chunk and end in a later one.
    KissReader plain_in, coded_out;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> converted;
    // One chunk through the hook, its output written.
    const auto pass = [&](const uint8_t *data, size_t length) {
        // Counted before any conversion, so the input totals include KISS frames that are left out
        // below.
        bytes_in += length;
        frames_in.add(data, length);
        if (port && transmit) {
            // Standard KISS data frames of the port become module frames; the rest is left.
            frames.clear();
            plain_in.feed(data, length, frames);
            converted.clear();
            for (const auto &f : frames) {
                if (auto module = module_frame_from_kiss(f, *options.kiss_port))
                    kiss_append(module->data(), module->size(), converted);
                else
                    ++left_out;
            }
            // The chunk completed no frame for this port, so there is nothing to give the hook.
            if (converted.empty())
                return;
            data = converted.data();
            length = converted.size();
        }
        int32_t out_len = 0;
        const uint8_t *out = transmit ? station->tx(data, static_cast<int32_t>(length), out_len)
                                      : station->rx(data, static_cast<int32_t>(length), out_len);
        if (!transmit && out_len > 0) {
            // Each frame that came out between two FEND bytes, as standard KISS frames of the
            // port with one; the empty frames a receiver gives back are left out.
            frames.clear();
            coded_out.feed(out, static_cast<size_t>(out_len), frames);
            converted.clear();
            for (const auto &f : frames) {
                if (!port)
                    kiss_append(f.data(), f.size(), converted);
                else if (auto kiss = kiss_frame_from_module(f, *options.kiss_port))
                    kiss_append(kiss->data(), kiss->size(), converted);
            }
            // converted is declared outside the lambda and still holds these bytes when they are
            // written below. If only empty frames came out, the length becomes 0 and nothing is
            // written.
            out = converted.data();
            out_len = static_cast<int32_t>(converted.size());
        }
        if (out_len > 0) {
            write_stream(
                stdout,
                std::string_view(reinterpret_cast<const char *>(out), static_cast<size_t>(out_len)),
                "standard output");
            // Counts the bytes really written, after the rewriting above, so the totals describe
            // standard output and not the raw output of the hook.
            frames_out.add(out, static_cast<size_t>(out_len));
            bytes_out += static_cast<uint64_t>(out_len);
        }
    };
    // A read takes what the input has, up to a block of whole chunks, and the frames the block
    // completes are flushed before the next read waits: in a live pipe each frame goes on as
    // soon as it is complete.
    const size_t chunk = options.chunk;
    // Rounds 64 KiB up to whole chunks: a chunk of 256 gives 65536 bytes, a chunk of 1000 gives 66
    // chunks or 66000 bytes. A full block then splits evenly, and only a shorter read can end in a
    // short chunk.
    std::vector<uint8_t> block(chunk * ((65536 + chunk - 1) / chunk));
    bool read_failed = false, interrupted = false;
    int read_errno = 0;
    try {
        for (;;) {
            if (platform::interrupt_requested()) {
                interrupted = true;
                break;
            }
            errno = 0;
            const long got = platform::read_available(in, block.data(), block.size());
            // A signal broke off the read. Going round again tests for an interrupt request first
            // and otherwise repeats the read.
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                // Asked again because the request may have come while the read was waiting; the
                // end is then an interruption and not a read failure.
                interrupted = platform::interrupt_requested();
                read_failed = !interrupted && got < 0;
                // Saved now, since the calls made before the message is printed may change errno.
                read_errno = errno;
                break;
            }
            const auto n = static_cast<size_t>(got);
            for (size_t at = 0; at < n; at += chunk)
                pass(block.data() + at, std::min(chunk, n - at));
            check_stream(stdout, "standard output");
        }
        check_stream(stdout, "standard output");
    } catch (const OutputError &) {
        // A failed write leaves through here: the input and the station are closed before the
        // error goes on to the caller.
        if (in != stdin)
            std::fclose(in);
        station->close();
        throw;
    }
    if (in != stdin)
        std::fclose(in);
    // The end of the input is a long silence: the receive idle timer drops a partial frame.
    platform::run_host_messages(1500);
    // The log and the results are read only after this, so lines written while closing are
    // included.
    station->close();
    std::fprintf(stderr, "%s: %llu bytes in, %llu bytes out; %llu frames in, %llu frames out\n",
                 verb, static_cast<unsigned long long>(bytes_in),
                 static_cast<unsigned long long>(bytes_out),
                 static_cast<unsigned long long>(frames_in.frames()),
                 static_cast<unsigned long long>(frames_out.frames()));
    if (left_out != 0)
        std::fprintf(stderr,
                     "%s: %llu KISS frames left out: command frames or frames of other ports\n",
                     verb, static_cast<unsigned long long>(left_out));
    for (const auto &line : station_log_utf8(*station))
        std::fprintf(stderr, "log: %s\n", line.c_str());
    // Reported after the totals and the log, so the user still sees how much passed before the
    // failure.
    if (read_failed) {
        std::fprintf(stderr, "kisslab: cannot read %s\n",
                     failure_text(input_name, read_errno).c_str());
        return EXIT_RUN_FAILURE;
    }
    // Only decoding can miss frames this way. The second result line is read as the number missed;
    // if it is no number, only the test for no frames out remains. With 10 frames in and 10 missed
    // the first warning appears. Neither warning changes the exit code.
    if (!transmit && frames_in.frames() > 0) {
        const auto missed = result_count(station_results(*station), 1);
        if (missed && static_cast<uint64_t>(*missed) >= frames_in.frames())
            std::fprintf(stderr,
                         "kisslab: warning: every frame was missed (%lld of %llu): coded by the "
                         "same module, with the same depth as the sender?\n",
                         *missed, static_cast<unsigned long long>(frames_in.frames()));
        else if (frames_out.frames() == 0)
            std::fprintf(stderr, "kisslab: warning: no frame came out of %llu frames in\n",
                         static_cast<unsigned long long>(frames_in.frames()));
    }
    return interrupted ? EXIT_INTERRUPTED : EXIT_OK;
}

// The callback keeps the pointer to name and uses it after this function has returned, so the
// caller must pass text that lasts, such as a string literal.
void add_stream_command(CLI::App &app, CommandRun &run, const char *name, const char *help,
                        bool transmit) {
    auto options = std::make_shared<StreamOptions>();
    auto *command = app.add_subcommand(name, help);
    command->add_option("module", options->module, MODULE_HELP)->required()->type_name("MODULE");
    command->add_option("input", options->input, "KISS stream file (default: standard input)")
        ->type_name("FILE");
    add_depth(command, options->depth,
              "Interleaving depth (fecweave; 0 to 65535, 2 to 64 interleave)");
    // The lower bound matters: a chunk of 0 would divide by zero when run_stream sizes its block.
    add_whole(command, "--chunk", options->chunk, "Bytes handed to the hook per call (1 to 4096)",
              1, 4096, WholeForm::Count, "BYTES")
        ->default_str(std::to_string(options->chunk));
    add_kiss_port(command, options->kiss_port,
                  "The plain side is standard KISS on this port: a command byte, no FCS");
    on_chosen<StreamOptions>(command, run, options,
                             [name, transmit](const RunContext &context, const StreamOptions &o) {
                                 return run_stream(context, o, name, transmit);
                             });
}

} // namespace

// Both commands share options and code; the last argument alone picks the hook and the side on
// which KISS port frames are converted.
void add_stream_commands(CLI::App &app, CommandRun &run) {
    add_stream_command(app, run, "encode", "Pass a KISS stream through the transmit hook to stdout",
                       true);
    add_stream_command(app, run, "decode", "Pass a KISS stream through the receive hook to stdout",
                       false);
}

} // namespace kf::lab
