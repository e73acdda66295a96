/*
 * Sets up the web interface and links it with the server's other parts. Init publishes a random
 * secret in the shared state, loads the localized texts and starts a CWebThread with the folders
 * it may serve from. Handlers on the connections' threads queue log lines for that thread and
 * record external web roots, which it gets through a callback. The roots are guarded by m_mutex;
 * m_pServing tells the handlers whether there is a web thread to wake.
 */
#include "trackhub/webinterface/webinterface.h"

#include "generated_proto/vr_session_messages.pb.h"
#include "os/system.h"
#include "vrcommon/resources/localizationindex.h"
#include "vrcommon/resources/vrresources.h"
#include "vrcommon/settings/settingsmanager.h"
#include "vrcore/ipc/connectionthread.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <bit>

using namespace vr;

namespace {

/// Whoever registers these pages needs them running before it goes on.
constexpr std::string_view k_svAwaitedRoot = "dunmoor/webui";
// Keep this in lower case: CMailboxForwarder lowers a name before it asks for the event, while
// WaitForPage passes this one on as it is.
constexpr char k_pchAwaitedMailbox[] = "dunmoor/mailbox";
constexpr std::chrono::seconds k_pageWait(8);

constexpr const char* k_pchOverlayList = "webhelperoverlays.json";
/// Only tests set it: the suite runs many systems at once, and each needs a port of its own.
constexpr const char* k_pchPortSection = "lumetra";
constexpr const char* k_pchPortKey = "webInterfacePort";

/// The pages of a web helper's overlay list that it shows in the headset: every entry whose type
/// is not "window". A list that is missing has none.
void AddHeadsetPageUrls(const std::string& sListPath, std::vector<std::string>& urls) {
    // An entry {"type": "overlay", "url": "/x.html"} adds "/x.html". One without a type counts as
    // a window and is left out, and so is one whose url does not start with a slash.
    Json::Value list;
    if (Json_ReadFile(sListPath, list, nullptr) != JsonResult_Ok)
        return;
    for (const std::string& sName : JsonAsObject(list).getMemberNames()) {
        const Json::Value& entry = JsonMember(list, sName);
        const std::string sUrl = JsonGetString(entry, "url");
        if (JsonGetString(entry, "type", "window") != "window" && sUrl.starts_with('/'))
            urls.push_back(sUrl);
    }
}

} // namespace

EVRInitError CWebInterface::Init(std::span<const SettingsDriver_t> drivers) {
    // The shared state must exist before PublishSecret writes to it, and the texts are loaded
    // before the web thread is started with a reference to them.
    if (!m_state.Init())
        return VRInitError_IPC_SharedStateInitFailed;
    if (!PublishSecret() || !m_mailbox.Init())
        return VRInitError_Init_WebServerFailed;

    m_localization.SetLanguage(GetQuarnUILanguage());
    m_localization.LoadStringTable("");
    for (const SettingsDriver_t& driver : drivers)
        m_localization.LoadLocalizationIndex(driver.sName);
    // A web thread that fails to start is no error here: Init still succeeds, and the system runs
    // without its web pages.
    StartServing(drivers);
    return VRInitError_None;
}

void CWebInterface::StartServing(std::span<const SettingsDriver_t> drivers) {
    WebFolders_t folders{.sPages = JoinPath(GetRuntimeResourcesPath(), "web", '/'),
                         .sResources = GetRuntimeResourcesPath(),
                         .getExternalRoots = [this] { return GetExternalRoots(); }};
    std::vector<std::string> overlayLists{
        JoinPath(GetRuntimeResourcesPath(), k_pchOverlayList, '/')};
    // Each driver adds a resource folder under its name and may bring an overlay list of its own,
    // beside the runtime's.
    for (const SettingsDriver_t& driver : drivers) {
        const std::string sResources = JoinPath(driver.sInstallPath, "resources", '/');
        folders.driverResources[driver.sName] = sResources;
        overlayLists.push_back(JoinPath(sResources, k_pchOverlayList, '/'));
    }
    for (const std::string& sList : overlayLists)
        AddHeadsetPageUrls(sList, folders.headsetPageUrls);

    // A port from 1 to 65535 is taken as it is; 0, a negative number or 70000 gives the default
    // port.
    const int32_t nPort = m_services.settings.GetInt32(k_pchPortSection, k_pchPortKey);
    const uint16_t unPort = nPort > 0 && nPort <= UINT16_MAX ? static_cast<uint16_t>(nPort)
                                                             : CWebThread::k_unDefaultPort;
    m_pThread =
        std::make_unique<CWebThread>(m_services, m_localization, m_logQueue, std::move(folders));
    if (!m_pThread->Start(unPort, m_ulSecret))
        m_pThread.reset();
    // Set only after Start has succeeded or the failed thread is gone, so the handlers see either
    // null or a thread that was started.
    m_pServing = m_pThread.get();
}

void CWebInterface::StopServing() {
    m_pServing = nullptr;
    m_pThread.reset();
}

// Serving ends before the mailbox is shut down.
void CWebInterface::Shutdown() {
    StopServing();
    m_mailbox.Shutdown();
}

bool CWebInterface::PublishSecret() {
    std::array<uint8_t, sizeof(uint64_t)> random{};
    // The array starts as zero, so at least one draw is made, and a draw of zero is repeated: the
    // published secret is never 0. If no random bytes can be had, Init fails rather than go on
    // without a secret.
    while (std::bit_cast<uint64_t>(random) == 0) {
        if (!os::FillRandom(random))
            return false;
    }
    m_ulSecret = std::bit_cast<uint64_t>(random);
    m_state.Lock()->ulSecret = m_ulSecret;
    return true;
}

void CWebInterface::RegisterHandlers(CConnectionThread& connection) {
    m_mailbox.RegisterHandlers(connection);
    // With no web thread the line is dropped, and the message still counts as handled.
    connection.RegisterHandler<VRMsg_LogMessageToServer>([this](auto&, const auto& request) {
        // Read on the connection's thread while the main thread may stop the server; a line
        // that comes as it stops waits in the queue with nobody to read it, which is harmless.
        if (CWebThread* pThread = m_pServing.load()) {
            m_logQueue.Add(request);
            pThread->Wake();
        }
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
    // Removes what OnMsg_RegisterExternalWebRoot recorded under this process id, so a folder is
    // offered only while the process that registered it is connected.
    std::erase_if(m_externalRoots,
                  [&](const auto& root) { return root.first == pClient->GetProcessId(); });
}

// Returns a copy, so that the caller can go through the folders without holding the lock.
std::vector<std::string> CWebInterface::GetExternalRoots() const {
    const std::scoped_lock lock(m_mutex);
    std::vector<std::string> folders;
    for (const auto& root : m_externalRoots)
        folders.push_back(root.second);
    return folders;
}

// A root that ends in "dunmoor/webui" holds up its sender until the page reports or 8 seconds have
// passed; other roots are answered with true at once.
bool CWebInterface::OnMsg_RegisterExternalWebRoot(uint32_t unProcessId,
                                                  const std::string& sFolder) {
    const std::string sRoot = FixPathSlashes(sFolder);
    {
        // The lock is released before the wait. Otherwise GetExternalRoots would block for up to 8
        // seconds, although the awaited page may need the new root in order to load.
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
    // The event belongs to the registry and is given back after success and timeout alike. A
    // failure to do so is logged but does not change the result.
    if (!m_registry.RemoveMessageEvent(pArrival))
        LogWithLevel(LogLevel_Error, "Failed to unregister message notification for %s",
                     pchMailbox);
    return bLoaded;
}
