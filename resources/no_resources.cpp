// Resource table of a module without a window.
#include "resources/dialog_template.h"

extern const kf::ResourceTable kf_module_resources;
const kf::ResourceTable kf_module_resources{nullptr, 0};
