// kisslab simulate: one point, reported in words.
#include "commands.h"
#include "modules.h"
#include "report.h"
#include "rng.h"

#include <cstdio>

namespace kf::lab {

// Counts the choices first, then fills params from the single one given. On false, error holds the
// text for the user.
bool channel_from_options(const ChannelOptions &options, ChannelParams &params,
                          std::string &error) {
    // An optional counts by presence, so --bsc 0 is a given channel, while an empty ge string is
    // not.
    const int given =
        (options.bsc ? 1 : 0) + (options.ebn0_db ? 1 : 0) + (options.ge.empty() ? 0 : 1);
    if (given != 1) {
        error = "give exactly one channel: --bsc P, --ebn0 DB or --ge PARAMS";
        return false;
    }
    if (options.bsc) {
        if (*options.bsc < 0 || *options.bsc > 1) {
            error = "--bsc is a probability in [0, 1]";
            return false;
        }
        // Starting from a fresh ChannelParams keeps settings of another channel kind from
        // surviving in a reused object.
        params = ChannelParams{};
        params.kind = ChannelKind::BinarySymmetric;
        params.p = *options.bsc;
        return true;
    }
    if (options.ebn0_db) {
        params = ChannelParams{};
        params.kind = ChannelKind::Awgn;
        params.ebn0_db = *options.ebn0_db;
        return true;
    }
    return parse_gilbert_elliott(options.ge, params, error);
}

bool framing_from_options(const FramingOptions &options, Framing &framing, std::string &error) {
    if (!parse_framing(options.framing, framing)) {
        error = "--framing is raw or hdlc, not '" + options.framing + "'";
        return false;
    }
    // Checked after parsing because it needs the parsed framing: partial delivery applies only
    // where a receiver has to find the frames in a bit stream.
    if (options.deliver_partial && framing != Framing::Hdlc) {
        error = "--deliver-partial needs --framing hdlc";
        return false;
    }
    return true;
}

// Hashes a text such as "fecweave|<channel label>|100|-1" and mixes the result with the run's
// seed. The bars keep neighbouring fields apart: length 10 with depth 05 could otherwise read like
// length 100 with depth 5. Changing the text or a channel label changes the seeds, and with them
// the results of a given run seed.
uint64_t seed_for_point(uint64_t run_seed, const std::string &chain, const ChannelParams &channel,
                        int length, int depth) {
    const std::string identity =
        chain + "|" + channel.label() + "|" + std::to_string(length) + "|" + std::to_string(depth);
    uint64_t hash = 0xCBF29CE484222325ULL; // FNV-1a
    for (unsigned char c : identity)
        hash = (hash ^ c) * 0x100000001B3ULL;
    return point_seed(run_seed, hash, 0);
}

int command_simulate(const std::string &dist_dir, const SimulateOptions &options) {
    std::string error;
    PointSetup setup;
    // The || stops at the first failure, so error describes that one.
    if (!resolve_chain(dist_dir, options.module, setup.chain, error) ||
        !channel_from_options(options.channel, setup.channel, error) ||
        !framing_from_options(options.framing, setup.framing, error)) {
        std::fprintf(stderr, "kisslab: %s\n", error.c_str());
        return 2;
    }
    // A negative depth means none was asked for; any other value, 0 included, needs a module that
    // has the field.
    if (options.depth >= 0 && !setup.chain.codec.has_depth) {
        std::fprintf(stderr, "kisslab: '%s' has no depth field\n", setup.chain.codec.name.c_str());
        return 2;
    }
    setup.deliver_partial = options.framing.deliver_partial;
    setup.depth = options.depth;
    setup.length = options.length;
    setup.limits = options.limits;
    // Modules without a depth field use -1; for the others an unset depth counts as 0, so both
    // forms share a seed. The sweep and grid code builds its seeds the same way and has to stay in
    // step with this.
    setup.seed = seed_for_point(options.seed, setup.chain.name(), setup.channel, setup.length,
                                setup.chain.codec.has_depth ? std::max(setup.depth, 0) : -1);
    const PointResult result = run_point(setup);
    // Exit code 1 marks a simulation that failed, as opposed to 2 for options that were refused.
    if (!result.error.empty()) {
        std::fprintf(stderr, "kisslab: %s\n", result.error.c_str());
        return 1;
    }
    print_point(stdout, make_row(setup, result), setup.chain);
    return 0;
}

} // namespace kf::lab
