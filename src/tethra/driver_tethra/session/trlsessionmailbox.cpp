/*
 * Connects a session server to its mailbox logic, passing calls inward and answering the mailbox's
 * questions about the host from the server. The inner mailbox exists only if properties, paths and
 * settings were all present at construction; otherwise the forwarded calls quietly do nothing.
 * Register has to come before PumpMessages for messages to find their handlers. Host events are
 * sorted here, and the debug report is written here too, without the mailbox.
 */
#include "tethra/driver_tethra/session/trlsessionmailbox.h"

#include "tethra/driver_tethra/session/trldebugpanel.h"
#include "tethra/driver_tethra/session/trldriverfiles.h"
#include "tethra/driver_tethra/session/trldriverlog.h"
#include "tethra/driver_tethra/session/trlserver.h"

#include "tandril/containerhandles.h"
#include "tandril/eventtypes.h"
#include "tandril/propertyaccessor.h"
#include "vrcore/files.h"
#include "vrcore/pathregistry.h"

#include <vector>

namespace {} // namespace

TRLSessionMailbox::TRLSessionMailbox(TRLServer& server) : m_server(server) {
    const DriverHostInterfaces_t& interfaces = server.Host().Interfaces();
    if (interfaces.pProperties && interfaces.pPaths && interfaces.pSettings) {
        // The inner mailbox keeps a reference to this object as its host, so this object must stay
        // where it was built.
        m_mailbox.emplace(static_cast<ITRLServerMailboxHost&>(*this),
                          TRLServerMailboxInterfaces_t{*interfaces.pProperties, *interfaces.pPaths,
                                                       *interfaces.pSettings});
    }
}

void TRLSessionMailbox::Register() {
    if (m_mailbox)
        m_mailbox->Init();
}

void TRLSessionMailbox::PumpMessages() {
    if (m_mailbox)
        m_mailbox->PumpMessages();
}

// Needs the paths interface. OnHostEvent calls it after its test of m_mailbox, which is built only
// when that interface is there.
vr::PathHandle_t TRLSessionMailbox::TabsPathHandle() const {
    vr::IVRPaths* pPaths = m_server.Host().Interfaces().pPaths;
    return vr::CPathAccessor(pPaths).ToHandle(TRLServerMailbox::k_pchTabsPath);
}

void TRLSessionMailbox::OnHostEvent(const vr::VREvent_t& event) {
    // Handled before the mailbox test, because the report needs just the debug panel and a log
    // folder.
    if (event.eType == vr::VREvent_SystemReport_Started) {
        WriteDebugReport();
        return;
    }
    if (!m_mailbox)
        return;
    if (event.eType == vr::VREvent_DashboardActivated) {
        m_mailbox->OnDashboardActivated();
    } else if (event.eType == vr::VREvent_PathValueWritten &&
               event.data.path.ulContainer == vr::k_ulRootPathContainer &&
               event.data.path.ulPath == TabsPathHandle()) {
        m_mailbox->SendDashboardTabs(false);
    }
}

void TRLSessionMailbox::WriteDebugReport() {
    TRLDebugPanel* const pPanel = m_server.DebugPanel();
    const std::string sFolder = PathRegistry_GetLogPath();
    // With no panel or no log folder there is nothing to write or nowhere to put it, and the
    // report is skipped without a message.
    if (!pPanel || sFolder.empty())
        return;
    std::string sText;
    pPanel->WriteVerboseLog(sText);
    if (!WriteStringToFile(sFolder + "/tethra_debug.json", sText))
        TRLLogMessage(false, "Could not write %s/tethra_debug.json\n", sFolder.c_str());
}

void TRLSessionMailbox::OnConnectionLost() {
    if (m_mailbox)
        m_mailbox->OnConnectionLost();
}

void TRLSessionMailbox::OnWatchStep() {
    if (m_mailbox)
        m_mailbox->CheckShaderOverrides();
}

void TRLSessionMailbox::SendDashboardTabs(bool bForce) {
    if (m_mailbox)
        m_mailbox->SendDashboardTabs(bForce);
}

void TRLSessionMailbox::RequestDashboardTutorial() {
    if (m_mailbox)
        m_mailbox->RequestDashboardTutorial();
}

void TRLSessionMailbox::HandleDebugRequest(const char* pchRequest, char* pchResponse,
                                           uint32_t unSize) {
    if (m_mailbox)
        m_mailbox->HandleDebugRequest(pchRequest, pchResponse, unSize);
}

const CVRMailboxBase& TRLSessionMailbox::GetMailbox() const {
    // Callers get a valid reference in either case. The spare mailbox is not registered anywhere
    // in this class's code here, so a caller can tell by asking IsRegistered.
    return m_mailbox ? m_mailbox->GetMailbox() : m_unusedMailbox;
}

CVariableTransport& TRLSessionMailbox::GetValues() {
    return m_server.Values();
}

vr::PropertyContainerHandle_t TRLSessionMailbox::GetHeadsetContainer() const {
    vr::IVRProperties* pProperties = m_server.Host().Interfaces().pProperties;
    // Before activation the invalid handle is returned, and the mailbox's SetHeadsetFlag then
    // skips its write.
    return pProperties && IsHeadsetAddedToHost() ? pProperties->DeviceIndexToPropertyContainer(0)
                                                 : vr::k_ulInvalidPropertyContainer;
}

int32_t TRLSessionMailbox::GetClientFeatureLevel() const {
    return static_cast<int32_t>(m_server.GetClientFeatureLevel());
}

void TRLSessionMailbox::SetRemoteRunning(bool bRunning) {
    m_server.SetRemoteRunning(bRunning);
}

int64_t TRLSessionMailbox::TicksToSessionTime(uint64_t ulTicks) const {
    return m_server.TicksToSessionTime(ulTicks);
}

std::string TRLSessionMailbox::GetResourceFullPath(const std::string& sResource) const {
    return TRLGetResourceFullPath(m_server.Host().Interfaces().pResources, sResource);
}

bool TRLSessionMailbox::IsHeadsetAddedToHost() const {
    ITRLHeadsetDevice* pHeadset = m_server.Host().GetHeadset();
    // A headset that exists but is not yet activated counts as not added, so property writes and
    // shader checks wait for activation.
    return pHeadset && pHeadset->IsActivated();
}

bool TRLSessionMailbox::StartLinkCapture(const std::string&) {
    // The UDP links keep no capture: the request succeeds once a link is current.
    return m_server.GetCurrentLink() != nullptr;
}

bool TRLSessionMailbox::StopLinkCapture() {
    return m_server.GetCurrentLink() != nullptr;
}
