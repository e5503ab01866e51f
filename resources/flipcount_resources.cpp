// Resources of the flipcount module on the headless platform.
#define KF_DIALOG_FILE "resources/flipcount_dialog.inc"
#include "resources/module_resources.h"
