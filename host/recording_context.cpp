/*
 * Supplies the callbacks of a HostContext and records their calls. As the callbacks receive no
 * object, a Current scope names the target in a per-thread pointer for as long as it lives.
 */
#include "host/recording_context.h"

namespace kf::host {
namespace {

// Per thread, so hosts working on different threads do not record into each other.
thread_local RecordingContext *current_context = nullptr;

int32_t KF_CDECL record_log(const char *text) {
    if (current_context != nullptr && text != nullptr)
        current_context->log.emplace_back(text);
    return 1;
}

uint32_t KF_CDECL record_option(int32_t option, int32_t op, int32_t value) {
    RecordingContext *host = current_context;
    if (host == nullptr)
        return 0;
    host->option_calls.push_back({option, op, value});
    // Checked after recording, so option_calls also keeps calls with an option outside 0 to 8.
    if (option < 0 || option >= OPTION_COUNT)
        return 0;
    // Toggles before answering, so op 3 on a clear option returns OPTION_STATE_BIT.
    if (op == 3)
        host->option_state[option] = !host->option_state[option];
    return host->option_state[option] ? OPTION_STATE_BIT : 0;
}

int32_t KF_CDECL record_prepare() {
    if (RecordingContext *host = current_context) {
        ++host->host_prepare_calls;
        host->log_size_at_prepare = static_cast<int>(host->log.size());
    }
    return 0;
}

} // namespace

RecordingContext::RecordingContext() {
    context.log_text = record_log;
    context.option_control = record_option;
    context.host_prepare = record_prepare;
}

// Saving the previous context lets scopes nest: the inner one hands back to the outer one when it
// ends.
RecordingContext::Current::Current(RecordingContext &context) : saved_(current_context) {
    current_context = &context;
}

RecordingContext::Current::~Current() {
    current_context = saved_;
}

} // namespace kf::host
