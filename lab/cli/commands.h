#pragma once
// What the subcommands of kisslab share. Each command (command_*.cpp) declares its options
// (options.h) and returns the process exit code; usage errors come out as UsageError
// (validate.h) and failed writes as OutputError (output_file.h), which main turns into exit
// codes 2 and 1.
#include "lab/cli/options.h"
#include "lab/link/simulation.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kf::lab {

// The documented exit codes.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_RUN_FAILURE = 1;
inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_SHARDS_APART = 3; // merge: the shards do not make one sweep
inline constexpr int EXIT_INTERRUPTED = 130;

// What every command knows of the run.
struct RunContext {
    std::string dist_dir;          // the directory of the modules
    bool dist_given = false;       // named by --dist
    std::vector<std::string> argv; // the command line as given
    std::string version;
    std::string plots_dir; // the pictures' gnuplot scripts, "" when none are found
};

// Seed of a point from the run's seed and what the point is, so that the same point gives the
// same result in any sweep and in simulate.
uint64_t seed_for_point(uint64_t run_seed, const std::string &chain, const ChannelParams &channel,
                        int length, int depth);

// The exit code of a module that cannot be used: 2 for a name that is neither a known module
// nor a file, 1 for a module that is not built or does not load.
int module_failure_code(const std::string &name);

// The simulate command that gives the point's counts again: its chain as given, the exact
// channel, length, depth, run seed and the number of frames the point ran.
std::string reproduce_command(const RunContext &context, const std::string &chain,
                              const PointSetup &setup, uint64_t run_seed, uint64_t frames);

// The command line quoted for a POSIX shell.
std::string shell_command(const std::vector<std::string> &argv);

// DIR/NAME, the stem of a command's result files, with DIR created when missing; throws
// OutputError when it cannot be.
std::string output_stem(const std::string &out_dir, const std::string &name);

// The time now, "2026-01-31T12:00:00Z".
std::string utc_timestamp();

} // namespace kf::lab
