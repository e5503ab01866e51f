// kisslab encode / decode: a KISS stream through one hook of a module, in chunks.
#include "commands.h"
#include "host_console.h"
#include "host_window.h"
#include "modules.h"
#include "station.h"

#include <cstdio>
#include <vector>

namespace kf::lab {

// Reads the input chunk by chunk, passes each chunk to the transmit or receive hook and writes
// what comes back at once. The stream owns stdout, so messages, totals and the module's log go to
// stderr.
int command_stream(const std::string &dist_dir, const StreamOptions &options, bool transmit) {
    std::string error;
    ModuleRef ref;
    if (!probe_module(dist_dir, options.module, ref, error)) {
        std::fprintf(stderr, "kisslab: %s\n", error.c_str());
        return 2;
    }
    // A chain entry without a module file, or a meter, gives no stream to pass through.
    if (ref.path.empty() || ref.meter) {
        std::fprintf(stderr, "kisslab: '%s' has no stream hooks\n", ref.name.c_str());
        return 2;
    }
    if (options.depth >= 0 && !ref.has_depth) {
        std::fprintf(stderr, "kisslab: '%s' has no depth field\n", ref.name.c_str());
        return 2;
    }
    std::FILE *in = stdin;
    if (!options.input.empty() && options.input != "-") {
        in = std::fopen(options.input.c_str(), "rb");
        if (in == nullptr) {
            std::fprintf(stderr, "kisslab: cannot open %s\n", options.input.c_str());
            return 2;
        }
    } else {
        platform::set_binary_mode(stdin);
    }
    // Binary mode has to be set before the first byte is written, or Windows would turn 0x0A into
    // 0x0D 0x0A and damage the stream.
    platform::set_binary_mode(stdout);

    auto station = Station::load(ref.path, error);
    if (!station) {
        std::fprintf(stderr, "kisslab: %s\n", error.c_str());
        return 2;
    }
    // The station is initialised first, then given its depth, and only then fed data; a negative
    // depth leaves the module's own setting alone.
    station->init();
    if (options.depth >= 0)
        station->set_depth(options.depth);
    // A chunk size of 0 becomes 1: fread into an empty buffer returns 0, which the loop would take
    // for the end of the input.
    std::vector<uint8_t> chunk(options.chunk == 0 ? 1 : options.chunk);
    uint64_t bytes_in = 0, bytes_out = 0;
    for (;;) {
        const size_t n = std::fread(chunk.data(), 1, chunk.size(), in);
        if (n == 0)
            break;
        bytes_in += n;
        int32_t out_len = 0;
        const uint8_t *out = transmit ? station->tx(chunk.data(), static_cast<int32_t>(n), out_len)
                                      : station->rx(chunk.data(), static_cast<int32_t>(n), out_len);
        // A hook may have nothing to give for a chunk, for instance while a frame is still
        // incomplete.
        if (out_len > 0) {
            std::fwrite(out, 1, static_cast<size_t>(out_len), stdout);
            bytes_out += static_cast<uint64_t>(out_len);
        }
    }
    // Only a file opened here is closed; stdin belongs to the process.
    if (in != stdin)
        std::fclose(in);
    std::fflush(stdout);
    // The end of the input is a long silence: the receive idle timer drops a partial frame.
    platform::run_host_messages(1500);
    // The messages have to run before this, while the module is still there to handle its timer.
    // The log is read afterwards, so it covers the whole run.
    station->close();
    std::fprintf(stderr, "%s: %llu bytes in, %llu bytes out\n", transmit ? "encode" : "decode",
                 static_cast<unsigned long long>(bytes_in),
                 static_cast<unsigned long long>(bytes_out));
    for (const auto &line : station->log_utf8())
        std::fprintf(stderr, "log: %s\n", line.c_str());
    return 0;
}

} // namespace kf::lab
