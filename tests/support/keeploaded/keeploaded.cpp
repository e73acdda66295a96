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

/// The value of the last "name=" among the colon-separated options, or nothing.
std::string FindOption(std::string_view svOptions, std::string_view svName) {
    std::string sValue;
    for (std::string_view sRest = svOptions; !sRest.empty();) {
        const size_t unEnd = sRest.find(':');
        const std::string_view svEntry = sRest.substr(0, unEnd);
        sRest = unEnd == std::string_view::npos ? std::string_view() : sRest.substr(unEnd + 1);
        if (svEntry.size() > svName.size() && svEntry.starts_with(svName) &&
            svEntry[svName.size()] == '=')
            sValue = svEntry.substr(svName.size() + 1);
    }
    return sValue;
}

/// The undefined-behaviour sanitizer, built in beside the address sanitizer, reads its options
/// but writes its reports to the standard error whatever their log_path says, and the system's
/// programs start with theirs on /dev/null: a process that it ended would have left no word. Its
/// library keeps its own copy of the sanitizers' common code, which is told the path here.
[[gnu::constructor]] void SendUndefinedBehaviourReportsToTheirLog() {
    const char* pchOptions = std::getenv("UBSAN_OPTIONS");
    const std::string sPath = FindOption(pchOptions ? pchOptions : "", "log_path");
    void* pLibrary = sPath.empty() ? nullptr : dlopen("libubsan.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (!pLibrary)
        return;
    using SetReportPath_t = void (*)(const char*);
    if (const auto pfnSet =
            reinterpret_cast<SetReportPath_t>(dlsym(pLibrary, "__sanitizer_set_report_path")))
        pfnSet(sPath.c_str());
    dlclose(pLibrary);
}

} // namespace
