#pragma once
// Statistics window of the bit error statistics plug-in: its control ids and its placement
// beside the host window, for flipcount_dialog.inc, the plug-in, the host and the tests.
#include "statistics_ids.h"

#define KF_FLIPCOUNT_TOTAL_LABEL_ID 102
#define KF_FLIPCOUNT_ERRORS_LABEL_ID 103
#define KF_FLIPCOUNT_RATIO_LABEL_ID 104
#define KF_FLIPCOUNT_TOTAL_ID 105
#define KF_FLIPCOUNT_ERRORS_ID 106
#define KF_FLIPCOUNT_RATIO_ID 107
// Pixels: left of the host window's right edge, below its top, width, height.
#define KF_FLIPCOUNT_PLACEMENT 240, 124, 216, 84
