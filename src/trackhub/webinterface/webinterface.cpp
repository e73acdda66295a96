#include "trackhub/webinterface/webinterface.h"

#include "generated_proto/vr_session_messages.pb.h"
#include "os/system.h"
#include "vrcommon/resources/localizationindex.h"
#include "vrcore/ipc/connectionthread.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <bit>

using namespace vr;

namespace {

/// Whoever registers these pages needs them running before it goes on.
constexpr std::string_view k_svAwaitedRoot = "dunmoor/webui";
constexpr char k_pchAwaitedMailbox[] = "dunmoor/mailbox";
constexpr std::chrono::seconds k_pageWait(8);

} // namespace

EVRInitError CWebInterface::Init(const std::vector<std::string>& driverNames) {
    if (!m_state.Init())
        return VRInitError_IPC_SharedStateInitFailed;
    if (!PublishSecret() || !m_mailbox.Init())
        return VRInitError_Init_WebServerFailed;

    m_localization.SetLanguage(GetQuarnUILanguage());
    m_localization.LoadStringTable("");
    for (const std::string& sDriver : driverNames)
        m_localization.LoadLocalizationIndex(sDriver);
    return VRInitError_None;
}

bool CWebInterface::PublishSecret() {
    std::array<uint8_t, sizeof(uint64_t)> random{};
    while (std::bit_cast<uint64_t>(random) == 0) {
        if (!os::FillRandom(random))
            return false;
    }
    m_state.Lock()->ulSecret = std::bit_cast<uint64_t>(random);
    return true;
}

void CWebInterface::RegisterHandlers(CConnectionThread& connection) {
    m_mailbox.RegisterHandlers(connection);
    connection.RegisterHandler<VRMsg_LogMessageToServer>([this](auto&, const auto& request) {
        m_logQueue.Add(request);
        return true;
    });
    connection.RegisterHandler<VRMsg_RegisterExternalWebRoot, CAppCoreContext>(
        [this](CAppCoreContext& sender, const auto& request, auto& response) {
            response.set_loaded(
                OnMsg_RegisterExternalWebRoot(sender.GetProcessId(), request.root_path()));
            return true;
        });
}

void CWebInterface::OnClientDisconnected(const ClientPtr& pClient) {
    const std::scoped_lock lock(m_mutex);
    std::erase_if(m_externalRoots,
                  [&](const auto& root) { return root.first == pClient->GetProcessId(); });
}

std::vector<std::string> CWebInterface::GetExternalRoots() const {
    const std::scoped_lock lock(m_mutex);
    std::vector<std::string> folders;
    for (const auto& root : m_externalRoots)
        folders.push_back(root.second);
    return folders;
}

bool CWebInterface::OnMsg_RegisterExternalWebRoot(uint32_t unProcessId,
                                                  const std::string& sFolder) {
    const std::string sRoot = FixPathSlashes(sFolder);
    {
        const std::scoped_lock lock(m_mutex);
        m_externalRoots.emplace(unProcessId, sRoot);
    }
    return !StringHasSuffix(sRoot, k_svAwaitedRoot) || WaitForPage(k_pchAwaitedMailbox);
}

bool CWebInterface::WaitForPage(const char* pchMailbox) {
    os::CEvent* pArrival = m_registry.CreateMessageEvent(pchMailbox);
    LogInfo("Waiting for %s to load...", pchMailbox);
    const bool bLoaded = pArrival->Wait(k_pageWait);
    if (bLoaded)
        LogInfo("Loaded %s", pchMailbox);
    else
        LogWithLevel(LogLevel_Error, "Timed out waiting for %s to load", pchMailbox);
    if (!m_registry.RemoveMessageEvent(pArrival))
        LogWithLevel(LogLevel_Error, "Failed to unregister message notification for %s",
                     pchMailbox);
    return bLoaded;
}
