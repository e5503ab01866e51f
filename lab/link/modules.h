#pragma once
// The modules that kisslab knows by name, where their files are, and what each one does to a
// frame as far as the simulation and the formulas need to know.
#include "lab/link/theory.h"

#include <optional>
#include <string>
#include <vector>

namespace kf::lab {

struct ModuleRef {
    std::string name;   // deliverable name ("fecweave-15-1"), "none", or a file's stem
    std::string path;   // module file; empty for "none"
    bool meter = false; // has the frame hook: counts bit errors, passes no stream
    bool has_depth = false;
    CodeShape shape;          // of a stream module; None for "none" and for a meter alone
    std::string display_name; // the descriptor's name text in UTF-8
};

// The names kisslab knows, in the order of a default sweep.
const std::vector<std::string> &known_module_names();
// File of a known module in the distribution directory, or the argument itself when it names
// a file; nullopt for "none".
std::optional<std::string> module_path(const std::string &dist_dir, const std::string &name);

// Loads the module once to read its descriptor and to find its code shape from the coded
// lengths of short frames; false and an explanation when the module cannot be used.
bool probe_module(const std::string &dist_dir, const std::string &name, ModuleRef &ref,
                  std::string &error);

// A chain "codec" or "codec+meter" or "meter" as given on the command line.
struct Chain {
    ModuleRef codec; // "none" when absent
    std::optional<ModuleRef> meter;
    std::string name() const;
};
bool resolve_chain(const std::string &dist_dir, const std::string &text, Chain &chain,
                   std::string &error);

} // namespace kf::lab
