/*
 * Loads a module, resolves its three exports and fetches its descriptor, so a ModuleCopy that load
 * returns has no null pointer among them.
 */
#include "host/module_copy.h"

namespace kf::host {

std::unique_ptr<ModuleCopy> ModuleCopy::load(const std::string &path, std::string &error) {
    // The constructor is private, out of make_unique's reach. From here each early return destroys
    // the object, and its destructor calls unload_module, even after a failed load.
    std::unique_ptr<ModuleCopy> copy(new ModuleCopy());
    copy->module_ = platform::load_module_copy(path, error);
    if (copy->module_.handle == nullptr)
        return nullptr;
    copy->info_ =
        reinterpret_cast<decltype(info_)>(platform::module_symbol(copy->module_, "PluginInfo"));
    copy->init_ =
        reinterpret_cast<decltype(init_)>(platform::module_symbol(copy->module_, "PluginInit"));
    copy->close_ =
        reinterpret_cast<decltype(close_)>(platform::module_symbol(copy->module_, "PluginClose"));
    if (copy->info_ == nullptr || copy->init_ == nullptr || copy->close_ == nullptr) {
        error = path + " does not export PluginInfo, PluginInit and PluginClose";
        return nullptr;
    }
    // PluginInfo runs here, before any PluginInit.
    copy->descriptor_ = copy->info_();
    if (copy->descriptor_ == nullptr) {
        error = path + ": PluginInfo returned no descriptor";
        return nullptr;
    }
    return copy;
}

ModuleCopy::~ModuleCopy() {
    platform::unload_module(module_);
}

} // namespace kf::host
