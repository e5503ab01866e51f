/*
 * Scans one directory, without descending, and deletes regular files whose names carry the id of a
 * process that is no longer running. Names that do not parse give owner 0 and stay, as do this
 * process's own. Filesystem errors go into error codes, so an unreadable directory just ends the
 * scan.
 */
#include "lab/report/stale_temporaries.h"

#include "host_system.h"
#include "owner_id.h"

#include <filesystem>
#include <string_view>

namespace kf::lab {
namespace {

// The owner of a temporary's name, 0 for any other name.
unsigned long temporary_owner(std::string_view name) {
    constexpr std::string_view SUFFIX = ".tmp";
    if (name.size() < 2 + SUFFIX.size() || name.front() != '.' ||
        name.substr(name.size() - SUFFIX.size()) != SUFFIX)
        return 0;
    const std::string_view stem = name.substr(0, name.size() - SUFFIX.size());
    // For ".a.csv.12-3.tmp" the stem is ".a.csv.12-3" and the tail "12-3.tmp". A last dot at 0, as
    // in ".12.tmp", means no name precedes the id.
    const size_t dot = stem.rfind('.');
    if (dot == 0 || dot == std::string_view::npos)
        return 0;
    const std::string_view tail = name.substr(dot + 1); // "PID-N.tmp" or "PID.tmp"
    for (char c : stem.substr(dot + 1))
        if ((c < '0' || c > '9') && c != '-')
            return 0;
    return platform::owner_id(tail);
}

} // namespace

void remove_stale_temporaries(const std::string &directory) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (auto it = fs::directory_iterator(directory.empty() ? "." : directory, ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const unsigned long owner = temporary_owner(it->path().filename().string());
        std::error_code ignored;
        if (owner != 0 && owner != platform::process_id() && !platform::process_alive(owner) &&
            it->is_regular_file(ignored))
            fs::remove(it->path(), ignored);
    }
}

} // namespace kf::lab
