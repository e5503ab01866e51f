// kisslab info: the descriptor and the load and unload log lines of a module.
#include "lab/cli/commands.h"
#include "lab/link/modules.h"
#include "lab/link/station.h"
#include "lab/report/output_file.h"

#include <cstdio>

namespace kf::lab {
namespace {

// Resolves the module, loads it and prints its descriptor, then takes it through init() and
// close() with no frame in between, so the log lines shown are those of loading and unloading
// alone. Window and code lines follow from what the probe found.
int run_info(const RunContext &context, const std::string &module) {
    std::string error;
    ModuleRef ref;
    if (!probe_module(context.dist_dir, module, ref, error)) {
        std::fprintf(stderr, "kisslab: %s\n", error.c_str());
        return module_failure_code(module);
    }
    // A probe that succeeds with an empty path means there is no library to load, so the command
    // has to end before ModuleHost::load.
    if (ref.path.empty()) {
        std::printf("none: no coding, frames pass unchanged\n");
        check_stream(stdout, "standard output");
        return EXIT_OK;
    }
    auto station = host::ModuleHost::load(ref.path, error);
    if (!station) {
        std::fprintf(stderr, "kisslab: %s\n", error.c_str());
        return EXIT_RUN_FAILURE;
    }
    const PluginDescriptor &d = station->descriptor();
    std::printf("module       %s\nfile         %s\n", ref.name.c_str(), ref.path.c_str());
    std::printf("name         %s\n", station_name_utf8(*station).c_str());
    // Same order as slot_names, since one index reads both arrays. The hooks are function pointers
    // and need the cast to share an array with the data pointers; they are only compared with
    // null.
    const void *slots[7] = {d.name,
                            reinterpret_cast<const void *>(d.rx_stream_hook),
                            reinterpret_cast<const void *>(d.tx_stream_hook),
                            d.slot3,
                            d.slot4,
                            reinterpret_cast<const void *>(d.rx_frame_hook),
                            d.slot6};
    const char *slot_names[7] = {"name text", "rx_stream_hook", "tx_stream_hook", "slot 3",
                                 "slot 4",    "rx_frame_hook",  "slot 6"};
    for (int i = 0; i < 7; ++i)
        std::printf("slot %d       %-15s %s\n", i, slot_names[i],
                    slots[i] != nullptr ? "set" : "null");
    station->init();
    const size_t loaded = station_log(*station).size();
    const bool window = station->statistics_window() != nullptr;
    station->close();
    // Read after close(), or the unload lines would be absent.
    const auto lines = station_log_utf8(*station);
    for (size_t i = 0; i < lines.size(); ++i)
        std::printf("%s %s\n", i < loaded ? "load log    " : "unload log  ", lines[i].c_str());
    // Only a stream module's window can hold a depth field (probe_module tells).
    std::printf("window       %s\n",
                !window ? "none"
                : ref.meter
                    ? "statistics window: bit counters and the bit error ratio, reset button"
                : ref.has_depth
                    ? "statistics window: frame counters, reset button and the interleaving depth "
                      "field (starts at 0: no interleaving)"
                    : "statistics window: frame counters and reset button, no depth field");
    // Empty when no coded length can be given for 100 bytes; the "coded" line is then left out.
    const auto coded = coded_length(ref.shape, 100);
    switch (ref.shape.kind) {
    case CodeShape::Kind::ReedSolomon:
        // Parity is twice the number of correctable nibbles: rs_t = 2 prints 4 parity nibbles and
        // "2 nibble errors".
        std::printf(
            "code         Reed-Solomon over GF(16), %d data + %d parity nibbles, corrects %d "
            "nibble error%s per codeword\n",
            ref.shape.rs_data_nibbles, 2 * ref.shape.rs_t, ref.shape.rs_t,
            ref.shape.rs_t == 1 ? "" : "s");
        break;
    case CodeShape::Kind::Triple:
        std::printf("code         every bit three times, majority decision\n");
        break;
    case CodeShape::Kind::None:
        std::printf("code         %s\n", ref.meter
                                             ? "none: counts bit errors of whole received frames"
                                             : "none: frames pass unchanged");
        break;
    case CodeShape::Kind::Unknown:
        std::printf("code         unknown: coded lengths fit no known code\n");
        break;
    }
    // A coded length of 200 bytes would print a code rate of 0.5000.
    if (coded && !ref.meter)
        std::printf("coded        a 100-byte frame goes out as %d bytes (code rate %.4f)\n", *coded,
                    100.0 / *coded);
    check_stream(stdout, "standard output");
    return EXIT_OK;
}

} // namespace

void add_info_command(CLI::App &app, CommandRun &run) {
    // The parser fills this string after the function has returned, so it lives in shared
    // ownership with the callback.
    auto module = std::make_shared<std::string>();
    auto *command = app.add_subcommand("info", "Show a module's descriptor, window and log lines");
    command->add_option("module", *module, MODULE_HELP)->required()->type_name("MODULE");
    on_chosen<std::string>(command, run, module, run_info);
}

} // namespace kf::lab
