#include "module_loader.h"

#include <atomic>
#include <dlfcn.h>
#include <filesystem>
#include <unistd.h>

namespace kf::platform {

LoadedModule load_module_copy(const std::string &path, std::string &error) {
    static std::atomic<unsigned> serial{0};
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path dir = fs::temp_directory_path(ec) / ("kissfec-" + std::to_string(getpid()));
    fs::create_directories(dir, ec);
    const fs::path copy =
        dir / (std::to_string(serial++) + "-" + fs::path(path).filename().string());
    if (!fs::copy_file(path, copy, fs::copy_options::overwrite_existing, ec)) {
        error = "cannot copy " + path + ": " + ec.message();
        return {};
    }
    void *handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        error = dlerror();
        fs::remove(copy, ec);
        return {};
    }
    return {handle, copy.string()};
}

void *module_symbol(const LoadedModule &module, const char *name) {
    return module.handle != nullptr ? dlsym(module.handle, name) : nullptr;
}

void unload_module(LoadedModule &module) {
    if (module.handle != nullptr)
        dlclose(module.handle);
    std::error_code ec;
    if (!module.path.empty()) {
        const std::filesystem::path copy(module.path);
        std::filesystem::remove(copy, ec);
        // The process's directory of copies goes with its last copy.
        std::filesystem::remove(copy.parent_path(), ec);
    }
    module = {};
}

const char *module_file_suffix() {
    return ".so";
}

} // namespace kf::platform
