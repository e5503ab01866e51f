#pragma once
// The control ids of the statistics windows, as the host finds them in the DLLs. They are
// written out here on purpose and not taken from resources/*_dialog.h: this table is the suite's
// own record of what the windows must hold, so that an id changed in the plug-ins' headers fails
// the suite instead of following along. Every test names an id through this table.
namespace kfw::ids {

// Every statistics window.
inline constexpr int RESET = 101;
inline constexpr int FIRST_LABEL = 102, SECOND_LABEL = 103;

// fecweave (both code builds).
inline constexpr int FECWEAVE_DEPTH_LABEL = 104;
inline constexpr int FECWEAVE_CORRECTED = 105, FECWEAVE_MISSED = 106, FECWEAVE_DEPTH = 107;

// fecplain.
inline constexpr int FECPLAIN_CORRECTED = 104, FECPLAIN_MISSED = 105;

// flipcount.
inline constexpr int FLIPCOUNT_RATIO_LABEL = 104;
inline constexpr int FLIPCOUNT_TOTAL = 105, FLIPCOUNT_ERRORS = 106, FLIPCOUNT_RATIO = 107;

} // namespace kfw::ids
