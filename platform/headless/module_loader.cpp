// Each load gets a private copy of the module file, so that each has its own static state. The
// copy lives in an anonymous memory file where the kernel offers one, and otherwise in a
// temporary file that is removed as soon as it is loaded: no copy outlives the process. The
// temporary's directory carries the owner's process id, so that one left by a process that died
// in between is removed by the next.
#include "module_loader.h"

#include "host_system.h"
#include "owner_id.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kf::platform {
namespace {

std::string errno_text(int error_number) {
    return std::generic_category().message(error_number);
}

bool copy_contents(int from, int to) {
    char buf[65536];
    for (;;) {
        const ssize_t n = read(from, buf, sizeof buf);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(to, buf + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            done += w;
        }
    }
}

// dlerror() names the copy; the user knows the file by its own name.
std::string load_error(const std::string &copy, const std::string &path) {
    const char *text = dlerror();
    std::string message = text != nullptr ? text : "cannot load";
    const auto at = message.find(copy);
    if (at != std::string::npos)
        message.replace(at, copy.size(), path);
    if (message.find(path) == std::string::npos)
        message = path + ": " + message;
    return message;
}

void remove_stale_copies(const std::string &tmp) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (auto it = fs::directory_iterator(tmp, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        const unsigned long owner = module_copy_owner(it->path().filename().string());
        if (owner != 0 && owner != process_id() && !process_alive(owner)) {
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
    }
}

} // namespace

LoadedModule load_module_copy(const std::string &path, std::string &error) {
    const int source = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        error = "cannot open " + path + ": " + errno_text(errno);
        return {};
    }
    struct stat info {};
    if (fstat(source, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = path + " is not a regular file";
        close(source);
        return {};
    }

    // The memory file's descriptor stays open while the module is loaded: the loader knows the
    // module by its /proc path, which must not name another file meanwhile.
    const int memory = memfd_create("kissfec-module", MFD_CLOEXEC);
    if (memory >= 0) {
        if (!copy_contents(source, memory)) {
            error = "cannot copy " + path + ": " + errno_text(errno);
            close(memory);
            close(source);
            return {};
        }
        close(source);
        const std::string name = "/proc/self/fd/" + std::to_string(memory);
        void *handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            error = load_error(name, path);
            close(memory);
            return {};
        }
        return {handle, name, memory};
    }

    // No memory files: a temporary copy, removed once it is loaded.
    const char *tmp_env = std::getenv("TMPDIR");
    const std::string tmp = tmp_env != nullptr && *tmp_env != '\0' ? tmp_env : "/tmp";
    static std::once_flag stale_removed;
    std::call_once(stale_removed, [&] { remove_stale_copies(tmp); });
    std::string dir =
        tmp + "/" + std::string(MODULE_COPY_PREFIX) + std::to_string(process_id()) + "-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) {
        error = "cannot make a temporary directory for " + path + ": " + errno_text(errno);
        close(source);
        return {};
    }
    const std::string copy = dir + "/module.so";
    const int target = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    const bool copied = target >= 0 && copy_contents(source, target);
    const int reason = errno;
    if (target >= 0)
        close(target);
    close(source);
    void *handle = copied ? dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!copied)
        error = "cannot copy " + path + ": " + errno_text(reason);
    else if (handle == nullptr)
        error = load_error(copy, path);
    unlink(copy.c_str());
    rmdir(dir.c_str());
    if (handle == nullptr)
        return {};
    return {handle, copy, -1};
}

void *module_symbol(const LoadedModule &module, const char *name) {
    return module.handle != nullptr ? dlsym(module.handle, name) : nullptr;
}

void unload_module(LoadedModule &module) {
#ifdef KF_MODULES_STAY_MAPPED
    // ThreadSanitizer does not see the loader unmap a module, so a copy loaded later at the same
    // addresses by another thread looks like a race with the one before: its build keeps them.
    module = {};
    return;
#endif
    if (module.handle != nullptr)
        dlclose(module.handle);
    if (module.file >= 0) {
        // A module that stays loaded keeps its descriptor, and so its name.
        void *still = dlopen(module.path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (still != nullptr)
            dlclose(still);
        else
            close(module.file);
    }
    module = {};
}

const char *module_file_suffix() {
    return ".so";
}

} // namespace kf::platform
