#pragma once
// Statistics window of the interleaving Reed-Solomon plug-in (both code builds): its control
// ids and its placement beside the host window, for fecweave_dialog.inc, the plug-in, the
// host and the tests.
#include "statistics_ids.h"

#define KF_FECWEAVE_CORRECTED_LABEL_ID 102
#define KF_FECWEAVE_MISSED_LABEL_ID 103
#define KF_FECWEAVE_DEPTH_LABEL_ID 104
#define KF_FECWEAVE_CORRECTED_ID 105
#define KF_FECWEAVE_MISSED_ID 106
#define KF_FECWEAVE_DEPTH_ID 107
// Pixels: left of the host window's right edge, below its top, width, height.
#define KF_FECWEAVE_PLACEMENT 180, 124, 140, 126
