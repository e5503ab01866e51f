#pragma once
// The exports of a module whose host binding is `binding`: the entry point stores the instance
// handle there, PluginInfo returns `descriptor`, PluginInit copies the host's context and runs
// `init_steps`, PluginClose runs `close_steps`.
#include "frame/exports.h"
#include "frame/host_binding.h"
#include "platform/module_entry.h"

#define KF_DEFINE_PLUGIN_EXPORTS(binding, descriptor, init_steps, close_steps)                     \
    void kf::module_store_instance(kf::platform::InstanceHandle instance) {                        \
        (binding).instance = instance;                                                             \
    }                                                                                              \
    KF_EXPORT const kf::PluginDescriptor *KF_CDECL PluginInfo() {                                  \
        return &(descriptor);                                                                      \
    }                                                                                              \
    KF_EXPORT void KF_STDCALL PluginInit(const kf::HostContext *context) {                         \
        kf::copy_host_context(binding, context);                                                   \
        init_steps();                                                                              \
    }                                                                                              \
    KF_EXPORT void KF_CDECL PluginClose() {                                                        \
        close_steps();                                                                             \
    }
