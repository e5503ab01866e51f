// Each load gets a private copy of the module file in the temporary directory, named after the
// owner's process id ("kissfec-PID-N-NAME"), removed when the module is unloaded; copies whose
// process died are removed by the next process that loads a module.
#include "module_loader.h"

#include "host_system.h"
#include "owner_id.h"

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <windows.h>

namespace kf::platform {
namespace {

void remove_stale_copies(const std::string &temp_dir) {
    WIN32_FIND_DATAA found;
    HANDLE search =
        FindFirstFileA((temp_dir + std::string(MODULE_COPY_PREFIX) + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const unsigned long owner = module_copy_owner(found.cFileName);
        if (owner != 0 && owner != process_id() && !process_alive(owner) &&
            (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            DeleteFileA((temp_dir + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

} // namespace

LoadedModule load_module_copy(const std::string &path, std::string &error) {
    static std::atomic<unsigned> serial{0};
    char temp_dir[MAX_PATH];
    if (GetTempPathA(MAX_PATH, temp_dir) == 0) {
        error = "no temporary directory";
        return {};
    }
    static std::once_flag stale_removed;
    std::call_once(stale_removed, [&] { remove_stale_copies(temp_dir); });
    const std::string base = path.substr(path.find_last_of("/\\") + 1);
    const std::string copy = std::string(temp_dir) + std::string(MODULE_COPY_PREFIX) +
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
