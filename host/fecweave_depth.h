#pragma once
// fecweave's depth field, typed as an operator types it.
#include "host/module_host.h"
#include "resources/fecweave_dialog.h"

#include <string>

namespace kf::host {

// Types the depth into the interleaving module's depth field; false when the module has none.
inline bool set_fecweave_depth(ModuleHost &host, int depth) {
    return host.set_field_text(KF_FECWEAVE_DEPTH_ID, std::to_string(depth));
}

} // namespace kf::host
