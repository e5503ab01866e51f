#pragma once
// Process-level services of a host tool: interrupts, programs started from an argument vector
// (never through a shell), the terminal's width, the tool's own location and file replacement.
#include <cstdio>
#include <string>
#include <vector>

namespace kf::platform {

// From now on an interrupt (Ctrl-C, SIGINT, SIGTERM, closing the console) only raises the flag
// that interrupt_requested() reads, and a write to a closed pipe or beyond a file size limit
// fails with an error instead of ending the process.
void catch_interrupts();
bool interrupt_requested();

// Runs the program argv[0], looked up on the search path, with argv[1..] as its arguments and
// waits for it. Returns its exit status, or -1 and the reason in `error` when it could not be
// started or did not end normally.
int run_program(const std::vector<std::string> &argv, std::string &error);
// Whether run_program would find the program `name` to start.
bool program_installed(const std::string &name);

// Width of the terminal that `stream` writes to, in columns; 0 when unknown.
int terminal_columns(std::FILE *stream);

// Directory of the running program's file, "" when unknown.
std::string executable_directory();

// Renames `from` to `to`, replacing a file of that name; false and the reason on failure.
bool replace_file(const std::string &from, const std::string &to, std::string &error);

unsigned long process_id();
// Whether a process of this id runs (one that cannot be asked counts as running).
bool process_alive(unsigned long id);

} // namespace kf::platform
