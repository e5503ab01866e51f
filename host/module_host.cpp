/*
 * Carries one plug-in module through its life: the constructor needs a window before it loads the
 * module copy, and puts the window's handle into the context that init later passes on. Init and
 * close make this host's recording context current while the module runs, since the callbacks
 * carry none. The stream and frame calls go straight to the hooks in the module's descriptor, and
 * the destructor closes a module that is still initialised before the members are destroyed.
 */
#include "host/module_host.h"

#include "resources/statistics_ids.h"

#include <stdexcept>

namespace kf::host {
ModuleHost::ModuleHost(const std::string &path) {
    if (window_.handle() == nullptr)
        throw std::runtime_error("cannot create the host's main window (no display?)");
    std::string error;
    module_ = ModuleCopy::load(path, error);
    if (module_ == nullptr)
        throw std::runtime_error(error);
    recorded_.context.main_window = window_.handle();
}

std::unique_ptr<ModuleHost> ModuleHost::load(const std::string &path, std::string &error) {
    // Turns only std::runtime_error into a null result; another exception, such as std::bad_alloc,
    // passes on to the caller.
    try {
        return std::make_unique<ModuleHost>(path);
    } catch (const std::runtime_error &e) {
        error = e.what();
        return nullptr;
    }
}

ModuleHost::~ModuleHost() {
    if (initialised_)
        close();
}

void ModuleHost::init() {
    RecordingContext::Current scope(recorded_);
    module_->init(recorded_.context);
    initialised_ = true;
}

void ModuleHost::close() {
    RecordingContext::Current scope(recorded_);
    module_->close();
    initialised_ = false;
}

const uint8_t *ModuleHost::tx(const uint8_t *data, int32_t length, int32_t &out_length) {
    // The hook takes a single count for both directions: the input length goes in and the output
    // length comes back in its place.
    out_length = length;
    return descriptor().tx_stream_hook(data, &out_length);
}

const uint8_t *ModuleHost::rx(const uint8_t *data, int32_t length, int32_t &out_length) {
    out_length = length;
    return descriptor().rx_stream_hook(data, &out_length);
}

std::vector<uint8_t> ModuleHost::tx(const std::vector<uint8_t> &chunk) {
    int32_t length = 0;
    const uint8_t *out = tx(chunk.data(), static_cast<int32_t>(chunk.size()), length);
    return std::vector<uint8_t>(out, out + length);
}

std::vector<uint8_t> ModuleHost::rx(const std::vector<uint8_t> &chunk) {
    int32_t length = 0;
    const uint8_t *out = rx(chunk.data(), static_cast<int32_t>(chunk.size()), length);
    return std::vector<uint8_t>(out, out + length);
}

int32_t ModuleHost::frame(const uint8_t *data, int32_t length) {
    return descriptor().rx_frame_hook(data, length);
}

int32_t ModuleHost::frame(const std::vector<uint8_t> &frame) {
    return this->frame(frame.data(), static_cast<int32_t>(frame.size()));
}

bool ModuleHost::set_field_text(int control_id, const std::string &text) {
    // Without host:: the name lookup would stop at this member, which takes no window.
    return host::set_field_text(statistics_window(), control_id, text);
}

bool ModuleHost::press_reset() {
    return click_button(statistics_window(), KF_RESET_BUTTON_ID);
}

} // namespace kf::host
