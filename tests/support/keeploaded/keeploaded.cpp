#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

/// Loads each library that LUMETRA_KEEP_LOADED names, separated by colons, for the life of the
/// process. Its symbols stay its own: a Vulkan layer loaded so cannot stand in for the loader.
[[gnu::constructor]] void KeepLoaded() {
    const char* pchList = std::getenv("LUMETRA_KEEP_LOADED");
    for (std::string_view sRest = pchList ? pchList : ""; !sRest.empty();) {
        const size_t unEnd = sRest.find(':');
        const std::string sName(sRest.substr(0, unEnd));
        sRest = unEnd == std::string_view::npos ? std::string_view() : sRest.substr(unEnd + 1);
        if (!sName.empty())
            dlopen(sName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    }
}

} // namespace
