#pragma once

#include "tethra/driver_tethra/session/itrlservermailboxhost.h"
#include "tethra/driver_tethra/session/itrlsessionmailbox.h"
#include "tethra/driver_tethra/session/trlservermailbox.h"

#include <optional>

class TRLServer;

/// The session server's mailbox as the session server drives it.
class TRLSessionMailbox final : public ITRLSessionMailbox, private ITRLServerMailboxHost {
public:
    /// The server's host gives the properties, paths and settings; without them the mailbox does
    /// nothing.
    explicit TRLSessionMailbox(TRLServer& server);

    void Register() override;
    void PumpMessages() override;
    void OnHostEvent(const vr::VREvent_t& event) override;
    void OnConnectionLost() override;
    void OnWatchStep() override;
    void SendDashboardTabs(bool bForce) override;
    void RequestDashboardTutorial() override;
    void HandleDebugRequest(const char* pchRequest, char* pchResponse, uint32_t unSize) override;

    /// The mailbox through which the session sends, also its statistics row.
    const CVRMailboxBase& GetMailbox() const;

private:
    vr::PathHandle_t TabsPathHandle() const;
    /// The debug window's verbose log, as "tethra_debug.json" in the log folder, for a system
    /// report.
    void WriteDebugReport();

    // ITRLServerMailboxHost.
    CVariableTransport& GetValues() override;
    vr::PropertyContainerHandle_t GetHeadsetContainer() const override;
    int32_t GetClientFeatureLevel() const override;
    void SetRemoteRunning(bool bRunning) override;
    int64_t TicksToSessionTime(uint64_t ulTicks) const override;
    std::string GetResourceFullPath(const std::string& sResource) const override;
    bool IsHeadsetAddedToHost() const override;
    bool StartLinkCapture(const std::string& sPath) override;
    bool StopLinkCapture() override;

    TRLServer& m_server;
    CVRMailbox m_unusedMailbox;
    std::optional<TRLServerMailbox> m_mailbox;
};
