// Resources of the flipcount module on the headless platform.
#define KF_DIALOG_FILE "resources/flipcount_dialog.def"
#include "resources/module_resources.h"
