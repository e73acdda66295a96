/*
 * Starts the legacy runtime, offers at most one headset to the server and takes both down again.
 * Init goes through host interfaces, logs, library, session, complaint check and headset in that
 * order, since each step relies on those before it. The runtime's log callback and
 * ErrorFromRuntimeLog meet in the last error line that CLegacyRuntimeLog holds, which is how a
 * line of text becomes an init error.
 */
#include "drivers/halden_legacy/serverdriverhalden.h"

#include "drivers/halden_legacy/legacyruntime.h"

#include "vrcommon/driverlog/driverlogrelay.h"

#include <string_view>

namespace {

/// The runtime's error lines that name a failure of its own, and the result that each gives.
struct RuntimeComplaint_t {
    std::string_view svPrefix;
    vr::EVRInitError eError;
};
constexpr RuntimeComplaint_t k_complaints[] = {
    {"{ERR-001}", vr::VRInitError_Driver_RuntimeOutOfDate},
    {"{ERR-079}", vr::VRInitError_Driver_HmdInUse},
};

} // namespace

vr::EVRInitError CServerDriver_Halden::Init(vr::IVRDriverContext* pContext) {
    if (!m_interfaces.Fetch(pContext))
        return vr::VRInitError_Init_InterfaceNotFound;
    InitDriverLog(m_interfaces.pLog);
    CLegacyRuntimeLog::SetTarget(m_interfaces.pLog);
    // Cleared before the runtime starts, so that ErrorFromRuntimeLog cannot pick up a line from an
    // earlier Init.
    CLegacyRuntimeLog::ClearLastErrorLine();

    // A runtime that does not load is no error for the server: Init succeeds and m_hmds stays
    // empty.
    if (OvrFailed(GetLegacyOvrRuntime().Load()))
        return vr::VRInitError_None;
    const OvrInitParams_t params{.unFlags = 0,
                                 .unRequestedMinorVersion = 0,
                                 .pfnLogCallback = &CLegacyRuntimeLog::OnRuntimeLog,
                                 .uUserData = 0,
                                 .unConnectionTimeoutMs = 0};
    // Only OvrError_LibLoad ends Init here. Any other failure goes on to the log check, and then
    // to the headset's own Init, which decides whether a device is added.
    if (LegacyOvrApi()->ovr_Initialize(&params) == OvrError_LibLoad)
        return vr::VRInitError_None;
    if (const vr::EVRInitError eError = ErrorFromRuntimeLog(); eError != vr::VRInitError_None) {
        Cleanup();
        return eError;
    }

    auto pHmd = std::make_unique<COculusHmdLatest>(m_interfaces.pHost, m_interfaces.pProperties);
    if (pHmd->Init()) {
        // Logged before the move, which leaves pHmd null.
        DriverLogf("Initialized Oculus device %s\n", pHmd->GetSerialNumber().c_str());
        m_hmds.push_back(std::move(pHmd));
    } else {
        DriverLog("Failed to initialized Oculus device\n");
    }
    // The server gets a raw pointer, while m_hmds keeps ownership until Cleanup.
    for (const std::unique_ptr<COculusHmdLatest>& pKept : m_hmds)
        m_interfaces.pHost->TrackedDeviceAdded(pKept->GetSerialNumber().c_str(),
                                               vr::TrackedDeviceClass_HMD, pKept.get());
    return vr::VRInitError_None;
}

vr::EVRInitError CServerDriver_Halden::ErrorFromRuntimeLog() {
    const std::string sLine = CLegacyRuntimeLog::GetLastErrorLine();
    for (const RuntimeComplaint_t& complaint : k_complaints) {
        // Only the start of the line counts: "{ERR-079} busy" gives VRInitError_Driver_HmdInUse,
        // but the same code further along the line gives no error.
        if (std::string_view(sLine).starts_with(complaint.svPrefix))
            return complaint.eError;
    }
    return vr::VRInitError_None;
}

// The headsets shut down before the runtime does, and the runtime before its log target is taken
// away.
void CServerDriver_Halden::Cleanup() {
    for (const std::unique_ptr<COculusHmdLatest>& pHmd : m_hmds)
        pHmd->Shutdown();
    m_hmds.clear();
    if (const LegacyOvrApi_t* pApi = LegacyOvrApi())
        pApi->ovr_Shutdown();
    CLegacyRuntimeLog::SetTarget(nullptr);
    CleanupDriverLog();
    m_interfaces = {};
}
