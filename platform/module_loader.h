#pragma once
// Loading plug-in modules by file name, for hosts and tests.
#include <string>

namespace kf::platform {

struct LoadedModule {
    void *handle = nullptr;
    std::string path; // of the loaded copy
    int file = -1;    // a descriptor the platform keeps while the module is loaded, or -1
};

// Loads a private copy of the module file, so that each load has its own static state. No copy
// is left on disk once the module is unloaded; errors name `path`.
LoadedModule load_module_copy(const std::string &path, std::string &error);
void *module_symbol(const LoadedModule &module, const char *name);
void unload_module(LoadedModule &module);
// File name ending of a plug-in module on this platform (".so", ".dll").
const char *module_file_suffix();

} // namespace kf::platform
