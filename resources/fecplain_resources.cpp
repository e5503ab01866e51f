// Resources of the fecplain module on the headless platform.
#define KF_DIALOG_FILE "resources/fecplain_dialog.inc"
#include "resources/module_resources.h"
