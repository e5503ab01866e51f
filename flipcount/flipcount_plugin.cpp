// The bit error statistics plug-in: counts received frames' bits against the last intact one.
#include "flipcount/bit_statistics.h"
#include "frame/plugin_exports.h"
#include "frame/statistics_window.h"
#include "resources/flipcount_dialog.h"
#include "resources/flipcount_texts.h"

namespace {

struct FlipcountModule {
    kf::HostBinding binding;
    kf::BitStatistics stats;
};

// File scope because the hook and the step functions get no context argument; constinit has it
// ready before any dynamic initialisation runs.
constinit FlipcountModule module_state{};

// The two counter ids stand in the same order as the counters in statistics_view, total before
// errors.
constexpr kf::StatisticsLayout layout{
    KF_FLIPCOUNT_PLACEMENT, {KF_FLIPCOUNT_TOTAL_ID, KF_FLIPCOUNT_ERRORS_ID}, KF_FLIPCOUNT_RATIO_ID};

// Takes no arguments so that it can serve as a template argument of the dialog procedure; each
// call picks up the current counters.
kf::StatisticsView statistics_view() {
    return {layout, module_state.binding, module_state.stats.total_bits,
            module_state.stats.error_bits};
}

int32_t KF_CDECL rx_frame_hook(const uint8_t *frame, int32_t length) {
    // A shorter frame returns before counting, so neither the totals nor the reference frame
    // change.
    if (length < kf::MIN_COUNTED_FRAME)
        return 0;
    const int32_t intact = kf::count_frame_bits(module_state.stats, frame, length);
    kf::refresh_statistics(statistics_view());
    return intact;
}

const kf::PluginDescriptor descriptor{
    kf::flipcount_texts::NAME, nullptr, nullptr, nullptr, nullptr, rx_frame_hook, nullptr};

void init_steps() {
    kf::HostBinding &binding = module_state.binding;
    kf::log_line(binding.host, kf::flipcount_texts::LOAD_LINE);
    if (binding.host.host_prepare != nullptr)
        binding.host.host_prepare();
    kf::create_statistics_window(binding, kf::statistics_dialog_proc<statistics_view>);
}

void close_steps() {
    kf::HostBinding &binding = module_state.binding;
    const kf::BitStatistics &stats = module_state.stats;
    // Keeps the ratio from dividing by zero when no frame was counted. An intact 100-byte frame,
    // then one of equal length with 4 flipped bits, gives 1600 total, 4 errors and ratio 0.0025.
    if (stats.total_bits != 0) {
        kf::log_result(binding.host, kf::flipcount_texts::TOTAL_LINE,
                       static_cast<long long>(stats.total_bits));
        kf::log_result(binding.host, kf::flipcount_texts::ERRORS_LINE,
                       static_cast<long long>(stats.error_bits));
        kf::log_result(binding.host, kf::flipcount_texts::RATIO_LINE,
                       static_cast<double>(stats.error_bits) /
                           static_cast<double>(stats.total_bits));
    }
    kf::destroy_statistics_window(binding);
    kf::log_line(binding.host, kf::flipcount_texts::UNLOAD_LINE);
}

} // namespace

KF_DEFINE_PLUGIN_EXPORTS(module_state.binding, descriptor, init_steps, close_steps)
