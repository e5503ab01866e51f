// Library entry point of a headless plug-in: runs at load and hands the frame its resources,
// which stand for the instance handle on this platform.
#include "module_entry.h"
#include "resources/dialog_template.h"

extern const kf::ResourceTable kf_module_resources;

namespace {
__attribute__((constructor)) void library_entry() {
    kf::module_store_instance(&kf_module_resources);
}
} // namespace
