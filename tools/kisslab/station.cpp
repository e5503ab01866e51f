#include "station.h"

#include "host_console.h"
#include "host_loop.h"

#include <string_view>

namespace kf::lab {
namespace {

// The host callbacks carry no context: the station that is initialising or closing is current
// on its thread.
thread_local Station *current_station = nullptr;

constexpr int RESET_BUTTON = 101;
constexpr int DEPTH_CONTROL = 107;

} // namespace

struct CurrentStation {
    explicit CurrentStation(Station *station) : saved(current_station) {
        current_station = station;
    }
    ~CurrentStation() { current_station = saved; }
    Station *saved;
};

int32_t KF_CDECL Station::log_text(const char *text) {
    if (current_station != nullptr && text != nullptr)
        current_station->log_.emplace_back(text);
    return 1;
}

// Options answer queries with their state bit; op 3 toggles the state, as the host's would.
uint32_t KF_CDECL Station::option_control(int32_t option, int32_t op, int32_t) {
    Station *station = current_station;
    if (station == nullptr || option < 0 || option > 8)
        return 0;
    if (op == 3)
        station->option_state_[option] = !station->option_state_[option];
    return station->option_state_[option] ? OPTION_STATE_BIT : 0;
}

int32_t KF_CDECL Station::host_prepare() {
    return 0;
}

std::unique_ptr<Station> Station::load(const std::string &path, std::string &error) {
    std::unique_ptr<Station> station(new Station());
    station->module_ = platform::load_module_copy(path, error);
    if (station->module_.handle == nullptr)
        return nullptr;
    using InfoFn = const PluginDescriptor *(KF_CDECL *)();
    auto info = reinterpret_cast<InfoFn>(platform::module_symbol(station->module_, "PluginInfo"));
    station->init_ =
        reinterpret_cast<decltype(init_)>(platform::module_symbol(station->module_, "PluginInit"));
    station->close_ = reinterpret_cast<decltype(close_)>(
        platform::module_symbol(station->module_, "PluginClose"));
    if (info == nullptr || station->init_ == nullptr || station->close_ == nullptr) {
        error = path + " does not export PluginInfo, PluginInit and PluginClose";
        return nullptr;
    }
    station->descriptor_ = info();
    if (station->descriptor_ == nullptr) {
        error = path + ": PluginInfo returned no descriptor";
        return nullptr;
    }
    station->main_window_ = platform::create_host_window();
    if (station->main_window_ == nullptr) {
        error = "cannot create the host's main window (no display?)";
        return nullptr;
    }
    station->context_.main_window = station->main_window_;
    station->context_.log_text = &Station::log_text;
    station->context_.option_control = &Station::option_control;
    station->context_.host_prepare = &Station::host_prepare;
    return station;
}

Station::~Station() {
    if (initialised_)
        close();
    platform::unload_module(module_);
    if (main_window_ != nullptr)
        platform::destroy_host_window(main_window_);
}

std::string Station::name_utf8() const {
    return descriptor_->name != nullptr ? platform::cp1251_to_utf8(descriptor_->name) : "";
}

void Station::init() {
    CurrentStation scope(this);
    init_(&context_);
    initialised_ = true;
}

void Station::close() {
    CurrentStation scope(this);
    close_();
    initialised_ = false;
}

const uint8_t *Station::tx(const uint8_t *data, int32_t length, int32_t &out_length) {
    out_length = length;
    return descriptor_->tx_stream_hook(data, &out_length);
}

const uint8_t *Station::rx(const uint8_t *data, int32_t length, int32_t &out_length) {
    out_length = length;
    return descriptor_->rx_stream_hook(data, &out_length);
}

int32_t Station::frame(const uint8_t *data, int32_t length) {
    return descriptor_->rx_frame_hook(data, length);
}

platform::WindowHandle Station::statistics_window() const {
    return platform::find_owned_dialog(main_window_);
}

bool Station::set_depth(int depth) {
    platform::WindowHandle window = statistics_window();
    char probe[16];
    if (window == nullptr || platform::get_control_text(window, DEPTH_CONTROL, probe, 16) == 0)
        return false;
    platform::set_control_text(window, DEPTH_CONTROL, std::to_string(depth).c_str());
    return true;
}

bool Station::press_reset() {
    platform::WindowHandle window = statistics_window();
    if (window == nullptr)
        return false;
    platform::click_button(window, RESET_BUTTON);
    return true;
}

std::vector<std::string> Station::log_utf8() const {
    std::vector<std::string> lines;
    for (const auto &line : log_)
        lines.push_back(platform::cp1251_to_utf8(line));
    return lines;
}

std::vector<ResultLine> Station::results() const {
    constexpr std::string_view RESULT_MARK = "\\B> ";
    std::vector<ResultLine> lines;
    for (const auto &raw : log_) {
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
