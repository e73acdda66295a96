/*
 * Watches the connection about once a second and asks for a quit after it has been inactive long
 * enough. Update reports state changes first, then restarts the inactive time while connected, and
 * otherwise checks the timeout and the running scene application. The time of last activity
 * doubles as the arming flag: 0 means that no quit is due.
 */
#include "tethra/driver_tethra/session/trlconnectionquitrule.h"

#include "vrcore/log.h"

#include <array>
#include <string_view>

namespace {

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
    // A session that was never connected does not time out, nor does one whose quit was already
    // requested.
    if (!context.bStreamingLaunch || m_dLastActive == 0 || !context.readSceneApplicationKey)
        return;
    const double dInactive = dNow - m_dLastActive;
    if (context.nShutdownTimeout <= 0 || dInactive < context.nShutdownTimeout)
        return;
    // The inactive time keeps running while an application holds the quit back, so the quit
    // follows at the first check after it ends. With no key, nothing holds it back.
    if (const std::optional<std::string> sSceneApp = context.readSceneApplicationKey();
        sSceneApp && HoldsQuitBack(*sSceneApp)) {
        if (!m_bWaitingLogged)
            LogInfo("Connection inactive for %f > %d seconds. Waiting to quit for scene app %s.\n",
                    dInactive, context.nShutdownTimeout, sSceneApp->c_str());
        m_bWaitingLogged = true;
        return;
    }
    LogInfo("Connection inactive for %f > %d seconds. Sending quit event.\n", dInactive,
            context.nShutdownTimeout);
    if (actions.requestQuit)
        actions.requestQuit();
    // Disarms the rule until the next active connection, so one absence raises one quit request.
    m_dLastActive = 0;
    m_bWaitingLogged = false;
}

std::optional<std::string>
TRLConnectionQuitRule::ReadSceneApplicationKey(vr::IVRApplications& applications) {
    const uint32_t unPid = applications.GetCurrentSceneProcessId();
    if (unPid == 0)
        return std::nullopt;
    std::array<char, 128> key{};
    if (applications.GetApplicationKeyForProcess(unPid, key.data(), key.size()) !=
        vr::VRApplicationError_None)
        return std::nullopt;
    key.back() = 0;
    return std::string(key.data());
}

// Any key without a listed prefix holds the quit back, even an empty one.
bool TRLConnectionQuitRule::HoldsQuitBack(std::string_view svKey) {
    for (const char* pchPrefix : k_rgpchQuitAppPrefixes) {
        if (svKey.starts_with(pchPrefix))
            return false;
    }
    return true;
}
