#pragma once
// Loading plug-in modules by file name, for hosts and tests.
#include <string>

namespace kf::platform {

struct LoadedModule {
    void *handle = nullptr;
    std::string path;
};

// Loads a private copy of the module file, so that each load has its own static state.
LoadedModule load_module_copy(const std::string &path, std::string &error);
void *module_symbol(const LoadedModule &module, const char *name);
void unload_module(LoadedModule &module);
// File name ending of a plug-in module on this platform (".so", ".dll").
const char *module_file_suffix();

} // namespace kf::platform
