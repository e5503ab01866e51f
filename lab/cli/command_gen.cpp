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
    const bool noisy = options.channel.bsc || options.channel.ebn0_db || options.channel.ge;
    check_framing(options.framing);
    if (!noisy && options.framing.framing != Framing::Raw)
        throw UsageError("--framing needs a channel (--bsc, --ebn0 or --ge)");
    ChannelParams params;
    if (noisy)
        params = channel_from_options(options.channel);

    Rng frame_rng(point_seed(options.seed, 0, 1));
    std::unique_ptr<Channel> channel =
        noisy ? make_channel(params, 1.0, point_seed(options.seed, 0, 2)) : nullptr;
    HdlcSender sender;
    HdlcReceiver receiver(options.framing.deliver_partial, 65536);

    // A file appears under its name only once complete; standard output is checked as it goes.
    const bool to_stdout = options.output == "-";
    std::unique_ptr<AtomicFile> file;
    if (to_stdout)
        platform::set_binary_mode(stdout);
    else
        file = std::make_unique<AtomicFile>(options.output);
    std::vector<uint8_t> frame = make_test_frame(shape, options.length, frame_rng);
    std::vector<uint8_t> bytes, line;
    std::vector<std::vector<uint8_t>> received;
    uint64_t written = 0, flips = 0, sent = 0;
    bool interrupted = false;
    for (uint64_t i = 0; i < options.count; ++i, ++sent) {
        if (platform::interrupt_requested()) {
            interrupted = true;
            break;
        }
        if (i > 0 && !options.repeat)
            frame = make_test_frame(shape, options.length, frame_rng);
        received.clear();
        if (!channel) {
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
        if (bytes.empty())
            continue; // the channel left nothing of the frame
        const std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        if (file)
            file->write(text);
        else
            write_stream(stdout, text, "standard output");
    }
    // Interrupted, the frames written so far are kept: whole frames, a shorter file.
    if (file)
        file->commit();
    else
        check_stream(stdout, "standard output");
    if (interrupted)
        std::fprintf(stderr, "gen: interrupted after %llu of %llu frames\n",
                     static_cast<unsigned long long>(sent),
                     static_cast<unsigned long long>(options.count));
    std::fprintf(stderr, "gen: %llu frames written, sent as %d-byte frames",
                 static_cast<unsigned long long>(written), options.length);
    if (channel)
        std::fprintf(stderr, " through %s, %llu bits flipped", params.label().c_str(),
                     static_cast<unsigned long long>(flips));
    std::fprintf(stderr, "\n");
    return interrupted ? EXIT_INTERRUPTED : EXIT_OK;
}

} // namespace kf::lab
