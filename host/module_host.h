#pragma once
// A host of one plug-in module: a private copy of the module, a main window of its own and a
// recording context, with typed access to the hooks and the module's statistics window. What a
// host knows of one module's window (fecweave's depth field) is in helpers beside it
// (host/fecweave_depth.h).
#include "host/main_window.h"
#include "host/module_copy.h"
#include "host/recording_context.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kf::host {

class ModuleHost {
public:
    // Throws std::runtime_error with the explanation when the module cannot be hosted.
    explicit ModuleHost(const std::string &path);
    // Null and the explanation in `error` when the module cannot be hosted.
    static std::unique_ptr<ModuleHost> load(const std::string &path, std::string &error);
    // Closes the module if it is initialised, then unloads it.
    ~ModuleHost();

    const PluginDescriptor &descriptor() const { return module_->descriptor(); }
    // Calls the module's PluginInfo.
    const PluginDescriptor *info() const { return module_->info(); }
    void init();
    void close();
    bool initialised() const { return initialised_; }

    // The stream hooks: the returned bytes stay valid until the next call of the same hook.
    const uint8_t *tx(const uint8_t *data, int32_t length, int32_t &out_length);
    const uint8_t *rx(const uint8_t *data, int32_t length, int32_t &out_length);
    std::vector<uint8_t> tx(const std::vector<uint8_t> &chunk);
    std::vector<uint8_t> rx(const std::vector<uint8_t> &chunk);
    int32_t frame(const uint8_t *data, int32_t length);
    int32_t frame(const std::vector<uint8_t> &frame);

    platform::WindowHandle main_window() const { return window_.handle(); }
    // The module's statistics window, or null.
    platform::WindowHandle statistics_window() const { return window_.statistics_window(); }
    // Types text into the statistics window's field control_id; false when there is none.
    bool set_field_text(int control_id, const std::string &text);
    // Clicks the statistics window's reset button; false when there is no window.
    bool press_reset();

    // What the module asked of its host (log lines, option and prepare calls) and the context it
    // is given.
    RecordingContext &recorded() { return recorded_; }
    const RecordingContext &recorded() const { return recorded_; }

private:
    RecordingContext recorded_;
    MainWindow window_;
    std::unique_ptr<ModuleCopy> module_;
    bool initialised_ = false;
};

} // namespace kf::host
