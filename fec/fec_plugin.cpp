// The Reed-Solomon plug-ins: the stream layer in both directions with the FEC transforms. Built
// with KF_RS_T (2 or 1) and KF_FEC_INTERLEAVED (1: the depth is read from the window and the
// interleaver linked; 0: neither).
#include "fec/depth_text.h"
#include "fec/fec_paths.h"
#include "frame/plugin_exports.h"
#include "frame/statistics_window.h"
#include "resources/fec_texts.h"
#include "resources/fecplain_dialog.h"
#include "resources/fecweave_dialog.h"
#include "stream/stream_layer.h"

namespace {

constexpr int BUILD_RS_T = KF_RS_T;
// Selects the type of the codec state, the dialog layout and the transform overloads together, so
// these cannot disagree within one build.
constexpr bool INTERLEAVED = KF_FEC_INTERLEAVED;

// Each direction has its own stream state, but both share fec and its work_buffer, which every
// transform overwrites; one transform must finish before another starts.
struct FecModule {
    kf::HostBinding binding;
    kf::StreamState rx;
    kf::StreamState tx;
    kf::FecState<BUILD_RS_T, INTERLEAVED> fec;
};

// Initialised at compile time, so it is usable before any constructor runs; the codec still needs
// fec_setup in init_steps before the first frame.
constinit FecModule module_state{};

// The control ids stand in the order corrected, missed, the same order in which statistics_view
// passes the counters.
constexpr kf::StatisticsLayout layout =
    INTERLEAVED ? kf::StatisticsLayout{KF_FECWEAVE_PLACEMENT,
                                       {KF_FECWEAVE_CORRECTED_ID, KF_FECWEAVE_MISSED_ID},
                                       kf::NO_CONTROL}
                : kf::StatisticsLayout{KF_FECPLAIN_PLACEMENT,
                                       {KF_FECPLAIN_CORRECTED_ID, KF_FECPLAIN_MISSED_ID},
                                       kf::NO_CONTROL};

kf::StatisticsView statistics_view() {
    return {layout, module_state.binding, module_state.fec.corrected_frames,
            module_state.fec.missed_frames};
}

// The depth typed into the window, read afresh for every frame (a template, so that the plain
// build, which reads none, has none).
template <class Binding> uint16_t current_depth(const Binding &binding) {
    // An empty text gives depth 0, which leaves the codewords in order, and 65544 gives 8, its low
    // 16 bits.
    char text[kf::DEPTH_TEXT_SIZE];
    kf::platform::get_control_text(binding.stats_window, KF_FECWEAVE_DEPTH_ID, text, sizeof text);
    return kf::depth_from_text(text);
}

// The transforms of the build: with the depth of the window, or plain.
template <class Fec> uint16_t tx_transform(Fec &fec, uint8_t *frame, uint16_t n) {
    // The two forms of FecState take different numbers of arguments. Since Fec is a template
    // parameter, the branch not chosen is discarded without being instantiated.
    if constexpr (INTERLEAVED)
        return kf::fec_tx_transform(fec, frame, n, current_depth(module_state.binding));
    else
        return kf::fec_tx_transform(fec, frame, n);
}

// The depth must undo the sender's permutation, so both ends need the same setting.
template <class Fec> uint16_t rx_transform(Fec &fec, uint8_t *frame, uint16_t n) {
    if constexpr (INTERLEAVED)
        return kf::fec_rx_transform(fec, frame, n, current_depth(module_state.binding));
    else
        return kf::fec_rx_transform(fec, frame, n);
}

void KF_CALLBACK idle_timer_proc(kf::platform::WindowHandle, kf::platform::Message,
                                 kf::platform::TimerId, kf::platform::TimerTime) {
    // The timer callback gets no pointer to the module, hence the access through module_state.
    kf::rx_idle_timeout(module_state.rx);
}

uint8_t *KF_CDECL rx_stream_hook(const uint8_t *data, int32_t *length) {
    uint8_t *out = kf::rx_stream_call(
        module_state.rx, data, length, kf::fec_rx_min_frame<BUILD_RS_T>(), idle_timer_proc,
        [](uint8_t *frame, uint16_t n) { return rx_transform(module_state.fec, frame, n); });
    // Only the receive transform changes the counters, so the window is refreshed here and not in
    // tx_stream_hook.
    kf::refresh_statistics(statistics_view());
    return out;
}

uint8_t *KF_CDECL tx_stream_hook(const uint8_t *data, int32_t *length) {
    return kf::tx_stream_call(module_state.tx, data, length, [](uint8_t *frame, uint16_t n) {
        return tx_transform(module_state.fec, frame, n);
    });
}

// Only the two stream hooks are supplied; the remaining four entries are null.
const kf::PluginDescriptor descriptor{
    kf::fec_texts::NAME, rx_stream_hook, tx_stream_hook, nullptr, nullptr, nullptr, nullptr};

// The codec is set up before the idle timer opens, so receive state is complete by the time the
// timer can fire.
void init_steps() {
    kf::HostBinding &binding = module_state.binding;
    kf::option_protocol(binding.host);
    kf::create_statistics_window(binding, kf::statistics_dialog_proc<statistics_view>);
    kf::fec_setup(module_state.fec);
    kf::log_line(binding.host, kf::fec_texts::LOAD_LINE);
    kf::stream_open_idle_timer(module_state.rx);
}

// The final counts are logged first, then the window and the idle timer that init_steps opened are
// released, and the unload line comes last.
void close_steps() {
    kf::HostBinding &binding = module_state.binding;
    kf::log_result(binding.host, kf::fec_texts::CORRECTED_LINE,
                   static_cast<long long>(module_state.fec.corrected_frames));
    kf::log_result(binding.host, kf::fec_texts::MISSED_LINE,
                   static_cast<long long>(module_state.fec.missed_frames));
    kf::destroy_statistics_window(binding);
    kf::stream_close_idle_timer(module_state.rx);
    kf::log_line(binding.host, kf::fec_texts::UNLOAD_LINE);
}

} // namespace

KF_DEFINE_PLUGIN_EXPORTS(module_state.binding, descriptor, init_steps, close_steps)
