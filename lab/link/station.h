#pragma once
// A station is one loaded plug-in module with a host of its own (host/module_host.h); these
// read its name and log as kisslab shows them.
#include "host/module_host.h"

#include <memory>
#include <string>
#include <vector>

namespace kf::lab {

// A result line of the log, "\B> label: value", with the label in UTF-8.
struct ResultLine {
    std::string label;
    std::string value;
};

// The module's name text, converted for display.
std::string station_name_utf8(const host::ModuleHost &station);
// The log lines as written (Windows-1251), and converted for display.
const std::vector<std::string> &station_log(const host::ModuleHost &station);
std::vector<std::string> station_log_utf8(const host::ModuleHost &station);
std::vector<ResultLine> station_results(const host::ModuleHost &station);

} // namespace kf::lab
