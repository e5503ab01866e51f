// What the commands share: point seeds, exit codes of module failures, the command that
// reproduces a point, shell quoting and time stamps.
#include "lab/channel/rng.h"
#include "lab/cli/commands.h"
#include "lab/link/modules.h"
#include "lab/report/output_file.h"
#include "lab/report/report.h"

#include <ctime>
#include <filesystem>

namespace kf::lab {

// Derives the seed from what the point is, not from its place in a grid. The same point gets the
// same seed when it is run alone or among others, which is what lets reproduce_command name a
// single point. The channel's label is part of the seed, so changing its wording changes the
// random numbers of every point.
uint64_t seed_for_point(uint64_t run_seed, const std::string &chain, const ChannelParams &channel,
                        int length, int depth) {
    // The separators keep neighbouring fields apart: without them length 1 with depth 12 and
    // length 11 with depth 2 would read the same.
    const std::string identity =
        chain + "|" + channel.label() + "|" + std::to_string(length) + "|" + std::to_string(depth);
    uint64_t hash = 0xCBF29CE484222325ULL; // FNV-1a
    // Bytes are taken as unsigned: a signed char above 127 would be sign-extended and give another
    // hash on some platforms.
    for (unsigned char c : identity)
        hash = (hash ^ c) * 0x100000001B3ULL;
    // The hash takes the place of the grid index, and the point uses stream 0.
    return point_seed(run_seed, hash, 0);
}

// Tells a mistyped module from one that failed. A known name or an existing file is a failure of
// the run, anything else a usage error. With the error code exists() does not throw; a path it
// cannot look up counts as missing.
int module_failure_code(const std::string &name) {
    for (const auto &known : known_module_names())
        if (name == known)
            return EXIT_RUN_FAILURE;
    std::error_code ec;
    return std::filesystem::exists(name, ec) ? EXIT_RUN_FAILURE : EXIT_USAGE;
}

std::string shell_command(const std::vector<std::string> &argv) {
    std::string line;
    for (const auto &arg : argv) {
        if (!line.empty())
            line += ' ';
        // An empty argument has to be quoted too, or it would vanish from the command.
        const bool plain =
            !arg.empty() && arg.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                  "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                  "0123456789@%+=:,./_-") == std::string::npos;
        if (plain) {
            line += arg;
            continue;
        }
        line += '\'';
        // Nothing can be escaped inside single quotes, so a quote closes the string, adds an
        // escaped quote and opens it again: it's becomes 'it'\''s'.
        for (char c : arg)
            line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += '\'';
    }
    return line;
}

// Writes the simulate command for one point. It takes the run's seed instead of setup.seed, so
// that the point's own seed can be derived from it again, and prints channel values with
// round_trip because rounding could change the channel and its label.
std::string reproduce_command(const RunContext &context, const std::string &chain,
                              const PointSetup &setup, uint64_t run_seed, uint64_t frames) {
    std::vector<std::string> argv = {"kisslab"};
    if (context.dist_given)
        argv.insert(argv.end(), {"--dist", context.dist_dir});
    argv.insert(argv.end(), {"simulate", chain});
    // A negative depth means that none was set, so the option is left out.
    if (setup.depth >= 0)
        argv.insert(argv.end(), {"--depth", std::to_string(setup.depth)});
    const ChannelParams &c = setup.channel;
    switch (c.kind) {
    case ChannelKind::BinarySymmetric:
        argv.insert(argv.end(), {"--bsc", round_trip(c.p)});
        break;
    case ChannelKind::Awgn:
        argv.insert(argv.end(), {"--ebn0", round_trip(c.ebn0_db)});
        break;
    case ChannelKind::GilbertElliott:
        argv.insert(argv.end(),
                    {"--ge", "pg=" + round_trip(c.p_good) + ",pb=" + round_trip(c.p_bad) + ",gb=" +
                                 round_trip(c.good_to_bad) + ",bg=" + round_trip(c.bad_to_good) +
                                 (c.loss_per_byte > 0 ? ",loss=" + round_trip(c.loss_per_byte)
                                                      : std::string())});
        break;
    case ChannelKind::Modem:
        argv.insert(argv.end(), {"--modem", modem_name(c.modem), "--snr", round_trip(c.snr_db)});
        break;
    case ChannelKind::Replay:
        argv.insert(argv.end(), {"--replay", c.replay_capture});
        if (!c.replay_sent.empty())
            argv.insert(argv.end(), {"--sent", c.replay_sent});
        break;
    }
    if (setup.framing != Framing::Raw)
        argv.insert(argv.end(), {"--framing", framing_name(setup.framing)});
    if (setup.deliver_partial)
        argv.push_back("--deliver-partial");
    argv.insert(argv.end(), {"--length", std::to_string(setup.length), "--seed",
                             std::to_string(run_seed), "--frames", std::to_string(frames)});
    return shell_command(argv);
}

// Missing parent directories are made as well, and a directory that already exists is no error.
// Failing here stops the command before it has a file to write.
std::string output_stem(const std::string &out_dir, const std::string &name) {
    std::error_code ec;
    std::filesystem::create_directories(out_dir, ec);
    if (ec)
        throw OutputError("cannot create the directory " + out_dir + ": " + ec.message());
    return (std::filesystem::path(out_dir) / name).string();
}

// Gives a stamp such as 2000-01-31T12:00:00Z, or an empty string when the time cannot be
// converted.
std::string utc_timestamp() {
    const std::time_t now = std::time(nullptr);
    char buf[32];
    const std::tm *utc = std::gmtime(&now);
    if (utc == nullptr || std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", utc) == 0)
        return "";
    return buf;
}

} // namespace kf::lab
