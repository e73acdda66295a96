/*
 * Keeps the overlay entries and the views opened from them, and drives both until the runtime
 * quits. Entries come from the lists read in Init or from the mailbox; AddOverlay filters them and
 * starts some at once, and ShowBrowser starts the others on request. A repeating frame drops
 * closed views, then takes runtime events, then mailbox messages. Closing happens in steps:
 * StartShutdown begins it, the view reports back through OnBrowserClosed, and its map entry stays
 * until a later frame or the destructor removes it. Quitting waits until no view is left unclosed.
 */
#include "webshell/browser/webshellapp.h"

#include "webshell/browser/clienthandler.h"
#include "webshell/browser/overlayentry.h"
#include "webshell/browser/viewaddress.h"
#include "webshell/browser/windowlayout.h"

#include "os/folders.h"
#include "tandril/controlpanel.h"
#include "tandril/drivermanager.h"
#include "tandril/overlay.h"
#include "tandril/settings.h"
#include "tandril/system.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"
#include "vrcore/tracing.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <utility>

using namespace vr;

namespace {

constexpr uint32_t k_unFirstFrameDelayMs = 16;
constexpr uint32_t k_unFramePeriodMs = 100;
constexpr const char* k_pchListFileName = "webhelperoverlays.json";

/// The desktop views that the runtime's "show UI" event opens, by the event's page number.
constexpr std::array<std::pair<uint32_t, const char*>, 5> k_showUIViews{{
    {1, "managetrackers_desktop"},
    {3, "pairing"},
    {4, "settings_desktop"},
    {5, "debugcommands_desktop"},
    {6, "controllerbinding_desktop"},
}};

// The caller owns the returned context. All of its settings are made here, before any view exists,
// because the sandbox choice and the extension data have to be in place when the first web process
// starts.
WebKitWebContext* MakeWebContext() {
    const std::string sCache = JoinPath3(os::GetCacheFolder(), "Lumetra", "htmlcache");
    const std::string sData = JoinPath3(os::GetDataFolder(), "Lumetra", "htmlcache");
    LogInfo("Using htmlcache path %s\n", sCache.c_str());
    WebKitWebsiteDataManager* pData = webkit_website_data_manager_new(
        "base-cache-directory", sCache.c_str(), "base-data-directory", sData.c_str(), nullptr);
    WebKitWebContext* pContext = webkit_web_context_new_with_website_data_manager(pData);
    // The context holds its own reference to the data manager, so the one from its creation is
    // given up here.
    g_object_unref(pData);
    // The web process is ours, and shows only the web interface's pages.
    webkit_web_context_set_sandbox_enabled(pContext, FALSE);
    webkit_web_context_set_web_extensions_directory(
        pContext, JoinPath(PathRegistry_GetBinPath(), "webextensions").c_str());
    // "q" is an unsigned 16-bit value, the port's own type. The context takes over the floating
    // variant, so nothing here frees it. The port is the one read at this moment; a later change
    // of the setting does not reach this data.
    webkit_web_context_set_web_extensions_initialization_user_data(
        pContext, g_variant_new("(q)", GetWebInterfacePort()));
    webkit_web_context_set_spell_checking_enabled(pContext, FALSE);
    webkit_web_context_set_cache_model(pContext, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    // A view learns its page's icon, a dashboard's thumbnail, only with the icon database on.
    webkit_web_context_set_favicon_database_directory(pContext,
                                                      JoinPath(sData, "favicons").c_str());
    return pContext;
}

/// Where the drivers and the runtime keep their overlay lists, and whether each must be there.
std::map<std::string, bool> CollectOverlayLists(const std::string& sRuntimeFolder) {
    // Keyed by path, so that a list which two drivers resolve to is read once.
    std::map<std::string, bool> lists;
    if (IVRDriverManager* pDrivers = vr_internal::VRDriverManager()) {
        for (uint32_t unDriver = 0; unDriver < pDrivers->GetDriverCount(); ++unDriver) {
            std::array<char, 512> rchName{};
            // A result above 512 means that the name did not fit the buffer; such a driver is
            // passed over, since a cut name would lead to the wrong folder.
            if (pDrivers->GetDriverName(unDriver, rchName.data(), rchName.size()) > rchName.size())
                continue;
            const std::string sPath =
                GetResourceFullPath("{" + std::string(rchName.data()) + "}/" + k_pchListFileName);
            if (!sPath.empty())
                lists.emplace(sPath, false);
        }
    }
    // Assigned and not emplaced, so that the runtime's list is required even if a driver already
    // led to the same path.
    lists[JoinPath3(sRuntimeFolder, "resources", k_pchListFileName)] = true;
    return lists;
}

} // namespace

CWebShellApp::CWebShellApp() : m_pContext(MakeWebContext()) {}

CWebShellApp::~CWebShellApp() {
    // The views were made with the context, so they are let go before this reference to it is.
    m_openViews.clear();
    g_object_unref(m_pContext);
}

bool CWebShellApp::Init(const std::string& sRuntimeFolder) {
    IVRSystem* pSystem = vr_internal::VRSystem();
    // Without a system interface this counts as no headset too. The flag only decides whether a
    // later activation of the headset calls OnHeadsetArrived.
    m_bNoHeadset = !pSystem || pSystem->GetTrackedDeviceClass(k_unTrackedDeviceIndex_Hmd) !=
                                   TrackedDeviceClass_HMD;
    if (!m_sharedState.Init()) {
        LogInfo("Unable to initialize WebShell server shared state\n");
        return false;
    }
    // The result is not used: without a mailbox the overlay lists are still read and their views
    // started. Only the shared state and the lists can make Init fail.
    OpenMailbox();
    return ReadOverlayLists(sRuntimeFolder);
}

bool CWebShellApp::OpenMailbox() {
    if (m_mailbox.Register(k_pchWebHelperMailbox) != VRMailboxError_None) {
        LogWithLevel(LogLevel_Error, "Failed to init mailbox\n");
        return false;
    }
    m_mailbox.RegisterHandler("create_overlays", [this](const Json::Value& message) {
        if (JsonHasMember(message, "overlays"))
            AddOverlays(JsonGetObject(message, "overlays"));
    });
    m_mailbox.RegisterHandler("destroy_overlays", [this](const Json::Value& message) {
        // The temporary shared_ptr keeps the view alive until StartShutdown returns, whatever its
        // callbacks do to the map. The entry stays in m_overlayEntries, so the same name can be
        // started again later.
        for (const std::string& sName : JsonAsStrings(JsonGetArray(message, "overlays"))) {
            if (const auto it = m_openViews.find(sName); it != m_openViews.end())
                std::shared_ptr(it->second)->StartShutdown();
        }
    });
    m_mailbox.RegisterHandler("mailbox_unhandled_message", [this](const Json::Value& message) {
        OnMailboxUnhandledMessage(message);
    });
    m_mailbox.RegisterHandler("show_window", [this](const Json::Value& message) {
        ShowBrowser(JsonGetString(message, "overlay_name"), true);
    });
    // The request carries this mailbox's name as the return address, so it is sent only once that
    // name is registered.
    Json::Value request;
    request["type"] = "request_mailbox_unavailable_notification";
    request["returnAddress"] = k_pchWebHelperMailbox;
    m_mailbox.SendJsonMessage("web_server_mailbox", request);
    return true;
}

bool CWebShellApp::ReadOverlayLists(const std::string& sRuntimeFolder) {
    uint32_t unConfigurations = 0;
    for (const auto& [sPath, bRequired] : CollectOverlayLists(sRuntimeFolder)) {
        Json::Value list;
        // A driver's list that cannot be read is skipped, while the runtime's own ends Init. A
        // list that is read but holds no JSON object ends Init whichever it is.
        if (const EJsonResult eResult = Json_ReadFile(sPath, list); eResult != JsonResult_Ok) {
            if (!bRequired)
                continue;
            LogInfo("Failed to read overlay settings file (%s)(%d), exiting ...\n", sPath.c_str(),
                    static_cast<int>(eResult));
            return false;
        }
        if (!list.isObject()) {
            LogInfo("Invalid overlay settings file format (%s), exiting ...\n", sPath.c_str());
            return false;
        }
        AddOverlays(list);
        ++unConfigurations;
    }
    LogInfo("Added %d overlays from %d configurations. %d have been opened.\n",
            static_cast<int>(m_overlayEntries.size()), static_cast<int>(unConfigurations),
            static_cast<int>(m_openViews.size()));
    return true;
}

void CWebShellApp::AddOverlays(const Json::Value& overlays) {
    if (!overlays.isObject())
        return;
    for (const std::string& sName : overlays.getMemberNames())
        AddOverlay(sName, overlays[sName], true);
}

// The checks run from permanent to temporary reasons: a missing name, an omitted desktop entry or
// a disabled setting drops the entry, while a missing headset may only postpone it. An entry that
// is turned away is not put into m_overlayEntries by this call.
void CWebShellApp::AddOverlay(const std::string& sName, const Json::Value& entry,
                              bool bDeferralAllowed) {
    if (sName.empty()) {
        LogInfo("Skipped overlay because no name was provided:\n%s\n",
                Json_ToStyledString(entry).c_str());
        return;
    }
    IVRSettings* pSettings = vr_internal::VRSettings();
    if (pSettings && pSettings->GetBool("lumetra", "omitDesktopWebhelpers") &&
        IsDesktopEntry(entry)) {
        LogInfo("Skipped desktop overlay (%s) because omitDesktopWebhelpers is enabled\n",
                sName.c_str());
        return;
    }
    std::string sSetting;
    if (!CheckEntrySetting(entry, "setting", true, &sSetting)) {
        LogInfo("Skipped overlay (%s) because setting \"%s\" is False\n", sName.c_str(),
                sSetting.c_str());
        return;
    }
    // An entry that is valid without a headset skips IsHeadsetPresent altogether, and with it the
    // request for the overlay interface.
    if (!JsonGetBool(entry, "valid_without_hmd") && !IsHeadsetPresent()) {
        LogInfo("Skipped overlay (%s) because no HMD is present. Set valid_without_hmd to true to "
                "create it anyway.\n",
                sName.c_str());
        // OnHeadsetArrived tries the entry again with deferral off, so it is postponed at most
        // once. Until then it is not listed, and ShowBrowser treats a name known only from here as
        // unknown.
        if (bDeferralAllowed)
            m_deferredEntries.emplace(sName, entry);
        return;
    }
    // A second view of an open name would be nobody's: it could never be closed or found.
    if (m_openViews.contains(sName)) {
        LogInfo("Skipped overlay (%s) because a browser of that name is open\n", sName.c_str());
        return;
    }
    LogInfo("Added overlay (%s)\n", sName.c_str());
    // Listed even if no view starts below, so that ShowBrowser or a message to its mailbox can
    // start it later.
    m_overlayEntries.emplace(sName, entry);

    const bool bPreload = ShouldPreload(entry);
    // Anything but a desktop window starts only by preloading; the remembered visibility below
    // concerns windows alone.
    if (GetEntryType(entry) != "window") {
        if (bPreload)
            StartView(sName, entry, false, false);
        return;
    }
    const WindowLayout_t remembered = LoadWindowLayout(sName, {});
    const bool bRestore = JsonGetBool(entry, "persist_visibility") && remembered.bVisible;
    // A window remembered as visible starts shown, preloaded or not. One that only preloads starts
    // hidden: bPreload true and bRestore false give true for the last argument.
    if (bPreload || bRestore)
        StartView(sName, entry, true, bPreload && !bRestore);
}

// Takes the overlay interface as the sign of a headset, not the device class that Init looks at.
// When none is cached, it asks the runtime for one and caches the overlay interfaces, so that
// later calls succeed at the first test.
bool CWebShellApp::IsHeadsetPresent() {
    if (vr_internal::VROverlay())
        return true;
    if (!VR_GetGenericInterface(IVROverlay_Version, nullptr))
        return false;
    vr_internal::CacheOverlayInterfaces(
        [](const char* pchVersion) { return VR_GetGenericInterface(pchVersion, nullptr); });
    return vr_internal::VROverlay() != nullptr;
}

// The view enters the map only after BStartup succeeds, so a failed start leaves the name free for
// another try. Callers make sure that the name is not in the map, since emplace would keep the old
// view.
void CWebShellApp::StartView(const std::string& sName, const Json::Value& entry, bool bPersisted,
                             bool bStartHidden) {
    auto pHandler = std::make_shared<CCefClientHandler>(m_pContext);
    if (pHandler->BStartup(*this, sName, entry, bPersisted, bStartHidden))
        m_openViews.emplace(sName, std::move(pHandler));
}

// Only a view in state Open counts as present: with bShow its window is shown, without it nothing
// happens. A view that is closing or closed is replaced by a new one, which is what a restart
// after a crash relies on.
void CWebShellApp::ShowBrowser(const std::string& sName, bool bShow) {
    if (const auto it = m_openViews.find(sName);
        it != m_openViews.end() &&
        it->second->GetCloseState() == CCefClientHandler::ECloseState::Open) {
        if (bShow)
            it->second->ShowDesktopWindow();
        return;
    }
    const auto entry = m_overlayEntries.find(sName);
    if (entry == m_overlayEntries.end()) {
        LogInfo("Unknown deferred browser %s\n", sName.c_str());
        return;
    }
    if (!JsonGetBool(entry->second, "valid_without_hmd") && !IsHeadsetPresent()) {
        LogInfo("Skipping showing browser %s because there's no HMD. Set valid_without_hmd to "
                "true to create it anyway.\n",
                sName.c_str());
        return;
    }
    // Started on request and not restored, so bPersisted is false; without bShow the view starts
    // hidden.
    auto pHandler = std::make_shared<CCefClientHandler>(m_pContext);
    // A failed start leaves the map as it was, including a closing view of the same name.
    if (!pHandler->BStartup(*this, sName, entry->second, false, !bShow)) {
        LogInfo("Unable to start deferred browser %s\n", sName.c_str());
        return;
    }
    // The closing view that this one replaces finishes its close on its own.
    m_openViews[sName] = std::move(pHandler);
}

// Crashes are counted by name, so the count carries over to each replacement view and is not
// reset. With a limit of 10, crashes 1 to 10 restart the view and the 11th only closes it. The
// entry stays listed, so an explicit request can still open it after that.
void CWebShellApp::OnBrowserCrashed(const std::string& sName) {
    const uint32_t unCount = ++m_crashCounts[sName];
    const auto it = m_openViews.find(sName);
    if (unCount > k_unMaxCrashRestarts) {
        LogInfo("Refusing to restart browser %s because it's crashed too many times\n",
                sName.c_str());
        // Its page is gone for good: so are its row and its overlay.
        if (it != m_openViews.end())
            std::shared_ptr(it->second)->StartShutdown();
        return;
    }
    if (it == m_openViews.end())
        return;
    // The shutdown comes first because ShowBrowser replaces a view only when it is no longer Open;
    // otherwise it would just show the window of the crashed one.
    std::shared_ptr(it->second)->StartShutdown();
    LogInfo("Restarting browser %s...\n", sName.c_str());
    ShowBrowser(sName, true);
}

void CWebShellApp::OnBrowserClosed() {
    QuitIfAllClosed();
}

void CWebShellApp::OnMailboxUnhandledMessage(const Json::Value& message) {
    const std::string sMailbox = JsonGetString(message, "mailbox_name");
    const std::string sType = JsonGetString(message, "message_type");
    // The names are gathered before any view starts, so that the entry map is not being walked
    // while ShowBrowser runs.
    std::vector<std::string> started;
    for (const auto& [sName, entry] : m_overlayEntries) {
        if (IsStartedByMailbox(entry, sMailbox))
            started.push_back(sName);
    }
    if (started.empty()) {
        LogInfo("Unhandled message of type %s was sent to %s, but there was nothing to start\n",
                sType.c_str(), sMailbox.c_str());
        return;
    }
    for (const std::string& sName : started) {
        LogInfo("Spinning up %s because %s was sent to %s\n", sName.c_str(), sType.c_str(),
                sMailbox.c_str());
        // With false, a message starts a missing view hidden and leaves an open one as it is.
        ShowBrowser(sName, false);
    }
}

void CWebShellApp::StartFrames() {
    // The timer keeps a bare pointer to the application, so the main loop must not run on after
    // the application is destroyed.
    g_timeout_add(k_unFirstFrameDelayMs, OnFirstFrame, this);
}

int CWebShellApp::OnFirstFrame(void* pThis) {
    // The later frames share one source, so that a frame makes and frees none.
    if (OnFrame(pThis) == G_SOURCE_CONTINUE)
        g_timeout_add(k_unFramePeriodMs, OnFrame, pThis);
    return G_SOURCE_REMOVE;
}

int CWebShellApp::OnFrame(void* pThis) {
    return static_cast<CWebShellApp*>(pThis)->RunSystemFrame() ? G_SOURCE_CONTINUE
                                                               : G_SOURCE_REMOVE;
}

// The result says whether to keep the timer. False ends the frames for good, as nothing starts
// them again.
bool CWebShellApp::RunSystemFrame() {
    if (m_bQuitting)
        return false;
    VR_TRACE_SCOPE("CWebShellApp::RunSystemFrame", "frame");
    // Closed views are removed here and not in OnBrowserClosed, so that a view is not taken out of
    // the map during its own callback.
    DropClosedViews();
    if (IVRSystem* pSystem = vr_internal::VRSystem()) {
        // All waiting events are taken in one frame. A quit event stops at once: the events behind
        // it and this frame's mailbox messages are left alone.
        for (VREvent_t event{}; pSystem->PollNextEvent(&event, sizeof(event));) {
            if (!HandleEvent(event))
                return false;
        }
    }
    m_mailbox.PumpMessages();
    return !m_bQuitting;
}

void CWebShellApp::DropClosedViews() {
    std::erase_if(m_openViews, [](const auto& view) {
        return view.second->GetCloseState() == CCefClientHandler::ECloseState::Closed;
    });
}

bool CWebShellApp::HandleEvent(const VREvent_t& event) {
    switch (event.eType) {
    case VREvent_TrackedDeviceActivated:
        // Only for a process that started without a headset. OnHeadsetArrived clears the flag, so
        // a headset that is activated again later changes nothing here.
        if (event.unDeviceIndex == k_unTrackedDeviceIndex_Hmd && m_bNoHeadset)
            OnHeadsetArrived();
        break;
    case VREvent_ConsoleOpened:
        m_consoles.Open(event.data.rulWords[0]);
        break;
    case VREvent_ConsoleClosed:
        m_consoles.Close(event.data.rulWords[0]);
        break;
    case VREvent_ShowUI:
        OnShowUI(event.data.unShowUIPage);
        break;
    case VREvent_ShowDevTools:
        for (const auto& [sName, pView] : m_openViews) {
            if (pView->GetBrowserIdentifier() == event.data.nBrowserIndex)
                pView->ShowDevTools();
        }
        break;
    case VREvent_Quit:
        LogInfo("VREvent_Quit received. Shutting down...\n");
        Quit();
        return false;
    default:
        break;
    }
    return true;
}

void CWebShellApp::OnHeadsetArrived() {
    // The views already open are reloaded before the deferred ones are added, so that those
    // starting now do not load twice.
    for (const auto& [sName, pView] : m_openViews)
        pView->ReloadBrowser();
    // Takes the entries out of the member first, so the loop below walks a map that nothing else
    // can change.
    const std::map<std::string, Json::Value> deferred = std::exchange(m_deferredEntries, {});
    m_bNoHeadset = false;
    for (const auto& [sName, entry] : deferred)
        AddOverlay(sName, entry, false);
}

void CWebShellApp::OnShowUI(uint32_t unPage) {
    // A page without a row in the table, such as 2, opens nothing.
    for (const auto& [unKind, pchView] : k_showUIViews) {
        if (unKind == unPage)
            ShowBrowser(pchView, true);
    }
}

void CWebShellApp::Quit() {
    // Set before any view is told to close: a close that finishes within StartShutdown reports
    // back at once, and QuitIfAllClosed would ignore it without the flag.
    m_bQuitting = true;
    // Each close ends with OnBrowserClosed, which may end the loop: copy first.
    const auto views = m_openViews;
    for (const auto& [sName, pView] : views)
        pView->StartShutdown();
    // Covers the case of no open view, where no OnBrowserClosed would come to end the loop.
    QuitIfAllClosed();
}

bool CWebShellApp::IsDone() const {
    // Closed views may still be in the map, because the frames that drop them stop on quitting.
    // They therefore count as gone, and an empty map is done as well.
    return m_bQuitting && std::ranges::all_of(m_openViews, [](const auto& view) {
               return view.second->GetCloseState() == CCefClientHandler::ECloseState::Closed;
           });
}

void CWebShellApp::QuitIfAllClosed() {
    // Both Quit and a view's last report can find everything closed; the exchange lets only the
    // first of them end the loop.
    if (IsDone() && !std::exchange(m_bLoopEnded, true))
        gtk_main_quit();
}

// Uses no member of this object, as it may be called outside the main thread. Without a control
// panel interface the line is not forwarded.
void CWebShellApp::OnLogMessage(uint64_t ulContext, const char* pchLogName, uint32_t unMilliseconds,
                                int32_t nLevel, const char* pchLine) {
    if (IVRControlPanel* pControlPanel = vr_internal::VRControlPanel())
        pControlPanel->LogMessageToServer(ulContext, pchLogName, unMilliseconds, nLevel, pchLine);
}
