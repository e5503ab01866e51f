#pragma once
// The library entry point hands the module's instance handle to the plug-in frame.
#include "platform_types.h"

namespace kf {
// Defined by the plug-in frame; called by the platform's library entry point.
void module_store_instance(platform::InstanceHandle instance);
} // namespace kf
