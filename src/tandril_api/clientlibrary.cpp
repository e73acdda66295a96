#include "tandril_api/clientlibrary.h"

#include "vrcore/files.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"

using namespace vr;

namespace {

constexpr char k_pchLibraryName[] = "appcore_x64.so";

EVRInitError FindLibrary(std::string& sPath) {
    const std::string sFolder = PathRegistry_GetBinPath();
    if (sFolder.empty())
        return VRInitError_Init_PathRegistryNotFound;
    if (!IsDirectory(sFolder))
        return VRInitError_Init_InstallationNotFound;
    sPath = JoinPath(sFolder, k_pchLibraryName);
    return FileExists(sPath) ? VRInitError_None : VRInitError_Init_AppCoreDLLNotFound;
}

} // namespace

bool CClientLibrary::IsInstalled() {
    std::string sPath;
    return FindLibrary(sPath) == VRInitError_None;
}

std::shared_ptr<CClientLibrary> CClientLibrary::Load(EVRInitError& eError) {
    const auto Fail = [&](EVRInitError eReason) {
        eError = eReason;
        return nullptr;
    };

    std::string sPath;
    if (const EVRInitError eReason = FindLibrary(sPath))
        return Fail(eReason);
    std::optional<os::CLibrary> library = os::CLibrary::Load(sPath);
    if (!library)
        return Fail(VRInitError_Init_InstallationCorrupt);

    void* (*pfnFactory)(const char* pchVersion, int* pnError) = nullptr;
    if (!library->Bind("AppCoreCoreFactory", pfnFactory))
        return Fail(VRInitError_Init_FactoryNotFound);
    int nError = 0;
    auto* pCore = static_cast<IAppCoreCore*>(pfnFactory(IAppCoreCore_Version, &nError));
    if (!pCore)
        return Fail(VRInitError_Init_InterfaceNotFound);

    eError = VRInitError_None;
    return std::make_shared<CClientLibrary>(*std::move(library), *pCore);
}
