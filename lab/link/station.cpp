#include "lab/link/station.h"

#include "host_console.h"

#include <string_view>

namespace kf::lab {

std::unique_ptr<Station> Station::load(const std::string &path, std::string &error) {
    std::unique_ptr<host::ModuleHost> host = host::ModuleHost::load(path, error);
    if (host == nullptr)
        return nullptr;
    return std::unique_ptr<Station>(new Station(std::move(host)));
}

std::string Station::name_utf8() const {
    return descriptor().name != nullptr ? platform::cp1251_to_utf8(descriptor().name) : "";
}

std::vector<std::string> Station::log_utf8() const {
    std::vector<std::string> lines;
    for (const auto &line : log())
        lines.push_back(platform::cp1251_to_utf8(line));
    return lines;
}

std::vector<ResultLine> Station::results() const {
    constexpr std::string_view RESULT_MARK = "\\B> ";
    std::vector<ResultLine> lines;
    for (const auto &raw : log()) {
        std::string_view line(raw);
        if (line.substr(0, RESULT_MARK.size()) != RESULT_MARK)
            continue;
        line.remove_prefix(RESULT_MARK.size());
        const auto colon = line.rfind(": ");
        ResultLine result;
        if (colon == std::string_view::npos) {
            result.label = platform::cp1251_to_utf8(line);
        } else {
            result.label = platform::cp1251_to_utf8(line.substr(0, colon));
            result.value = std::string(line.substr(colon + 2));
        }
        lines.push_back(std::move(result));
    }
    return lines;
}

} // namespace kf::lab
