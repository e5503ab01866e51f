// kisslab gen: a KISS file of test frames, as the host hands them to the modules or as standard
// KISS software sends them; through a simulated channel, a capture as a station records one.
#include "host/kiss_codec.h"
#include "host_console.h"
#include "host_system.h"
#include "lab/channel/hdlc.h"
#include "lab/channel/kiss_port.h"
#include "lab/channel/test_frames.h"
#include "lab/cli/commands.h"
#include "lab/link/theory.h"
#include "lab/report/output_file.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace kf::lab {
namespace {

// add_gen_command binds the command line to one options record, and run_gen works from that
// record. Its loop makes a frame, takes it along one of four paths (modem batch, no channel, HDLC
// line or raw bits), and KISS-encodes whatever comes out. A second file can keep the frames as
// they were before the channel, in step with the first. Both files are committed only after the
// loop, so a failed modem run returns early with neither committed.
struct GenOptions {
    std::string output; // "-": standard output
    FrameShape shape = FrameShape::Random;
    int length = 100;
    uint64_t count = 1000;
    bool repeat = false;          // one frame, repeated, as for a measurement
    std::optional<int> kiss_port; // standard KISS frames of this port, without FCS
    ChannelOptions channel;       // none given: frames as sent
    FramingOptions framing;
    uint64_t seed = 1;
    std::string sent;           // also the frames as sent, before the channel
    bool coded_lengths = false; // frames of the length and of its coded lengths, in turn
};

// The length and the lengths the Reed-Solomon modules code it to (15/1, then 15/2), each once.
std::vector<int> frame_lengths(const GenOptions &options) {
    // The plain length stays first: run_gen takes the first frame from the front of this list, and
    // without coded lengths it is the only entry.
    std::vector<int> lengths = {options.length};
    if (!options.coded_lengths)
        return lengths;
    for (int t : {1, 2}) {
        CodeShape shape;
        shape.kind = CodeShape::Kind::ReedSolomon;
        shape.rs_t = t;
        // Each corrected symbol costs two check nibbles out of 15, so t = 1 leaves 13 data nibbles
        // and t = 2 leaves 11.
        shape.rs_data_nibbles = 15 - 2 * t;
        // Where no coded length exists, the fallback is the plain length, which is already in the
        // list and so is dropped as a duplicate below.
        const int coded = coded_length(shape, options.length).value_or(options.length);
        // 8192 is also the upper bound of --length, so a long frame may get fewer than three
        // lengths here.
        if (coded <= 8192 && std::find(lengths.begin(), lengths.end(), coded) == lengths.end())
            lengths.push_back(coded);
    }
    return lengths;
}

// Guards channel_from_options, which is called here only when one of these options was given.
bool has_channel(const GenOptions &options) {
    return options.channel.bsc || options.channel.ebn0_db || options.channel.ge ||
           options.channel.modem;
}

// Holds the rules that span several options, which the range check of a single option cannot see.
void check_gen(const GenOptions &options) {
    // The --length option accepts 3 to 8192 whatever the shape, so ax25 with a length of 10 gets
    // as far as this test.
    if (options.length < least_frame_length(options.shape))
        throw UsageError(
            "--length: " + std::string(frame_shape_name(options.shape)) + " frames are at least " +
            std::to_string(least_frame_length(options.shape)) + " bytes, FCS included");
    check_framing(options.framing);
    // Without a channel run_gen passes frames on before it looks at the framing, so the option
    // would be silently ignored.
    if (!has_channel(options) && options.framing.framing != Framing::Raw)
        throw UsageError("--framing needs a channel (--bsc, --ebn0 or --ge)");
    if (has_channel(options) && channel_from_options(options.channel).kind == ChannelKind::Modem &&
        options.framing.framing != Framing::Raw)
        throw UsageError("--framing: a modem brings its own framing");
    // Each file is written whole and then takes its name, so with one shared name the two would
    // compete for it.
    if (!options.sent.empty() && options.sent == options.output)
        throw UsageError("--sent: another file than the output");
}

int run_gen(const RunContext &, const GenOptions &options) {
    const FrameShape shape = options.shape;
    const bool noisy = has_channel(options);
    ChannelParams params;
    if (noisy)
        params = channel_from_options(options.channel);

    // Frames use stream 1 of the seed, the channel 2 and the modem 3, so the same seed and frame
    // options give the same frames whichever channel they pass through.
    Rng frame_rng(point_seed(options.seed, 0, 1));
    const bool modem = params.kind == ChannelKind::Modem;
    // Stays null both without a channel and with a modem, so the loop must test for the modem
    // before it tests this pointer.
    std::unique_ptr<Channel> channel =
        noisy && !modem ? make_channel(params, 1.0, point_seed(options.seed, 0, 2)) : nullptr;
    HdlcSender sender;
    HdlcReceiver receiver(options.framing.deliver_partial, 65536);

    // A file appears under its name only once complete; standard output is checked as it goes.
    const bool to_stdout = options.output == "-";
    std::unique_ptr<AtomicFile> file;
    // In text mode Windows would write each 0x0A byte as two bytes and so corrupt the binary KISS
    // stream.
    if (to_stdout)
        platform::set_binary_mode(stdout);
    else
        file = std::make_unique<AtomicFile>(options.output);
    std::unique_ptr<AtomicFile> sent_file;
    if (!options.sent.empty())
        sent_file = std::make_unique<AtomicFile>(options.sent);
    // One frame of each length, in turn; repeated, the same frame of each length.
    const std::vector<int> lengths = frame_lengths(options);
    // These frames are drawn even without --repeat, and the first of them is then frame 0.
    // Changing the number or order of draws changes the output for a given seed.
    std::vector<std::vector<uint8_t>> repeated;
    for (int length : lengths)
        repeated.push_back(make_test_frame(shape, length, frame_rng));
    std::vector<uint8_t> frame = repeated.front();
    std::vector<uint8_t> bytes, line, sent_bytes;
    std::vector<std::vector<uint8_t>> received;
    uint64_t written = 0, flips = 0, finished = 0; // finished: frames sent and written out
    bool interrupted = false;
    std::vector<std::vector<uint8_t>> batch; // frames waiting for the modem
    constexpr size_t MODEM_BATCH = 200;
    // Needs sent_file to be open. The frame is written whole, FCS included, even when --kiss-port
    // changes the form of the main output.
    const auto write_sent = [&](const std::vector<uint8_t> &f) {
        sent_bytes.clear();
        host::kiss_append(f.data(), f.size(), sent_bytes);
        sent_file->write(
            std::string_view(reinterpret_cast<const char *>(sent_bytes.data()), sent_bytes.size()));
    };
    for (uint64_t i = 0; i < options.count; ++i) {
        // A batch not yet through the modem is left out of both files.
        if (platform::interrupt_requested()) {
            interrupted = true;
            break;
        }
        // With three lengths, frames 0, 3, 6 and so on have the plain length, and the two coded
        // lengths follow each of them.
        const int length = lengths[i % lengths.size()];
        if (options.repeat)
            frame = repeated[i % lengths.size()];
        else if (i > 0)
            frame = make_test_frame(shape, length, frame_rng);
        received.clear();
        // Modem frames wait until their batch has come through, so that an interrupt cannot leave
        // frames in this file that the output never had a chance to hold.
        if (sent_file && !modem)
            write_sent(frame);
        if (modem) {
            batch.push_back(frame);
            // The last frame flushes a partial batch: a count of 450 runs the modem at i = 199,
            // 399 and 449, with batches of 200, 200 and 50 frames.
            if (batch.size() < MODEM_BATCH && i + 1 < options.count)
                continue;
            std::string error;
            // Integer division numbers the batches, so those three runs get seeds 0, 1 and 2 and
            // do not repeat the same noise.
            const ModemSetup setup{params.modem, params.snr_db,
                                   point_seed(options.seed, i / MODEM_BATCH, 3)};
            if (!run_modem(setup, batch, received, error)) {
                // Ctrl-C reaches the modem's programs too, which then fail.
                if (platform::interrupt_requested()) {
                    interrupted = true;
                    break;
                }
                std::fprintf(stderr, "kisslab: %s\n", error.c_str());
                return EXIT_RUN_FAILURE; // the files are discarded unless committed
            }
            if (sent_file)
                for (const auto &f : batch)
                    write_sent(f);
            // Frames that only joined the batch skipped the increment at the end of the loop; a
            // batch of 200 adds 199 here and 1 there.
            finished += batch.size() - 1; // and this one, below
            batch.clear();
        } else if (!channel) {
            received.push_back(frame);
        } else if (options.framing.framing == Framing::Hdlc) {
            // The bit count goes to both the channel and the receiver, since the line need not end
            // on a whole byte.
            const uint64_t bits = sender.encode(frame.data(), frame.size(), line);
            flips += channel->corrupt_bits(line.data(), bits);
            // Bit errors can damage flags or stuffing, so one frame sent may come out as none, one
            // or several.
            receiver.decode(line.data(), bits, received);
        } else {
            // The channel flips bits in this copy, which leaves the frame itself as it was made.
            // Raw framing gives exactly one frame out for each one in.
            received.push_back(frame);
            flips += channel->corrupt(received.back().data(), received.back().size());
        }
        bytes.clear();
        for (const auto &f : received) {
            if (options.kiss_port) {
                // A received frame with no standard KISS form is left out and is not counted as
                // written.
                const auto kiss = kiss_frame_from_module(f, *options.kiss_port);
                if (!kiss)
                    continue;
                host::kiss_append(kiss->data(), kiss->size(), bytes);
            } else {
                host::kiss_append(f.data(), f.size(), bytes);
            }
            ++written;
        }
        // Counts frames sent, including those the channel lost, so it can differ from the number
        // written.
        ++finished;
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
    if (sent_file)
        sent_file->commit();
    if (!file)
        check_stream(stdout, "standard output");
    // Messages go to stderr because standard output may be carrying the frames themselves.
    if (interrupted)
        std::fprintf(stderr, "gen: interrupted after %llu of %llu frames\n",
                     static_cast<unsigned long long>(finished),
                     static_cast<unsigned long long>(options.count));
    std::string sizes;
    for (int length : lengths)
        sizes += (sizes.empty() ? "" : ", ") + std::to_string(length);
    std::fprintf(stderr, "gen: %llu frames written, sent as %s-byte frames%s",
                 static_cast<unsigned long long>(written), sizes.c_str(),
                 lengths.size() > 1 ? " in turn" : "");
    // No flip count is given for a modem, as the bit errors are counted only on the other channel
    // paths.
    if (modem)
        std::fprintf(stderr, " through %s", params.label().c_str());
    else if (channel)
        std::fprintf(stderr, " through %s, %llu bits flipped", params.label().c_str(),
                     static_cast<unsigned long long>(flips));
    std::fprintf(stderr, "\n");
    return interrupted ? EXIT_INTERRUPTED : EXIT_OK;
}

} // namespace

void add_gen_command(CLI::App &app, CommandRun &run) {
    // CLI11 stores parsed values through references into this record, so shared ownership keeps it
    // alive after this function returns.
    auto options = std::make_shared<GenOptions>();
    auto *command = app.add_subcommand("gen", "Write a KISS file of test frames");
    add_path(command, "output", options->output, "File to write, - for standard output", "FILE")
        ->required();
    checked(
        command->add_option("--shape", options->shape, "random bytes, or ax25: UI frames with text")
            ->type_name("random|ax25")
            ->default_str(frame_shape_name(options->shape)),
        [](const std::string &text, const std::string &what) {
            FrameShape shape = FrameShape::Random;
            if (!parse_frame_shape(text, shape))
                throw UsageError(what + ": random or ax25, not '" + text + "'");
            // The name is turned into the number of the enum value, the form in which CLI11 can
            // read an enum.
            return std::to_string(static_cast<int>(shape));
        });
    add_whole(command, "--length", options->length,
              "Frame length in bytes, FCS included (3 to 8192; ax25 at least 18)", 3, 8192,
              WholeForm::Digits, "BYTES")
        ->default_str(std::to_string(options->length));
    add_whole(command, "--count", options->count, "Frames to write", 1, 100000000, WholeForm::Count,
              "N")
        ->default_str(std::to_string(options->count));
    command->add_flag("--repeat", options->repeat, "One frame repeated, as for a measurement");
    // Left unset, the port stays empty and frames are written as the modules take them, with their
    // FCS.
    add_kiss_port(command, options->kiss_port,
                  "Write standard KISS frames of this port: a command byte, no FCS");
    add_channel(command, options->channel);
    add_framing(command, options->framing);
    add_seed(command, options->seed, "Seed of the frames and the channel");
    add_path(command, "--sent", options->sent,
             "Also write the frames as sent, before the channel, to this file (for fit --sent)",
             "FILE");
    command->add_flag("--coded-lengths", options->coded_lengths,
                      "Frames of --length and of the lengths the 15/1 and 15/2 codes make of it, "
                      "in turn: a capture that represents the coded frames (needed over HDLC)");
    on_chosen<GenOptions>(command, run, options, run_gen, check_gen);
}

} // namespace kf::lab
