#pragma once
// One loaded plug-in module acting as a station: a host of its own (host/module_host.h) and
// the station's log read as kisslab shows it.
#include "host/fecweave_depth.h"
#include "host/module_host.h"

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

    const PluginDescriptor &descriptor() const { return host_->descriptor(); }
    std::string name_utf8() const;
    void init() { host_->init(); }
    void close() { host_->close(); }
    bool initialised() const { return host_->initialised(); }

    // The stream hooks: the returned bytes stay valid until the next call of the same hook.
    const uint8_t *tx(const uint8_t *data, int32_t length, int32_t &out_length) {
        return host_->tx(data, length, out_length);
    }
    const uint8_t *rx(const uint8_t *data, int32_t length, int32_t &out_length) {
        return host_->rx(data, length, out_length);
    }
    int32_t frame(const uint8_t *data, int32_t length) { return host_->frame(data, length); }

    // The module's statistics window, or null.
    platform::WindowHandle statistics_window() const { return host_->statistics_window(); }
    // Types the depth into the depth field; false when there is none.
    bool set_depth(int depth) { return host::set_fecweave_depth(*host_, depth); }
    // Clicks the statistics window's reset button; false when there is no window.
    bool press_reset() { return host_->press_reset(); }

    // Log lines as written (Windows-1251) and converted for display.
    const std::vector<std::string> &log() const { return host_->recorded().log; }
    std::vector<std::string> log_utf8() const;
    std::vector<ResultLine> results() const;

private:
    explicit Station(std::unique_ptr<host::ModuleHost> host) : host_(std::move(host)) {}

    std::unique_ptr<host::ModuleHost> host_;
};

} // namespace kf::lab
