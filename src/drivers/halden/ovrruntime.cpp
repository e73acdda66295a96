#include "drivers/halden/ovrruntime.h"

#include "drivers/halden/runtimesearch.h"

#include "vrcore/paths.h"

#include "os/names.h"

namespace {

using DetectEntry_t = OvrDetectResult_t(int32_t nTimeoutMs);

std::optional<os::CLibrary> FindDetectionCopy() {
    if (auto library = FindOvrRuntime(k_pchLibOvrRuntimeName))
        return library;
    const std::string sFileName = GetOvrRuntimeFileName();
    if (const auto sFolder = FindTrustedInstallFolder(sFileName))
        return os::CLibrary::Load(JoinPath(*sFolder, sFileName, '/'));
    return std::nullopt;
}

} // namespace

std::string GetOvrRuntimeFileName() {
    return os::MapPlatformName(k_pchLibOvrRuntimeName);
}

COvrBinding<LibOvrApi_t>& GetOvrRuntime() {
    static COvrBinding<LibOvrApi_t> s_binding;
    return s_binding;
}

OvrDetectResult_t DetectOvrService() {
    if (const LibOvrApi_t* pApi = OvrApi())
        return pApi->ovr_Detect(0);
    // Only for the question: a copy that stayed loaded would answer the binding's search by name,
    // and the runtime would start from a folder that nobody put on the loader's path.
    const std::optional<os::CLibrary> library = FindDetectionCopy();
    DetectEntry_t* pfnDetect = nullptr;
    if (!library || !library->Bind("ovr_Detect", pfnDetect))
        return {};
    return pfnDetect(0);
}
