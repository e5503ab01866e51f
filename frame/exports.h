#pragma once
// The three exports of every plug-in module; each deliverable defines them.
#include "frame/descriptor.h"
#include "frame/host_interface.h"

KF_EXPORT const kf::PluginDescriptor *KF_CDECL PluginInfo();
KF_EXPORT void KF_STDCALL PluginInit(const kf::HostContext *context);
KF_EXPORT void KF_CDECL PluginClose();
