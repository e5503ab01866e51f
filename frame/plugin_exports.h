#pragma once
// The exports of a module whose frame state is `frame_state`: the entry point stores the instance
// handle there, PluginInfo returns `descriptor`, PluginInit copies the host's context and runs
// `init_steps`, PluginClose runs `close_steps`.
#include "frame/exports.h"
#include "frame/frame_state.h"
#include "module_entry.h"

#define KF_DEFINE_PLUGIN_EXPORTS(frame_state, descriptor, init_steps, close_steps)                 \
    void kf::module_store_instance(kf::platform::InstanceHandle instance) {                        \
        (frame_state).instance = instance;                                                         \
    }                                                                                              \
    KF_EXPORT const kf::PluginDescriptor *KF_CDECL PluginInfo() {                                  \
        return &(descriptor);                                                                      \
    }                                                                                              \
    KF_EXPORT void KF_STDCALL PluginInit(const kf::HostContext *context) {                         \
        kf::frame_copy_context(frame_state, context);                                              \
        init_steps();                                                                              \
    }                                                                                              \
    KF_EXPORT void KF_CDECL PluginClose() {                                                        \
        close_steps();                                                                             \
    }
