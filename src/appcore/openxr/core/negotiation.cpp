/*
 * Answers the loader's negotiation: it prepares the process, checks the loader's two structures,
 * and fills in the request with versions and the function that looks up the others. In a container
 * the environment variables are set first, the log opens second, and the lines about the variables
 * are written third. A log that fails to open ends the negotiation before the structures are
 * looked at.
 */
#include "appcore/openxr/core/negotiation.h"

#include "appcore/openxr/core/entrypoints.h"
#include "ownbindings/ownbindings.h"
#include "vrcore/environment.h"
#include "vrcore/pathregistry.h"
#include "vrcore/processlog.h"
#include "vrcore/systeminfo.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint32_t k_unInterfaceVersion = 1;
constexpr XrVersion k_ulRuntimeApiVersion = XR_MAKE_VERSION(1, 1, 53);
constexpr int64_t k_nLogSizeLimit = 128 * 1024;

/// A program in a container cannot read the path registry, so it is told the folders. Returns
/// the lines that say what was set: the log that they belong in opens from these very variables.
std::vector<std::string> PrepareContainerEnvironment() {
    const std::pair<const char*, std::string> variables[] = {
        {"VR_CONFIG_PATH", "/fake_app_container_config_path"},
        {"VR_OVERRIDE", GetRuntimeInstallPath()},
        {"VR_LOG_PATH", GetUserLogPath()},
    };
    std::vector<std::string> lines;
    for (const auto& [pchName, sValue] : variables) {
        // A variable that already has a value is kept, while an empty one counts as unset.
        if (!GetEnvironmentVariableAsString(pchName).empty())
            continue;
        lines.push_back(std::string("container: set ") + pchName + " to " + sValue + "\n");
        SetEnvironmentVariableAsString(pchName, sValue);
    }
    return lines;
}

// Null is tested first. The size must match exactly, so a larger structure is refused as well as a
// smaller one.
template <class Structure>
bool HasHead(const Structure* pStructure, XrLoaderInterfaceStructs eType, uint32_t unVersion) {
    return pStructure && pStructure->structType == eType &&
           pStructure->structVersion == unVersion && pStructure->structSize == sizeof(Structure);
}

} // namespace

bool StartOpenXRLog() {
    // Makes starts from several threads take turns at Init.
    static std::mutex s_mutex;
    const std::lock_guard lock(s_mutex);
    return GetProcessLog()->Init(true, "xrclient", nullptr, true, k_nLogSizeLimit) ==
           vr::VRInitError_None;
}

XrResult NegotiateWithLoader(const XrNegotiateLoaderInfo* pLoader,
                             XrNegotiateRuntimeRequest* pRequest) {
    const std::vector<std::string> containerLines =
        IsAppContainerProcess() ? PrepareContainerEnvironment() : std::vector<std::string>();
    if (!StartOpenXRLog()) {
        // Nothing of ours goes to the application's terminal; a later start that opens the log
        // writes this at its top.
        GetProcessLog()->LogEarly(LogLevel_Error, "Failed to initialize logging\n");
        return XR_ERROR_RUNTIME_FAILURE;
    }
    for (const std::string& sLine : containerLines)
        LogInfo("%s", sLine.c_str());
    if (const size_t unBound = LumetraGetOwnBindingsCount())
        LogInfo(
            "The program carries libraries of the runtime's: %zu of their names were bound back "
            "to the runtime's own\n",
            unBound);

    // The loader's range must include version 1: a minimum of 1 with a maximum of 3 passes, but 2
    // to 3 does not.
    if (!HasHead(pLoader, XR_LOADER_INTERFACE_STRUCT_LOADER_INFO, XR_LOADER_INFO_STRUCT_VERSION) ||
        !HasHead(pRequest, XR_LOADER_INTERFACE_STRUCT_RUNTIME_REQUEST,
                 XR_RUNTIME_INFO_STRUCT_VERSION) ||
        pLoader->minInterfaceVersion > k_unInterfaceVersion ||
        pLoader->maxInterfaceVersion < k_unInterfaceVersion) {
        return XR_ERROR_INITIALIZATION_FAILED;
    }
    // Reached only when every check has passed, so a refused request is left unwritten.
    pRequest->runtimeInterfaceVersion = k_unInterfaceVersion;
    pRequest->runtimeApiVersion = k_ulRuntimeApiVersion;
    pRequest->getInstanceProcAddr = qxr_xrGetInstanceProcAddr;
    return XR_SUCCESS;
}
