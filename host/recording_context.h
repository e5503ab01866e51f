#pragma once
// A host context whose callbacks record what a module asks of its host: the log lines, the
// option calls (answering queries with option states that op 3 toggles) and the prepare calls.
#include "frame/host_interface.h"

#include <string>
#include <vector>

namespace kf::host {

struct OptionCall {
    int32_t option, op, value;
    bool operator==(const OptionCall &) const = default;
};

inline constexpr int OPTION_COUNT = 9;

class RecordingContext {
public:
    // The context names no main window until its owner sets one.
    RecordingContext();
    RecordingContext(const RecordingContext &) = delete;
    RecordingContext &operator=(const RecordingContext &) = delete;

    // The callbacks carry no context: they record into the context that is current on the
    // calling thread, the one a Current scope names while a module initialises or closes.
    class Current {
    public:
        explicit Current(RecordingContext &context);
        ~Current();
        Current(const Current &) = delete;
        Current &operator=(const Current &) = delete;

    private:
        RecordingContext *saved_;
    };

    HostContext context{};
    // Option states as the host reports them to queries (bit 4 of the flag word).
    bool option_state[OPTION_COUNT] = {};
    std::vector<OptionCall> option_calls;
    std::vector<std::string> log; // as written (Windows-1251)
    int host_prepare_calls = 0;
    // Log length when host_prepare was last called, or -1.
    int log_size_at_prepare = -1;
};

} // namespace kf::host
