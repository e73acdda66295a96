#include "tethra/driver_tethra/session/trlconnectionquitrule.h"

#include "vrcore/log.h"

#include <array>
#include <string_view>

namespace {

constexpr char k_pchSection[] = "driver_tethra";
constexpr double k_dCheckInterval = 1.0;

} // namespace

void TRLConnectionQuitRule::Update(double dNow, const Context_t& context,
                                   const Actions_t& actions) {
    if (m_dLastCheck != 0 && dNow - m_dLastCheck < k_dCheckInterval)
        return;
    m_dLastCheck = dNow;
    if (context.bConnectionActive != m_bLastState) {
        LogInfo("Connection %s at %f\n", context.bConnectionActive ? "active" : "inactive", dNow);
        m_bLastState = context.bConnectionActive;
        if (actions.onStateChange)
            actions.onStateChange(context.bConnectionActive);
    }
    if (context.bConnectionActive) {
        m_dLastActive = dNow;
        m_bWaitingLogged = false;
        return;
    }
    if (!context.bStreamingLaunch || m_dLastActive == 0 || !context.pApplications ||
        !context.pSettings)
        return;
    const int32_t nTimeout = context.pSettings->GetInt32(k_pchSection, "wirelessShutdownTimeout");
    const double dInactive = dNow - m_dLastActive;
    if (nTimeout <= 0 || dInactive < nTimeout)
        return;
    if (const std::optional<std::string> sSceneApp =
            BlockingSceneApplication(*context.pApplications)) {
        if (!m_bWaitingLogged)
            LogInfo("Connection inactive for %f > %d seconds. Waiting to quit for scene app %s.\n",
                    dInactive, nTimeout, sSceneApp->c_str());
        m_bWaitingLogged = true;
        return;
    }
    LogInfo("Connection inactive for %f > %d seconds. Sending quit event.\n", dInactive, nTimeout);
    if (actions.requestQuit)
        actions.requestQuit();
    m_dLastActive = 0;
    m_bWaitingLogged = false;
}

std::optional<std::string>
TRLConnectionQuitRule::BlockingSceneApplication(vr::IVRApplications& applications) const {
    const uint32_t unPid = applications.GetCurrentSceneProcessId();
    if (unPid == 0)
        return std::nullopt;
    std::array<char, 128> key{};
    if (applications.GetApplicationKeyForProcess(unPid, key.data(), key.size()) !=
        vr::VRApplicationError_None)
        return std::nullopt;
    key.back() = 0;
    const std::string_view svKey = key.data();
    for (const char* pchPrefix : k_rgpchQuitAppPrefixes) {
        if (svKey.starts_with(pchPrefix))
            return std::nullopt;
    }
    return std::string(svKey);
}
