#pragma once
// Statistics window of the plain Reed-Solomon plug-in: its control ids and its placement
// beside the host window, for fecplain_dialog.inc, the plug-in, the host and the tests.
#include "statistics_ids.h"

#define KF_FECPLAIN_CORRECTED_LABEL_ID 102
#define KF_FECPLAIN_MISSED_LABEL_ID 103
#define KF_FECPLAIN_CORRECTED_ID 104
#define KF_FECPLAIN_MISSED_ID 105
// Pixels: left of the host window's right edge, below its top, width, height.
#define KF_FECPLAIN_PLACEMENT 180, 124, 140, 108
