// The triple repetition plug-in: the stream layer in both directions with the repetition codec.
#include "frame/plugin_exports.h"
#include "resources/triprep_texts.h"
#include "stream/stream_layer.h"
#include "triprep/triple_codec.h"

namespace {

// Each direction has its own stream state, but both share the codec's work buffer. Encoding and
// decoding fill it and copy the result back before returning, so nothing in it lasts between
// calls, but overlapping calls would overwrite each other's bytes.
struct TriprepModule {
    kf::HostBinding binding;
    kf::StreamState rx;
    kf::StreamState tx;
    kf::TripleCodec codec;
};

constinit TriprepModule module_state{};

// A frame's three copies are written in place.
static_assert(kf::FRAME_WORK_SIZE >= 3 * static_cast<size_t>(kf::FRAME_LIMIT));

constexpr int32_t TRIPREP_RX_MIN_FRAME = 0;

// The timer arguments are unused; the callback reaches the receive state through module_state.
void KF_CALLBACK idle_timer_proc(kf::platform::WindowHandle, kf::platform::Message,
                                 kf::platform::TimerId, kf::platform::TimerTime) {
    kf::rx_idle_timeout(module_state.rx);
}

uint8_t *KF_CDECL rx_stream_hook(const uint8_t *data, int32_t *length) {
    return kf::rx_stream_call(
        module_state.rx, data, length, TRIPREP_RX_MIN_FRAME, idle_timer_proc,
        [](uint8_t *frame, uint16_t n) { return kf::triple_decode(module_state.codec, frame, n); });
}

uint8_t *KF_CDECL tx_stream_hook(const uint8_t *data, int32_t *length) {
    // Encoding triples the frame in place: 100 bytes become 300. The buffer needs room for 3n, and
    // the 32768-byte work buffer limits n to 10922.
    return kf::tx_stream_call(module_state.tx, data, length, [](uint8_t *frame, uint16_t n) {
        return kf::triple_encode(module_state.codec, frame, n);
    });
}

const kf::PluginDescriptor descriptor{
    kf::triprep_texts::NAME, rx_stream_hook, tx_stream_hook, nullptr, nullptr, nullptr, nullptr};

void init_steps() {
    kf::option_protocol(module_state.binding.host);
    kf::log_line(module_state.binding.host, kf::triprep_texts::LOAD_LINE);
    kf::stream_open_idle_timer(module_state.rx);
}

// Undoes init_steps in reverse: the idle timer is closed before the unload line is logged.
void close_steps() {
    kf::stream_close_idle_timer(module_state.rx);
    kf::log_line(module_state.binding.host, kf::triprep_texts::UNLOAD_LINE);
}

} // namespace

KF_DEFINE_PLUGIN_EXPORTS(module_state.binding, descriptor, init_steps, close_steps)
