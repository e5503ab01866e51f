/*
 * Reads what a loaded module says about itself: its name and its log, held in Windows-1251 and
 * converted to UTF-8 here, and the result lines picked out of that log.
 */
#include "lab/link/station.h"

#include "host_console.h"

#include <string_view>

namespace kf::lab {

std::string station_name_utf8(const host::ModuleHost &station) {
    const char *name = station.descriptor().name;
    return name != nullptr ? platform::cp1251_to_utf8(name) : "";
}

const std::vector<std::string> &station_log(const host::ModuleHost &station) {
    return station.recorded().log;
}

std::vector<std::string> station_log_utf8(const host::ModuleHost &station) {
    std::vector<std::string> lines;
    for (const auto &line : station_log(station))
        lines.push_back(platform::cp1251_to_utf8(line));
    return lines;
}

std::vector<ResultLine> station_results(const host::ModuleHost &station) {
    constexpr std::string_view RESULT_MARK = "\\B> ";
    std::vector<ResultLine> lines;
    for (const auto &raw : station_log(station)) {
        std::string_view line(raw);
        if (line.substr(0, RESULT_MARK.size()) != RESULT_MARK)
            continue;
        line.remove_prefix(RESULT_MARK.size());
        // The last ": " splits the line, so a label may hold colons itself: "\B> a: b: 12" gives
        // the label "a: b" and the value "12". Without one the whole text is the label and the
        // value stays empty. The value is not converted.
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
