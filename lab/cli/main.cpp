// kisslab: the link lab. Loads plug-in modules through their exports and runs frames through
// them over simulated noisy channels. This file puts the commands together (each declares its
// own options) and turns every failure into its documented exit code.
#include "host_console.h"
#include "host_system.h"
#include "lab/cli/commands.h"
#include "lab/link/modules.h"
#include "lab/report/output_file.h"
#include "lab/report/plot_script.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <new>

#ifndef KISSLAB_VERSION
// Declares the commands, parses the line, finds the module directory and runs the chosen command
// with a RunContext. The first command word is checked before CLI11 parses, so a wrong name gets a
// message listing the commands. Parsing selects what `run` will do, and the context is filled only
// afterwards, because it needs the value of --dist. Errors travel as exceptions to the handlers at
// the end of main, which print to standard error and choose the exit code.
#define KISSLAB_VERSION "unknown"
#endif
#ifndef KISSLAB_BUILD_DIST
// Joined to the program's directory in find_modules; an absolute path given by the build replaces
// that directory altogether.
#define KISSLAB_BUILD_DIST "dist"
#endif

namespace {

using namespace kf::lab;

// The codes repeat the EXIT_ constants of commands.h as text, so a change there has to be made
// here too.
constexpr const char *FOOTER =
    R"(Global options (--dist, --help, --version) may stand anywhere on the line.
Modules are looked up in --dist, else beside kisslab, in ../lib/kissfec beside it,
and in the build tree's dist directory.

Exit codes:
  0    success
  1    run-time failure: a module not built or not loading, a write that failed
       (full disk, closed output), a capture past --max-capture, gnuplot failing (or
       missing with --plot), a point that could not run, advise where no module delivers
       a frame
  2    usage error: an unknown command or option, a value out of range
  3    merge: the shards do not make one sweep
  130  interrupted (Ctrl-C, SIGINT, SIGTERM): finished results are kept)";

// The directory of the modules: the first of the usual places that holds one.
std::string find_modules(const std::string &program_dir) {
    namespace fs = std::filesystem;
    const fs::path base(program_dir.empty() ? "." : program_dir);
    const fs::path candidates[] = {base, base / ".." / "lib" / "kissfec",
                                   base / KISSLAB_BUILD_DIST};
    // The directory is the outer loop: the first one holding any known module wins, and modules
    // are not collected from several places.
    for (const auto &dir : candidates)
        for (const auto &name : known_module_names()) {
            std::error_code ec;
            // The error_code form returns false for a missing or unreadable path instead of
            // throwing, so the search goes on.
            if (fs::is_regular_file(*module_path(dir.string(), name), ec))
                return dir.lexically_normal().string();
        }
    // Returned although nothing was found there, so that later messages have a directory to name.
    return (base / KISSLAB_BUILD_DIST).lexically_normal().string();
}

// The first word that is not an option nor the value of --dist; refused unless a command.
void check_command_word(const CLI::App &app, int argc, char **argv) {
    const auto commands = app.get_subcommands({});
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Skips the value as well: in "--dist lib sweep", "lib" is not taken for a command.
        // "--dist=lib" is one word and falls under the dash test below.
        if (arg == "--dist") {
            ++i;
            continue;
        }
        if (arg == "--")
            return;
        if (!arg.empty() && arg.front() == '-')
            continue;
        std::string list;
        for (const CLI::App *command : commands) {
            if (arg == command->get_name())
                return;
            list += (list.empty() ? "" : ", ") + command->get_name();
        }
        throw UsageError("unknown command '" + std::string(arg) + "' (commands: " + list + ")");
    }
}

} // namespace

int main(int argc, char **argv) {
    kf::platform::use_utf8_console();
    try {
        CLI::App app{"kisslab " KISSLAB_VERSION ": plug-in modules over simulated noisy channels"};
        // Set before the commands are added, since CLI11 subcommands inherit it when created. It
        // lets --dist stand after the command name.
        app.fallthrough();
        app.require_subcommand(1);
        app.set_version_flag("--version", "kisslab " KISSLAB_VERSION);
        app.footer(FOOTER);
        std::string dist_option;
        add_path(&app, "--dist", dist_option, "Directory of the built modules", "TEXT");
        CommandRun run;
        add_info_command(app, run);
        add_stream_commands(app, run);
        add_simulate_command(app, run);
        add_sweep_command(app, run);
        add_merge_command(app, run);
        add_advise_command(app, run);
        add_fit_command(app, run);
        add_gen_command(app, run);

        check_command_word(app, argc, argv);
        try {
            app.parse(argc, argv);
        } catch (const CLI::ParseError &e) {
            // CLI11 reports --help and --version as exceptions with exit code 0; app.exit prints
            // their text. Other parse errors become UsageError and so end with code 2, not CLI11's
            // own numbers.
            if (e.get_exit_code() == 0) {
                app.exit(e);
                check_stream(stdout, "standard output");
                return EXIT_OK;
            }
            throw UsageError(e.what());
        }

        kf::platform::catch_interrupts();
        RunContext context;
        context.version = KISSLAB_VERSION;
        context.argv.assign(argv, argv + argc);
        // An empty --dist counts as not given and starts the search.
        context.dist_given = !dist_option.empty();
        context.dist_dir =
            context.dist_given ? dist_option : find_modules(kf::platform::executable_directory());
        context.plots_dir = find_plot_scripts(kf::platform::executable_directory());
        return run(context);
    } catch (const UsageError &e) {
        std::fprintf(stderr, "kisslab: %s\nRun 'kisslab --help' for the commands and options.\n",
                     e.what());
        return EXIT_USAGE;
    } catch (const OutputError &e) {
        std::fprintf(stderr, "kisslab: %s\n", e.what());
        return EXIT_RUN_FAILURE;
    } catch (const std::bad_alloc &) {
        // bad_alloc derives from std::exception, so this handler must stay ahead of the general
        // one for its advice to be shown.
        std::fprintf(stderr, "kisslab: out of memory (a smaller capture, fewer --jobs or "
                             "shorter frames need less)\n");
        return EXIT_RUN_FAILURE;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "kisslab: %s\n", e.what());
        return EXIT_RUN_FAILURE;
    }
}
