#pragma once
// A test host for one loaded plug-in module: its own main window, a log and option states that
// it records, and typed access to the exports.
#include "frame/descriptor.h"
#include "frame/host_interface.h"
#include "module_loader.h"

#include <string>
#include <tuple>
#include <vector>

namespace kf::test {

struct OptionCall {
    int32_t option, op, value;
    bool operator==(const OptionCall &) const = default;
};

class PluginHost {
public:
    // Loads a private copy of dist/<platform>/<relative_path>.
    explicit PluginHost(const std::string &relative_path);
    ~PluginHost();
    PluginHost(const PluginHost &) = delete;
    PluginHost &operator=(const PluginHost &) = delete;

    const PluginDescriptor *info() const;
    void init();
    void close();

    std::vector<uint8_t> rx(const std::vector<uint8_t> &chunk);
    std::vector<uint8_t> tx(const std::vector<uint8_t> &chunk);
    int32_t frame(const std::vector<uint8_t> &frame);

    platform::WindowHandle main_window() const { return main_window_; }
    platform::WindowHandle statistics_window() const;

    // Option states as the host reports them to queries (bit 4 of the flag word).
    bool option_state[9] = {};
    std::vector<OptionCall> option_calls;
    std::vector<std::string> log;
    int host_prepare_calls = 0;
    // Log length when host_prepare was called, or -1.
    int log_size_at_prepare = -1;

    HostContext context{};

private:
    platform::LoadedModule module_;
    platform::WindowHandle main_window_;
    const PluginDescriptor *(*info_)() = nullptr;
    void (*init_)(const HostContext *) = nullptr;
    void (*close_)() = nullptr;
};

std::string dist_path(const std::string &relative_path);
std::vector<uint8_t> bytes(std::initializer_list<int> values);
std::string hex(const std::vector<uint8_t> &data);

} // namespace kf::test
