#pragma once
// The options that several commands share, and the CLI11 checks that hand every option's text
// to the validation layer (validate.h) before CLI11 stores the value in the option's variable.
// A refused text comes out of the parse as UsageError, naming the option.
#include "lab/cli/validate.h"
#include "lab/link/simulation.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kf::lab {

// What a command runs once the command line is read: the exit code, given the run's context.
struct RunContext;
using CommandRun = std::function<int(const RunContext &context)>;

// Each command adds its subcommand with its options to `app` (one file per command); when it is
// the one chosen, its callback leaves what it runs in `run`.
void add_info_command(CLI::App &app, CommandRun &run);
void add_stream_commands(CLI::App &app, CommandRun &run);
void add_simulate_command(CLI::App &app, CommandRun &run);
void add_sweep_command(CLI::App &app, CommandRun &run);
void add_merge_command(CLI::App &app, CommandRun &run);
void add_advise_command(CLI::App &app, CommandRun &run);
void add_fit_command(CLI::App &app, CommandRun &run);
void add_gen_command(CLI::App &app, CommandRun &run);

// When `command` is the one chosen: `check` (the rules between its options, throwing
// UsageError) runs as the command line is read, before anything else, and `body` is left in
// `run`. `options` lives as long as `app`.
template <typename Options>
void on_chosen(CLI::App *command, CommandRun &run, std::shared_ptr<Options> options,
               std::function<int(const RunContext &, const Options &)> body,
               std::function<void(const Options &)> check = {}) {
    command->callback([&run, options, body, check] {
        if (check)
            check(*options);
        run = [options, body](const RunContext &context) { return body(context, *options); };
    });
}

// The text of the option passed through `check`, which returns it as CLI11 is to read it or
// throws UsageError naming the option.
using TextCheck = std::function<std::string(const std::string &text, const std::string &what)>;
CLI::Option *checked(CLI::Option *option, TextCheck check);

// A whole number in [low, high] (parse_whole), stored in `value` by CLI11.
template <typename T>
CLI::Option *add_whole(CLI::App *app, const std::string &name, T &value, const std::string &help,
                       uint64_t low, uint64_t high, WholeForm form, const std::string &type) {
    return checked(app->add_option(name, value, help)->type_name(type),
                   [low, high, form](const std::string &text, const std::string &what) {
                       return std::to_string(parse_whole(text, what, low, high, form));
                   });
}

// An option whose every text goes to `read` with the option's name, for its refusals.
using TextRead = std::function<void(const std::string &text, const std::string &what)>;
CLI::Option *add_read(CLI::App *app, const std::string &name, const std::string &help,
                      const std::string &type, TextRead read);

// A real number read by `read` (validate.h). Read there and not by CLI11, so that every text
// gives the same double on every platform: CLI11 goes through long double.
using RealRead = double (*)(std::string_view text, std::string_view what);
template <typename T>
CLI::Option *add_real(CLI::App *app, const std::string &name, T &value, const std::string &help,
                      RealRead read, const std::string &type) {
    return add_read(app, name, help, type,
                    [&value, read](const std::string &text, const std::string &what) {
                        value = read(text, what);
                    });
}

// A path without control characters (check_path).
CLI::Option *add_path(CLI::App *app, const std::string &name, std::string &value,
                      const std::string &help, const std::string &type);

// The names of the modules, for the help of a MODULE argument.
inline constexpr const char *MODULE_HELP =
    "fecweave, fecweave-15-1, fecplain, triprep, flipcount, none, or a module file";

// --bsc, --ebn0, --ge, or --modem with --snr: one channel.
struct ChannelOptions {
    std::optional<double> bsc;
    std::optional<double> ebn0_db;
    std::optional<ChannelParams> ge;
    std::optional<ModemKind> modem; // a real software modem, with the noise of --snr
    std::optional<double> snr_db;
    std::string replay; // a capture's own errors, replayed (simulate only)
    std::string sent;   // the frames sent for it
};
void add_channel(CLI::App *app, ChannelOptions &channel);
// --modem: a real software modem as the channel.
void add_modem(CLI::App *app, std::optional<ModemKind> &modem);
// A burst channel as --ge gives it, and the channels of a --ge-family; UsageError naming `what`.
ChannelParams read_burst_channel(const std::string &text, const std::string &what);
std::vector<ChannelParams> read_burst_family(const std::string &text, const std::string &what);
// The one channel given; throws UsageError unless exactly one is.
ChannelParams channel_from_options(const ChannelOptions &options);

// The framing of the simulated line: --framing and --deliver-partial.
struct FramingOptions {
    Framing framing = Framing::Raw;
    bool deliver_partial = false; // hdlc: hand on frames that are not whole octets, cut
};
void add_framing(CLI::App *app, FramingOptions &framing);
// Refuses --deliver-partial without HDLC framing.
void check_framing(const FramingOptions &options);
// Refuses --framing and --deliver-partial on a modem channel, which brings its own framing, and
// a meter, which a modem batch does not feed.
void check_modem_point(const PointSetup &setup, const FramingOptions &options);

// --frames, --max-damaged and --time-limit, with the defaults `limits` holds.
void add_limits(CLI::App *app, Limits &limits);
// --time-budget and --jobs of the commands that run many points.
void add_workers(CLI::App *app, double &time_budget, unsigned &jobs,
                 const std::string &budget_help);
// --kiss-port.
void add_kiss_port(CLI::App *app, std::optional<int> &port, const std::string &help);
// --max-capture: the bytes of frames a capture may hold, with the default `max_bytes` holds.
void add_max_capture(CLI::App *app, uint64_t &max_bytes);
// --length of one frame length from 4 to 1365 bytes, with the default `length` holds.
void add_length(CLI::App *app, int &length);
// --depth: an interleaving depth from 0 to 65535.
void add_depth(CLI::App *app, std::optional<int> &depth, const std::string &help);
// --seed, with the default `seed` holds.
void add_seed(CLI::App *app, uint64_t &seed, const std::string &help);
// --out DIR and --name STEM of a command's result files, `what` naming them in the help.
void add_output(CLI::App *app, std::string &out_dir, std::string &name, const std::string &what);
// --no-plot, and --plot (excluding it): without gnuplot an error rather than a note.
void add_plot_flags(CLI::App *app, bool &no_plot, bool &plot);
// Whether to draw the pictures: not with --no-plot; without gnuplot installed only when --plot
// asked for them (drawing then fails), else a one-line note on standard error.
bool pictures_wanted(bool no_plot, bool plot);

} // namespace kf::lab
