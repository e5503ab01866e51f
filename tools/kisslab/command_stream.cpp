// kisslab encode / decode: a KISS stream through one hook of a module, in chunks. With a KISS
// port the plain side is standard KISS: frames with a command byte and without FCS.
#include "commands.h"
#include "host_console.h"
#include "host_window.h"
#include "kiss_port.h"
#include "modules.h"
#include "station.h"

#include <cstdio>
#include <vector>

namespace kf::lab {

int command_stream(const std::string &dist_dir, const StreamOptions &options, bool transmit) {
    std::string error;
    ModuleRef ref;
    if (!probe_module(dist_dir, options.module, ref, error)) {
        std::fprintf(stderr, "kisslab: %s\n", error.c_str());
        return 2;
    }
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
    platform::set_binary_mode(stdout);

    auto station = Station::load(ref.path, error);
    if (!station) {
        std::fprintf(stderr, "kisslab: %s\n", error.c_str());
        return 2;
    }
    station->init();
    if (options.depth >= 0)
        station->set_depth(options.depth);
    std::vector<uint8_t> chunk(options.chunk == 0 ? 1 : options.chunk);
    uint64_t bytes_in = 0, bytes_out = 0, skipped = 0;
    const bool port = options.kiss_port >= 0;
    KissReader plain_in, coded_out;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> converted;
    bool written = true;
    auto emit = [&](const uint8_t *data, size_t n) {
        written = std::fwrite(data, 1, n, stdout) == n && written;
        bytes_out += n;
    };
    // The module's output; standard KISS frames of the port when decoding to one.
    auto pass_out = [&](const uint8_t *out, int32_t out_len) {
        if (out_len <= 0)
            return;
        if (!port || transmit) {
            emit(out, static_cast<size_t>(out_len));
            return;
        }
        frames.clear();
        coded_out.feed(out, static_cast<size_t>(out_len), frames);
        converted.clear();
        for (const auto &f : frames)
            if (auto kiss = kiss_frame_from_module(f, options.kiss_port))
                kiss_append(kiss->data(), kiss->size(), converted);
        emit(converted.data(), converted.size());
    };
    for (;;) {
        const size_t n = std::fread(chunk.data(), 1, chunk.size(), in);
        if (n == 0)
            break;
        bytes_in += n;
        const uint8_t *data = chunk.data();
        size_t length = n;
        if (port && transmit) {
            // Standard KISS data frames of the port become module frames; the rest is left.
            frames.clear();
            plain_in.feed(chunk.data(), n, frames);
            converted.clear();
            for (const auto &f : frames) {
                if (auto module = module_frame_from_kiss(f, options.kiss_port))
                    kiss_append(module->data(), module->size(), converted);
                else
                    ++skipped;
            }
            if (converted.empty())
                continue;
            data = converted.data();
            length = converted.size();
        }
        int32_t out_len = 0;
        const uint8_t *out = transmit ? station->tx(data, static_cast<int32_t>(length), out_len)
                                      : station->rx(data, static_cast<int32_t>(length), out_len);
        pass_out(out, out_len);
    }
    if (in != stdin)
        std::fclose(in);
    written = std::fflush(stdout) == 0 && written;
    // The end of the input is a long silence: the receive idle timer drops a partial frame.
    platform::run_host_messages(1500);
    station->close();
    std::fprintf(stderr, "%s: %llu bytes in, %llu bytes out\n", transmit ? "encode" : "decode",
                 static_cast<unsigned long long>(bytes_in),
                 static_cast<unsigned long long>(bytes_out));
    if (skipped != 0)
        std::fprintf(stderr,
                     "%s: %llu KISS frames left out: command frames or frames of other ports\n",
                     "encode", static_cast<unsigned long long>(skipped));
    for (const auto &line : station->log_utf8())
        std::fprintf(stderr, "log: %s\n", line.c_str());
    if (!written || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "kisslab: cannot write to standard output\n");
        return 1;
    }
    return 0;
}

} // namespace kf::lab
