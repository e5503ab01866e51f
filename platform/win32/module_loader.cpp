/*
 * Loads a plug-in DLL from its own temporary copy, so one file can be loaded several times with
 * separate static data; Windows would otherwise hand back the module already loaded from that
 * path. The returned LoadedModule carries the handle and the copy's path, which unload_module
 * needs to release both.
 */
#include "module_loader.h"

#include <atomic>
#include <string>
#include <windows.h>

namespace kf::platform {

LoadedModule load_module_copy(const std::string &path, std::string &error) {
    static std::atomic<unsigned> serial{0};
    char temp_dir[MAX_PATH];
    if (GetTempPathA(MAX_PATH, temp_dir) == 0) {
        error = "no temporary directory";
        return {};
    }
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
    // the base name.
    const std::string base = path.substr(path.find_last_of("/\\") + 1);
    // The process id separates running processes and the serial separates loads within one
    // process.
    const std::string copy = std::string(temp_dir) + "kissfec-" +
                             std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(serial++) + "-" + base;
    if (!CopyFileA(path.c_str(), copy.c_str(), FALSE)) {
        error = "cannot copy " + path;
        return {};
    }
    HMODULE handle = LoadLibraryA(copy.c_str());
    if (handle == nullptr) {
        error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
        DeleteFileA(copy.c_str());
        return {};
    }
    return {reinterpret_cast<void *>(handle), copy, -1};
}

void *module_symbol(const LoadedModule &module, const char *name) {
    if (module.handle == nullptr)
        return nullptr;
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(module.handle), name));
}

void unload_module(LoadedModule &module) {
    // The library is released before its file is deleted, because Windows refuses to delete an
    // image that is still mapped.
    if (module.handle != nullptr)
        FreeLibrary(static_cast<HMODULE>(module.handle));
    if (!module.path.empty())
        DeleteFileA(module.path.c_str());
    module = {};
}

const char *module_file_suffix() {
    return ".dll";
}

} // namespace kf::platform
