/*
 * Loads a plug-in module for a test, plays the host side of its callbacks and passes byte chunks
 * through its hooks. The constructor resolves the three exports and fills `context`, which
 * `init()` then hands to the module. The callbacks receive no host pointer, so they find their
 * `PluginHost` through a thread-local that is set only while `init()` or `close()` runs; calls
 * arriving outside those two leave no record.
 */
#include "plugin_host.h"

#include "kfwin_host.h"

#include <cstdio>
#include <stdexcept>

namespace kf::test {
namespace {

// Callbacks carry no context: the host that is initialising or closing a module is current.
thread_local PluginHost *current_host = nullptr;

int32_t record_log(const char *text) {
    if (current_host != nullptr)
        current_host->log.emplace_back(text);
    return 1;
}

// The call is recorded before the range check, so a test also sees requests for options outside 0
// to 8. Only op 3 changes a state, and the reply gives the state after the change: with option 2
// off, a first op 3 returns OPTION_STATE_BIT and a second returns 0.
uint32_t record_option(int32_t option, int32_t op, int32_t value) {
    PluginHost *host = current_host;
    if (host == nullptr)
        return 0;
    host->option_calls.push_back({option, op, value});
    if (option < 0 || option > 8)
        return 0;
    if (op == 3)
        host->option_state[option] = !host->option_state[option];
    return host->option_state[option] ? OPTION_STATE_BIT : 0;
}

int32_t record_prepare() {
    if (current_host != nullptr) {
        ++current_host->host_prepare_calls;
        // Tells entries logged before this call from later ones: after two log lines it holds 2,
        // so `log[2]` onwards came afterwards. A repeated call overwrites it.
        current_host->log_size_at_prepare = static_cast<int>(current_host->log.size());
    }
    return 0;
}

// Restores the previous host rather than null, so nested scopes unwind correctly, also when an
// exception leaves the call.
struct CurrentHost {
    explicit CurrentHost(PluginHost *host) : saved(current_host) { current_host = host; }
    ~CurrentHost() { current_host = saved; }
    PluginHost *saved;
};

} // namespace

std::string dist_path(const std::string &relative_path) {
    return std::string(KF_TEST_DIST_DIR) + "/" + relative_path;
}

PluginHost::PluginHost(const std::string &relative_path)
    : main_window_(headless::create_main_window({100, 50, 900, 650})) {
    std::string error;
    module_ = platform::load_module_copy(dist_path(relative_path), error);
    if (module_.handle == nullptr)
        throw std::runtime_error(error);
    info_ = reinterpret_cast<decltype(info_)>(platform::module_symbol(module_, "PluginInfo"));
    init_ = reinterpret_cast<decltype(init_)>(platform::module_symbol(module_, "PluginInit"));
    close_ = reinterpret_cast<decltype(close_)>(platform::module_symbol(module_, "PluginClose"));
    if (info_ == nullptr || init_ == nullptr || close_ == nullptr)
        throw std::runtime_error("missing export in " + relative_path);
    context.main_window = main_window_;
    context.log_text = record_log;
    context.option_control = record_option;
    context.host_prepare = record_prepare;
}

PluginHost::~PluginHost() {
    // The module goes first, while the main window it was given in `context` still exists.
    platform::unload_module(module_);
    platform::destroy_window(main_window_);
}

const PluginDescriptor *PluginHost::info() const {
    return info_();
}

void PluginHost::init() {
    CurrentHost scope(this);
    init_(&context);
}

void PluginHost::close() {
    CurrentHost scope(this);
    close_();
}

namespace {
std::vector<uint8_t> call_stream_hook(StreamHook hook, const std::vector<uint8_t> &chunk) {
    // `length` carries the chunk size in and the output size back, so the two may differ.
    int32_t length = static_cast<int32_t>(chunk.size());
    const uint8_t *out = hook(chunk.data(), &length);
    return std::vector<uint8_t>(out, out + length);
}
} // namespace

std::vector<uint8_t> PluginHost::rx(const std::vector<uint8_t> &chunk) {
    return call_stream_hook(info()->rx_stream_hook, chunk);
}

std::vector<uint8_t> PluginHost::tx(const std::vector<uint8_t> &chunk) {
    return call_stream_hook(info()->tx_stream_hook, chunk);
}

int32_t PluginHost::frame(const std::vector<uint8_t> &frame) {
    return info()->rx_frame_hook(frame.data(), static_cast<int32_t>(frame.size()));
}

platform::WindowHandle PluginHost::statistics_window() const {
    return headless::find_statistics_window(main_window_);
}

std::vector<uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

std::string hex(const std::vector<uint8_t> &data) {
    std::string out;
    char buf[8];
    for (uint8_t b : data) {
        std::snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", b);
        out += buf;
    }
    return out;
}

} // namespace kf::test
