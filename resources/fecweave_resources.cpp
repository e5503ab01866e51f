// Resources of the fecweave module on the headless platform.
#define KF_DIALOG_FILE "resources/fecweave_dialog.inc"
#include "resources/module_resources.h"
