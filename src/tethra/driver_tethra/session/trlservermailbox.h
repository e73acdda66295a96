#pragma once

#include "tethra/driver_tethra/link/trldevicepathlookup.h"
#include "tethra/driver_tethra/session/itrlservermailboxhost.h"
#include "tethra/driver_tethra/session/trldashboardevent.h"
#include "tethra/driver_tethra/session/trlshaderoverrides.h"

#include "tandril/paths.h"
#include "tandril/settings.h"
#include "vrcommon/mailbox/vrmailbox.h"

#include <atomic>
#include <json/value.h>
#include <string>

/// The interfaces of the host that the session server's mailbox uses.
struct TRLServerMailboxInterfaces_t {
    vr::IVRProperties& properties;
    vr::IVRPaths& paths;
    vr::IVRSettings& settings;
};

/// The session server's mailbox "trl/driver" and its link between the headset's menus and the
/// PC's dashboard: dashboard requests from the headset become messages for the system layer, and
/// the PC's dashboard state, tabs, recentering, room setup and clicks go to the headset.
///
/// Mailbox handlers and host events run on the server's frame thread; the value listeners where
/// the value transport delivers; the shader check on the session's events thread.
class TRLServerMailbox {
public:
    TRLServerMailbox(ITRLServerMailboxHost& host, const TRLServerMailboxInterfaces_t& interfaces);
    ~TRLServerMailbox();

    /// The registrations that come before the session root starts: the mailbox and its handlers,
    /// the value listeners, the shader table and the hand-tracking value.
    void Init();

    /// Handles the waiting mailbox messages.
    void PumpMessages() { m_mailbox.PumpMessages(); }
    CVRMailbox& GetMailbox() { return m_mailbox; }
    const CVRMailbox& GetMailbox() const { return m_mailbox; }

    /// The unified dashboard's tab list, a path value of the global root.
    static constexpr char k_pchTabsPath[] = "/vrgamepadui/lumetra/dashboard_tabs";

    /// The PC's dashboard became active (host event 502).
    void OnDashboardActivated();
    /// The headset went away: optionally the PC's dashboard opens in its place.
    void OnConnectionLost();
    /// The tab list of the unified dashboard, to the headset.
    void SendDashboardTabs(bool bForce);
    /// Once per session, unless it was dismissed once on this installation.
    void RequestDashboardTutorial();
    /// Work item of the events thread.
    void CheckShaderOverrides();
    /// "trlserver:{...}" requests; the reply is written compactly into the buffer.
    bool HandleDebugRequest(const char* pchRequest, char* pchResponse, uint32_t unResponseSize);

    bool IsHandTrackingEnabled() const { return m_bHandTrackingEnabled; }

    /// A link action message for the system layer.
    static Json::Value BuildLinkAction(const char* pchAction,
                                       const TRLDashboardEventRecord_t* pEvent);

private:
    void OnDashboardAction(bool bReceived);
    void OnDriverSystemFlags(bool bReceived);
    void OnRemoteDashboardOpen(const Json::Value& message);
    void OnUserInteractionClick(const Json::Value& message);
    void OnTutorialDismissed();
    void SetHeadsetFlag(vr::ETrackedDeviceProperty eProperty, bool bValue);
    void SetHeadsetFlags(bool bPause, bool bDrawingControllers, bool bReducedRendering);
    bool GetDashboardSetting(const char* pchKey) const;
    bool GetDriverSetting(const char* pchKey, bool bDefault) const;

    ITRLServerMailboxHost& m_host;
    TRLServerMailboxInterfaces_t m_interfaces;
    CVRMailbox m_mailbox;
    TRLDevicePathLookup m_devicePaths;
    TRLShaderOverrides m_shaderOverrides;
    bool m_bWatchForShaderChanges = false;
    std::atomic<bool> m_bHandTrackingEnabled = false;
    std::atomic<bool> m_bTutorialRequested = false;
};
