// kisslab gen: a KISS file of test frames, as the host hands them to the modules or as standard
// KISS software sends them; through a simulated channel, a capture as a station records one.
#include "commands.h"
#include "hdlc.h"
#include "host_console.h"
#include "kiss_port.h"
#include "test_frames.h"

#include <cstdio>
#include <memory>

namespace kf::lab {

// Each pass of the loop makes or reuses one frame, sends it through the channel if there is one,
// and writes whatever arrives as KISS. Returns 2 for bad options and 1 when the output cannot be
// opened or written.
int command_gen(const GenOptions &options) {
    std::string error;
    FrameShape shape;
    if (!parse_frame_shape(options.shape, shape)) {
        std::fprintf(stderr, "kisslab: --shape is random or ax25, not '%s'\n",
                     options.shape.c_str());
        return 2;
    }
    if (options.length < least_frame_length(shape)) {
        std::fprintf(stderr, "kisslab: %s frames are at least %d bytes, FCS included\n",
                     options.shape.c_str(), least_frame_length(shape));
        return 2;
    }
    // A channel is optional here, unlike in simulate, so channel_from_options, which rejects an
    // empty choice, is called only when one was given.
    const bool noisy =
        options.channel.bsc || options.channel.ebn0_db || !options.channel.ge.empty();
    ChannelParams params;
    Framing framing = Framing::Raw;
    if ((noisy && !channel_from_options(options.channel, params, error)) ||
        !framing_from_options(options.framing, framing, error)) {
        std::fprintf(stderr, "kisslab: %s\n", error.c_str());
        return 2;
    }
    // Without a channel the frames skip the line coding altogether, so a framing choice would have
    // no effect.
    if (!noisy && framing != Framing::Raw) {
        std::fprintf(stderr, "kisslab: --framing needs a channel (--bsc, --ebn0 or --ge)\n");
        return 2;
    }
    // Frames and channel draw from separate seeds. The same seed, shape and length therefore give
    // the same frames whether or not a channel is set.
    Rng frame_rng(point_seed(options.seed, 0, 1));
    std::unique_ptr<Channel> channel =
        noisy ? make_channel(params, 1.0, point_seed(options.seed, 0, 2)) : nullptr;
    // Both live outside the loop, so one sender and one receiver serve the whole run instead of
    // starting afresh with each frame.
    HdlcSender sender;
    HdlcReceiver receiver(options.framing.deliver_partial, 65536);

    const bool to_stdout = options.output == "-";
    std::FILE *out = to_stdout ? stdout : std::fopen(options.output.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "kisslab: cannot write %s\n", options.output.c_str());
        return 1;
    }
    // KISS is binary: in text mode, Windows would write a 0x0A byte as 0x0D 0x0A.
    if (to_stdout)
        platform::set_binary_mode(stdout);
    std::vector<uint8_t> frame = make_test_frame(shape, options.length, frame_rng);
    std::vector<uint8_t> bytes, line;
    std::vector<std::vector<uint8_t>> received;
    uint64_t written = 0, flips = 0;
    bool ok = true;
    for (uint64_t i = 0; i < options.count && ok; ++i) {
        if (i > 0 && !options.repeat)
            frame = make_test_frame(shape, options.length, frame_rng);
        // The receiver appends to this list, and may add any number of frames for one sent, so the
        // previous pass has to be cleared out first.
        received.clear();
        if (!channel) {
            received.push_back(frame);
        } else if (framing == Framing::Hdlc) {
            const uint64_t bits = sender.encode(frame.data(), frame.size(), line);
            flips += channel->corrupt_bits(line.data(), bits);
            receiver.decode(line.data(), bits, received);
        } else {
            // The channel damages this copy and not frame itself, which --repeat sends again on
            // the next pass.
            received.push_back(frame);
            flips += channel->corrupt(received.back().data(), received.back().size());
        }
        bytes.clear();
        for (const auto &f : received) {
            if (options.kiss_port >= 0) {
                // A frame that has no standard KISS form gives no value; it is skipped and not
                // counted in written.
                if (auto kiss = kiss_frame_from_module(f, options.kiss_port))
                    kiss_append(kiss->data(), kiss->size(), bytes);
                else
                    continue;
            } else {
                kiss_append(f.data(), f.size(), bytes);
            }
            ++written;
        }
        // When nothing arrived, zero bytes are asked for and zero written, which counts as
        // success.
        ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    }
    // Buffered data may fail only at the flush or the close. Both calls stand before "&& ok" so
    // that they run even after an earlier failure.
    ok = std::fflush(out) == 0 && ok;
    if (!to_stdout)
        ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "kisslab: cannot write %s\n", options.output.c_str());
        // A partly written file is removed so that it cannot be taken for a complete one.
        if (!to_stdout)
            std::remove(options.output.c_str());
        return 1;
    }
    // The summary goes to stderr because stdout may be carrying the frames. The count is of frames
    // written, which can differ from options.count after HDLC decoding.
    std::fprintf(stderr, "gen: %llu frames written, sent as %d-byte frames",
                 static_cast<unsigned long long>(written), options.length);
    if (channel)
        std::fprintf(stderr, " through %s, %llu bits flipped", params.label().c_str(),
                     static_cast<unsigned long long>(flips));
    std::fprintf(stderr, "\n");
    return 0;
}

} // namespace kf::lab
