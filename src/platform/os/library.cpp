/*
 * Opens shared libraries, looks up their symbols and finds the path of the module this code is
 * linked into.
 */
#include "os/library.h"

#include "os/process.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>

namespace os {

std::optional<CLibrary> CLibrary::Load(const std::string& sPath, std::string* psError) {
    // The loader would take an empty path for the program itself.
    void* pHandle = sPath.empty() ? nullptr : dlopen(sPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (pHandle)
        return CLibrary(pHandle);
    if (psError) {
        const char* pchError = sPath.empty() ? nullptr : dlerror();
        *psError = pchError ? pchError : CError(ENOENT).Text();
    }
    return std::nullopt;
}

std::optional<CLibrary> CLibrary::FindLoaded(const std::string& sName) {
    // RTLD_NOLOAD loads nothing, but a hit still adds a reference, which the returned object gives
    // back through dlclose.
    if (void* pHandle = dlopen(sName.c_str(), RTLD_NOW | RTLD_NOLOAD))
        return CLibrary(pHandle);
    return std::nullopt;
}

void* CLibrary::GetSymbol(const char* pchName) const {
    return dlsym(m_pHandle.get(), pchName);
}

void CLibrary::Unloader_t::operator()(void* pHandle) const {
    dlclose(pHandle);
}

std::string GetThisModulePath() {
    Dl_info info;
    link_map* pModule = nullptr;
    // Asks the loader which module holds this function's own address. The main program has an
    // empty name there, so the executable's path is returned for it.
    dladdr1(reinterpret_cast<void*>(&GetThisModulePath), &info, reinterpret_cast<void**>(&pModule),
            RTLD_DL_LINKMAP);
    if (!pModule || !*pModule->l_name)
        return GetExecutablePath();
    char path[PATH_MAX];
    return realpath(pModule->l_name, path) ? path : pModule->l_name;
}

} // namespace os
