#pragma once
// One loaded plug-in module acting as a station: its own copy of the module file, its own main
// window and log, and typed access to the exports and hooks.
#include "frame/descriptor.h"
#include "frame/host_interface.h"
#include "module_loader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kf::lab {

// A result line of the log, "\B> label: value", with the label in UTF-8.
struct ResultLine {
    std::string label;
    std::string value;
};

class Station {
public:
    // Loads a private copy of the module; null and an explanation in `error` on failure.
    static std::unique_ptr<Station> load(const std::string &path, std::string &error);
    ~Station();
    Station(const Station &) = delete;
    Station &operator=(const Station &) = delete;

    const PluginDescriptor &descriptor() const { return *descriptor_; }
    std::string name_utf8() const;
    void init();
    void close();
    bool initialised() const { return initialised_; }

    // The stream hooks: the returned bytes stay valid until the next call of the same hook.
    const uint8_t *tx(const uint8_t *data, int32_t length, int32_t &out_length);
    const uint8_t *rx(const uint8_t *data, int32_t length, int32_t &out_length);
    int32_t frame(const uint8_t *data, int32_t length);

    // The module's statistics window, or null.
    platform::WindowHandle statistics_window() const;
    // Types the depth into the depth field (control 107); false when there is none.
    bool set_depth(int depth);
    // Clicks the statistics window's reset button (control 101); false when there is no window.
    bool press_reset();

    // Log lines as written (Windows-1251) and converted for display.
    const std::vector<std::string> &log() const { return log_; }
    std::vector<std::string> log_utf8() const;
    std::vector<ResultLine> results() const;

private:
    Station() = default;
    friend struct CurrentStation;

    platform::LoadedModule module_;
    platform::WindowHandle main_window_ = nullptr;
    HostContext context_{};
    const PluginDescriptor *descriptor_ = nullptr;
    void(KF_STDCALL *init_)(const HostContext *) = nullptr;
    void(KF_CDECL *close_)() = nullptr;
    bool initialised_ = false;
    bool option_state_[9] = {};
    std::vector<std::string> log_;

    static int32_t KF_CDECL log_text(const char *text);
    static uint32_t KF_CDECL option_control(int32_t option, int32_t op, int32_t value);
    static int32_t KF_CDECL host_prepare();
};

} // namespace kf::lab
