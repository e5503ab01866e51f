#pragma once
// A plug-in module loaded from a private copy of its file, so that two loads of one file are
// independent modules with static state of their own, and its three exports.
#include "frame/descriptor.h"
#include "frame/host_interface.h"
#include "platform/module_loader.h"

#include <memory>
#include <string>

namespace kf::host {

class ModuleCopy {
public:
    // Null and an explanation in `error` when the file cannot be loaded or lacks an export.
    static std::unique_ptr<ModuleCopy> load(const std::string &path, std::string &error);
    ~ModuleCopy();
    ModuleCopy(const ModuleCopy &) = delete;
    ModuleCopy &operator=(const ModuleCopy &) = delete;

    // The descriptor PluginInfo gave at load.
    const PluginDescriptor &descriptor() const { return *descriptor_; }
    // Calls PluginInfo again.
    const PluginDescriptor *info() const { return info_(); }
    void init(const HostContext &context) const { init_(&context); }
    void close() const { close_(); }

private:
    ModuleCopy() = default;

    platform::LoadedModule module_;
    const PluginDescriptor *descriptor_ = nullptr;
    const PluginDescriptor *(KF_CDECL *info_)() = nullptr;
    void(KF_STDCALL *init_)(const HostContext *) = nullptr;
    void(KF_CDECL *close_)() = nullptr;
};

} // namespace kf::host
