/*
 * Registers the command-line options that several commands share on a CLI11 app, and turns what
 * was read into settings for a run. A value takes one of two routes: through checked, which
 * rewrites the text before CLI11 converts and stores it, or through add_read, whose callback
 * stores the value itself. Both keep references to the caller's variables, so those must outlive
 * the parse. Rules between options cannot be tested while single texts are read;
 * channel_from_options, check_framing and check_modem_point apply them to the filled structs
 * afterwards.
 */
#include "lab/cli/options.h"

#include "host_system.h"
#include "lab/channel/channel.h"
#include "lab/channel/hdlc.h"

#include <cstdio>
#include <limits>

namespace kf::lab {

// The check is installed as a CLI11 transform because a transform may replace the text, and it
// runs before the conversion to the variable's type. The option's name is copied here, at
// registration, so that a later refusal can name it.
CLI::Option *checked(CLI::Option *option, TextCheck check) {
    // No description: the help shows the option's type name alone.
    return option->transform(CLI::Validator(
        [check = std::move(check), what = option->get_name()](std::string &text) {
            // The empty string returned below is CLI11's sign for an accepted text. A refusal does
            // not use that return value: it leaves as the exception that the check throws.
            text = check(text, what);
            return std::string();
        },
        ""));
}

CLI::Option *add_read(CLI::App *app, const std::string &name, const std::string &help,
                      const std::string &type, TextRead read) {
    auto *option = app->add_option(name, help)->type_name(type);
    // No variable is bound to this option, so CLI11 converts nothing; the callback must store the
    // value. What it captures by reference has to live until the parse is over.
    return option->each([read = std::move(read),
                         what = option->get_name()](const std::string &text) { read(text, what); });
}

CLI::Option *add_path(CLI::App *app, const std::string &name, std::string &value,
                      const std::string &help, const std::string &type) {
    return checked(app->add_option(name, value, help)->type_name(type), check_path);
}

ChannelParams read_burst_channel(const std::string &text, const std::string &what) {
    ChannelParams params;
    std::string error;
    // The parser reports failure by returning false with the reason in `error`; here that becomes
    // an exception which puts the option's name in front of the reason.
    if (!parse_gilbert_elliott(text, params, error))
        throw UsageError(what + ": " + error);
    return params;
}

std::vector<ChannelParams> read_burst_family(const std::string &text, const std::string &what) {
    std::vector<ChannelParams> family;
    std::string error;
    if (!parse_burst_family(text, family, error))
        throw UsageError(what + ": " + error);
    return family;
}

void add_channel(CLI::App *app, ChannelOptions &channel) {
    // Nothing here stops two channels from being given together: each option fills its own
    // optional, and channel_from_options counts them after the parse.
    add_real(app, "--bsc", channel.bsc, "Binary symmetric channel: bit error probability",
             parse_probability, "P");
    add_real(app, "--ebn0", channel.ebn0_db, "BPSK over AWGN, hard decisions: Eb/N0 in dB",
             parse_finite, "DB");
    add_read(app, "--ge",
             "Gilbert-Elliott channel: pg=P,pb=P,burst=BITS,gap=BITS or pg=P,pb=P,gb=P,bg=P",
             "PARAMS", [&channel](const std::string &text, const std::string &what) {
                 channel.ge = read_burst_channel(text, what);
             });
    add_modem(app, channel.modem);
    add_real(app, "--snr", channel.snr_db,
             "With --modem: signal-to-noise ratio in dB over the 22.05 kHz band of the audio",
             parse_finite, "DB");
}

void add_modem(CLI::App *app, std::optional<ModemKind> &modem) {
    add_read(app, "--modem",
             "A real software modem in white noise: minimodem (Bell 202 8-N-1, the KISS stream "
             "byte for byte) or direwolf (AFSK 1200 HDLC, damaged frames passed on); native "
             "Linux only",
             "minimodem|direwolf", [&modem](const std::string &text, const std::string &what) {
                 // The parse goes into a local first, so a refused name leaves `modem` as it was.
                 ModemKind kind = ModemKind::Minimodem;
                 if (!parse_modem(text, kind))
                     throw UsageError(what + ": minimodem or direwolf, not '" + text + "'");
                 modem = kind;
             });
}

ChannelParams channel_from_options(const ChannelOptions &options) {
    // An optional holds a value only if its option was given, so the sum counts the channels:
    // --bsc 0 still counts as one, while --bsc with --ge makes two and is refused.
    const int given = (options.bsc ? 1 : 0) + (options.ebn0_db ? 1 : 0) + (options.ge ? 1 : 0) +
                      (options.modem ? 1 : 0);
    if (given != 1)
        throw UsageError(
            "give exactly one channel: --bsc P, --ebn0 DB, --ge PARAMS or --modem NAME --snr DB");
    // Catches both halves of the pair: --modem without --snr, and --snr beside another channel
    // such as --bsc. The modem branch below relies on this when it reads snr_db.
    if (options.snr_db.has_value() != options.modem.has_value())
        throw UsageError("--modem and --snr go together");
    ChannelParams params;
    if (options.modem) {
        params.kind = ChannelKind::Modem;
        params.modem = *options.modem;
        params.snr_db = *options.snr_db;
    } else if (options.bsc) {
        params.kind = ChannelKind::BinarySymmetric;
        params.p = *options.bsc;
    } else if (options.ebn0_db) {
        params.kind = ChannelKind::Awgn;
        params.ebn0_db = *options.ebn0_db;
    } else {
        // With exactly one channel given and the other three ruled out, `ge` must hold a value. It
        // is taken whole, with the fields read_burst_channel filled.
        params = *options.ge;
    }
    return params;
}

void add_framing(CLI::App *app, FramingOptions &framing) {
    checked(app->add_option("--framing", framing.framing,
                            "Line framing: raw (the coded bits alone) or hdlc (flags, bit stuffing "
                            "and NRZI, as a packet modem sends them)")
                ->type_name("raw|hdlc")
                ->default_str("raw"),
            [](const std::string &text, const std::string &what) {
                Framing value = Framing::Raw;
                if (!parse_framing(text, value))
                    throw UsageError(what + ": raw or hdlc, not '" + text + "'");
                // CLI11 reads an enum variable as its underlying integer, so the word is replaced
                // by the enumerator's number. The default_str above is only what the help shows;
                // without the option, the variable keeps its initial value.
                return std::to_string(static_cast<int>(value));
            });
    app->add_flag("--deliver-partial", framing.deliver_partial,
                  "hdlc: hand on frames that are not whole octets, cut to whole octets (common "
                  "receivers drop them)");
}

void check_framing(const FramingOptions &options) {
    if (options.deliver_partial && options.framing != Framing::Hdlc)
        throw UsageError("--deliver-partial needs --framing hdlc");
}

void check_modem_point(const PointSetup &setup, const FramingOptions &options) {
    if (setup.channel.kind != ChannelKind::Modem)
        return;
    // Only values that differ from the defaults can be noticed here, so an explicit --framing raw
    // passes on a modem channel.
    if (options.framing != Framing::Raw || options.deliver_partial)
        throw UsageError("--framing: a modem brings its own framing (minimodem: the KISS stream "
                         "byte for byte; direwolf: HDLC)");
    if (setup.chain.meter)
        throw UsageError("a meter does not run over a modem channel");
}

void add_limits(CLI::App *app, Limits &limits) {
    // With this upper bound parse_whole words its refusal as "at least" the lower bound instead of
    // giving a range.
    constexpr uint64_t ANY = std::numeric_limits<uint64_t>::max();
    // The help's default is read from `limits` at registration, so the caller must set its
    // defaults before this call. An accepted 1e6 reaches CLI11 rewritten as 1000000.
    add_whole(app, "--frames", limits.frames, "Frames to send at most (1e6 is accepted)", 1, ANY,
              WholeForm::Count, "N")
        ->default_str(std::to_string(limits.frames));
    add_whole(app, "--max-damaged", limits.damaged,
              "Stop after this many damaged or lost frames (0: no such stop)", 0, ANY,
              WholeForm::Count, "N")
        ->default_str(std::to_string(limits.damaged));
    add_real(app, "--time-limit", limits.seconds, "Stop after this many seconds (0: none)",
             parse_seconds, "SECONDS")
        ->default_str("0");
}

void add_workers(CLI::App *app, double &time_budget, unsigned &jobs,
                 const std::string &budget_help) {
    add_real(app, "--time-budget", time_budget, budget_help, parse_seconds, "SECONDS")
        ->default_str("0");
    add_whole(app, "--jobs,-j", jobs, "Worker threads (0: one per processor)", 0, 1024,
              WholeForm::Count, "N")
        ->default_str("0");
}

void add_kiss_port(CLI::App *app, std::optional<int> &port, const std::string &help) {
    // WholeForm::Digits takes plain digits only, so 1e1 is refused here although it would pass for
    // a count. The optional stays empty when the option is absent, which keeps that apart from
    // port 0.
    add_whole(app, "--kiss-port", port, help + " (0 to 15)", 0, 15, WholeForm::Digits, "PORT");
}

void add_max_capture(CLI::App *app, uint64_t &max_bytes) {
    add_whole(app, "--max-capture", max_bytes,
              "Bytes of frames a capture may hold, 28 more for each (memory: about twice that)", 1,
              uint64_t{1} << 40, WholeForm::Count, "BYTES")
        ->default_str(std::to_string(max_bytes));
}

void add_length(CLI::App *app, int &length) {
    add_whole(app, "--length", length, "Frame length in bytes, FCS included (4 to 1365)", 4, 1365,
              WholeForm::Digits, "BYTES")
        ->default_str(std::to_string(length));
}

void add_depth(CLI::App *app, std::optional<int> &depth, const std::string &help) {
    add_whole(app, "--depth", depth, help, 0, DEPTH_MAX, WholeForm::Digits, "DEPTH");
}

void add_seed(CLI::App *app, uint64_t &seed, const std::string &help) {
    add_whole(app, "--seed", seed, help, 0, std::numeric_limits<uint64_t>::max(), WholeForm::Count,
              "N")
        ->default_str(std::to_string(seed));
}

void add_output(CLI::App *app, std::string &out_dir, std::string &name, const std::string &what) {
    add_path(app, "--out", out_dir, "Directory of " + what, "DIR")->default_str(out_dir);
    // The directory may contain separators but the stem may not, so the stem cannot lead out of
    // the directory given with --out.
    checked(app->add_option("--name", name, "File name stem of " + what)
                ->type_name("NAME")
                ->default_str(name),
            check_file_name);
}

void add_plot_flags(CLI::App *app, bool &no_plot, bool &plot) {
    auto *no_plot_flag = app->add_flag("--no-plot", no_plot, "Write no plot");
    // CLI11 applies the exclusion in both directions and refuses a command line with both flags,
    // whichever comes first.
    app->add_flag("--plot", plot, "Draw the pictures: without gnuplot an error, not a note")
        ->excludes(no_plot_flag);
}

bool pictures_wanted(bool no_plot, bool plot) {
    if (no_plot)
        return false;
    // An explicit --plot answers yes before gnuplot is looked for, so that its absence surfaces as
    // a failure when drawing and not as the note below.
    if (plot || platform::program_installed("gnuplot"))
        return true;
    std::fprintf(stderr, "kisslab: note: no pictures, gnuplot is not installed (the CSV holds "
                         "every result; --no-plot leaves this note out)\n");
    return false;
}

} // namespace kf::lab
