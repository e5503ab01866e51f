#pragma once
// What every statistics window shares (C++ and resource scripts): its template id and the
// reset button.
#define KF_STATISTICS_TEMPLATE_ID 1
#define KF_RESET_BUTTON_ID 101
