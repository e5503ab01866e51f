// kisslab gen: a KISS file of test frames, as the host hands them to the modules or as standard
// KISS software sends them; through a simulated channel, a capture as a station records one.
#include "host_console.h"
#include "host_system.h"
#include "lab/channel/hdlc.h"
#include "lab/channel/kiss_port.h"
#include "lab/channel/test_frames.h"
#include "lab/cli/commands.h"
#include "lab/report/output_file.h"

#include <cstdio>
#include <memory>

namespace kf::lab {

int command_gen(const GenOptions &options) {
    FrameShape shape = FrameShape::Random;
    if (!parse_frame_shape(options.shape, shape))
        throw UsageError("--shape: random or ax25, not '" + options.shape + "'");
    if (options.length < least_frame_length(shape))
        throw UsageError("--length: " + options.shape + " frames are at least " +
                         std::to_string(least_frame_length(shape)) + " bytes, FCS included");
    const bool noisy = options.channel.bsc || options.channel.ebn0_db || options.channel.ge ||
                       options.channel.modem;
    check_framing(options.framing);
    if (!noisy && options.framing.framing != Framing::Raw)
        throw UsageError("--framing needs a channel (--bsc, --ebn0 or --ge)");
    ChannelParams params;
    if (noisy)
        params = channel_from_options(options.channel);
    const bool modem = params.kind == ChannelKind::Modem;
    if (modem && options.framing.framing != Framing::Raw)
        throw UsageError("--framing: a modem brings its own framing");

    Rng frame_rng(point_seed(options.seed, 0, 1));
    std::unique_ptr<Channel> channel =
        noisy && !modem ? make_channel(params, 1.0, point_seed(options.seed, 0, 2)) : nullptr;
    HdlcSender sender;
    HdlcReceiver receiver(options.framing.deliver_partial, 65536);

    // A file appears under its name only once complete; standard output is checked as it goes.
    const bool to_stdout = options.output == "-";
    std::unique_ptr<AtomicFile> file;
    if (to_stdout)
        platform::set_binary_mode(stdout);
    else
        file = std::make_unique<AtomicFile>(options.output);
    std::unique_ptr<AtomicFile> sent_file;
    if (!options.sent.empty()) {
        if (options.sent == options.output)
            throw UsageError("--sent: another file than the output");
        sent_file = std::make_unique<AtomicFile>(options.sent);
    }
    std::vector<uint8_t> frame = make_test_frame(shape, options.length, frame_rng);
    std::vector<uint8_t> sent_bytes;
    std::vector<uint8_t> bytes, line;
    std::vector<std::vector<uint8_t>> received;
    uint64_t written = 0, flips = 0;
    std::vector<std::vector<uint8_t>> batch; // frames waiting for the modem
    constexpr size_t MODEM_BATCH = 200;
    for (uint64_t i = 0; i < options.count; ++i) {
        if (i > 0 && !options.repeat)
            frame = make_test_frame(shape, options.length, frame_rng);
        received.clear();
        if (sent_file) {
            sent_bytes.clear();
            kiss_append(frame.data(), frame.size(), sent_bytes);
            sent_file->write(std::string_view(reinterpret_cast<const char *>(sent_bytes.data()),
                                              sent_bytes.size()));
        }
        if (modem) {
            batch.push_back(frame);
            if (batch.size() < MODEM_BATCH && i + 1 < options.count)
                continue;
            std::string error;
            const ModemSetup setup{params.modem, params.snr_db,
                                   point_seed(options.seed, i / MODEM_BATCH, 3)};
            if (!run_modem(setup, batch, received, error)) {
                // Ctrl-C reaches the modem's programs too, which then fail.
                if (platform::interrupt_requested()) {
                    std::fprintf(stderr, "kisslab: interrupted\n");
                    return EXIT_INTERRUPTED;
                }
                std::fprintf(stderr, "kisslab: %s\n", error.c_str());
                return EXIT_RUN_FAILURE;
            }
            batch.clear();
            if (platform::interrupt_requested()) {
                std::fprintf(stderr, "kisslab: interrupted\n");
                return EXIT_INTERRUPTED; // the files are discarded unless committed
            }
        } else if (!channel) {
            received.push_back(frame);
        } else if (options.framing.framing == Framing::Hdlc) {
            const uint64_t bits = sender.encode(frame.data(), frame.size(), line);
            flips += channel->corrupt_bits(line.data(), bits);
            receiver.decode(line.data(), bits, received);
        } else {
            received.push_back(frame);
            flips += channel->corrupt(received.back().data(), received.back().size());
        }
        bytes.clear();
        for (const auto &f : received) {
            if (options.kiss_port) {
                const auto kiss = kiss_frame_from_module(f, *options.kiss_port);
                if (!kiss)
                    continue;
                kiss_append(kiss->data(), kiss->size(), bytes);
            } else {
                kiss_append(f.data(), f.size(), bytes);
            }
            ++written;
        }
        const std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        if (file)
            file->write(text);
        else
            write_stream(stdout, text, "standard output");
    }
    if (file)
        file->commit();
    if (sent_file)
        sent_file->commit();
    else
        check_stream(stdout, "standard output");
    std::fprintf(stderr, "gen: %llu frames written, sent as %d-byte frames",
                 static_cast<unsigned long long>(written), options.length);
    if (modem)
        std::fprintf(stderr, " through %s", params.label().c_str());
    else if (channel)
        std::fprintf(stderr, " through %s, %llu bits flipped", params.label().c_str(),
                     static_cast<unsigned long long>(flips));
    std::fprintf(stderr, "\n");
    return EXIT_OK;
}

} // namespace kf::lab
