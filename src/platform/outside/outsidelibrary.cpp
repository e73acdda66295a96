#include "outside/outsidelibrary.h"

std::optional<os::CLibrary> LoadOutsideLibrary(const std::string& sFileName) {
    if (auto library = os::CLibrary::FindLoaded(sFileName))
        return library;
    const std::string sModule = os::GetThisModulePath();
    return os::CLibrary::Load(sModule.substr(0, sModule.rfind('/') + 1) + sFileName);
}

std::optional<os::CLibrary> LoadSystemLibrary(const std::string& sFileName) {
    if (auto library = os::CLibrary::FindLoaded(sFileName))
        return library;
    return os::CLibrary::Load(sFileName);
}
