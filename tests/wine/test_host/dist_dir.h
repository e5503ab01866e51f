#pragma once
// Where the suites find the DLLs: the build's dist directory, or the directory named by
// KFW_DIST_DIR in the environment (another build's DLLs, or an unpacked release archive).
#include <cstdlib>
#include <string>

namespace kfw {

inline std::string dist_path(const std::string &relative) {
    const char *dir = std::getenv("KFW_DIST_DIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : KFW_DIST_DIR) + "/" + relative;
}

} // namespace kfw
