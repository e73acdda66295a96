/*
 * Runs one view of the web interface: a WebKit view whose page shows either on an overlay in the
 * headset or in a desktop window. BStartup makes the view and one of the two outputs, enters a row
 * in the shared state and then loads the page. From there on WebKit's signals, the callbacks of
 * input and window, and the ticker drive it. SendMessageToRenderer carries messages to the page,
 * and OnUserMessage takes those that come back. Closing has two steps: StartShutdown withdraws row
 * and overlay at once, and FinishClose frees the view later from the main loop.
 */
#include "webshell/browser/clienthandler.h"

#include "webshell/browser/overlayentry.h"
#include "webshell/browser/useragent.h"
#include "webshell/browser/viewaddress.h"
#include "webshell/browser/viewticker.h"
#include "webshell/browser/webshellappinterface.h"
#include "webshell/input/overlayinput.h"
#include "webshell/paint/offscreenpainter.h"
#include "webshell/paint/paintdevice.h"

#include "tandril/overlay.h"
#include "tandril/settings.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/resources/localizationindex.h"
#include "vrcommon/resources/localizationmanager.h"
#include "vrcore/environment.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/strings.h"
#include "vrcore/webinterfaceport.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <utility>

namespace {

/// What a view shows when another user's program holds the web interface's port. It has no
/// address of the web interface, so it gets no bridge, and it loads nothing.
constexpr std::string_view k_svStrangerPortPageUri = "about:blank";

/// The runtime's text of a token in the user's language, ready for a page's markup. The web
/// interface, which gives its pages their texts, is the very thing that is missing here.
std::string PageText(const CLocalizationManager& localization, const std::string& sToken) {
    // GLib hands over a new string, which is copied and then freed. Escaping makes a "<" or "&" in
    // a translation show as itself instead of being read as markup.
    gchar* pchEscaped = g_markup_escape_text(localization.LocalizeToken("", sToken).c_str(), -1);
    std::string sText(pchEscaped);
    g_free(pchEscaped);
    return sText;
}

// Puts the whole page into one string, with its texts already in place, so that showing it needs
// no request to any server.
std::string MakeStrangerPortPage() {
    CLocalizationManager localization;
    localization.SetLanguage(GetQuarnUILanguage());
    localization.LoadStringTable("");
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" +
           PageText(localization, "Web_PortRefused_Title") +
           "</title><meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'\">"
           "</head><body style=\"background:#202020;color:#e0e0e0;font:24px sans-serif;"
           "padding:2em\"><h1>" +
           PageText(localization, "Web_PortRefused_Heading") + "</h1><p>" +
           PageText(localization, "Web_PortRefused_Explanation") + "</p></body></html>";
}

// How long a window must stay unchanged before its layout is saved. Each further change starts the
// wait again, so dragging a window does not write on every step.
constexpr double k_flLayoutSaveDelaySeconds = 0.3;
constexpr int32_t k_nFontSize = 12;
constexpr int32_t k_nMinimumFontSize = 8;
constexpr std::string_view k_svDevToolsTitlePrefix = "chrome-devtools://";
constexpr char k_pchDevToolsWindowTitle[] = "DevTools";
constexpr int32_t k_nDevToolsWidth = 1024;
constexpr int32_t k_nDevToolsHeight = 768;

// The setting is cut to a whole number and is at least 1: 89.9 gives 89, while 0, a negative rate
// or missing settings give 1.
int32_t GetMaxFrameRate() {
    vr::IVRSettings* pSettings = vr_internal::VRSettings();
    const float flRate = pSettings ? pSettings->GetFloat("dashboard", "cefMaxFrameRate") : 0;
    return std::max(1, static_cast<int32_t>(flRate));
}

// An entry without a key of its own gets one from its name: "keyboard" becomes
// "system.webshell.keyboard".
std::string GetOverlayKey(const std::string& sName, const Json::Value& entry) {
    return JsonGetString(entry, "overlay_key", "system.webshell." + sName);
}

// The caller owns the returned settings and must release them once the view has them.
WebKitSettings* MakeViewSettings() {
    WebKitSettings* pSettings = webkit_settings_new();
    webkit_settings_set_default_font_size(pSettings, k_nFontSize);
    webkit_settings_set_default_monospace_font_size(pSettings, k_nFontSize);
    webkit_settings_set_minimum_font_size(pSettings, k_nMinimumFontSize);
    webkit_settings_set_enable_html5_local_storage(pSettings, TRUE);
    webkit_settings_set_enable_developer_extras(pSettings, TRUE);
    webkit_settings_set_enable_smooth_scrolling(pSettings, FALSE);
    webkit_settings_set_media_playback_requires_user_gesture(pSettings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(pSettings, FALSE);
    webkit_settings_set_user_agent(pSettings, GetWebShellUserAgent().c_str());
    // A desktop without direct rendering, such as the virtual one that the web helper gets where
    // there is none, leaves a composited window's page blank; these pages need no GPU to draw.
    webkit_settings_set_hardware_acceleration_policy(pSettings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    return pSettings;
}

/// A resource's "finished" may come after its view's handler has gone.
using WeakHandler_t = std::weak_ptr<CCefClientHandler>;

// GLib calls this when the signal connection goes, whether or not "finished" was ever sent, so the
// weak pointer made for the connection is freed in either case.
void DeleteWeakHandler(void* pData, GClosure*) {
    delete static_cast<WeakHandler_t*>(pData);
}

} // namespace

// The debugger is looked for once, here; attaching one later does not bring the context menu to
// this view.
CCefClientHandler::CCefClientHandler(WebKitWebContext* pContext)
    : m_pContext(pContext), m_bDebuggerAttached(IsDebuggerAttached()) {}

// Also cleans up after a BStartup that failed halfway, so each part may be missing. After
// FinishClose there is nothing left to release here. Signals are cut and the input, painter and
// window dropped before the view is released, because they work on the view and their callbacks
// hold a plain pointer to this object.
CCefClientHandler::~CCefClientHandler() {
    CViewTicker::Get().Remove(this);
    if (m_bHasOverlay)
        DestroyViewOverlay(m_overlay);
    DisconnectViewSignals();
    m_pOverlayInput.reset();
    m_pPainter.reset();
    m_pWindow.reset();
    if (m_pView)
        g_object_unref(m_pView);
}

// Returns false as soon as one step fails and leaves what was made so far to the destructor. The
// order matters: the outputs need the view, the row needs the overlay's handle and key, and the
// page needs the row.
bool CCefClientHandler::BStartup(IWebShellApp& app, const std::string& sName,
                                 const Json::Value& entry, bool bPersisted, bool bStartHidden) {
    m_pApp = &app;
    m_sName = sName;
    if (m_sName.empty()) {
        LogInfo("WebShellApp: Overlay configurations must specify a name\n%s\n",
                Json_ToStyledString(entry).c_str());
        return false;
    }
    if (!m_sharedState.Init()) {
        LogInfo("Unable to initialize WebShell client shared state\n");
        return false;
    }
    std::optional<std::string> sAddress = MakeViewAddress(m_sName, entry, bPersisted);
    if (!sAddress)
        return false;
    m_sAddress = std::move(*sAddress);

    const std::string sType = GetEntryType(entry);
    m_sButton = JsonGetString(entry, "button", "none");
    // Types are checked before a view is made, so further down whatever is not an overlay type can
    // only be "window".
    if (!IsOverlayType(sType) && sType != "window") {
        LogInfo("CCefClientHandler::BStartup: Unknown type %s\n", sType.c_str());
        return false;
    }
    if (!CreateBrowserView())
        return false;
    const bool bOutput =
        IsOverlayType(sType) ? CreateOverlayOutput(entry) : CreateWindowOutput(entry, bStartHidden);
    if (!bOutput)
        return false;

    // The page's web process looks its row up as it makes its first script context: the row
    // must be there before the page loads, or the page gets no bridge.
    WriteRow(GetOverlayKey(m_sName, entry));
    LogInfo("Creating browser pointed at %s (max fps %d)\n", m_sAddress.c_str(), GetMaxFrameRate());
    webkit_web_view_load_uri(m_pView, m_sAddress.c_str());
    // The ticker gets a plain pointer to this object, which is why both FinishClose and the
    // destructor take it out again.
    CViewTicker::Get().Add(this, [this] { return OnViewTick(); });
    return true;
}

bool CCefClientHandler::CreateBrowserView() {
    WebKitSettings* pSettings = MakeViewSettings();
    m_pView = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_pContext,
                                           "settings", pSettings, nullptr));
    g_object_unref(pSettings);
    // A new widget has a floating reference that the first container would take. Sinking it makes
    // this object an owner, so the view outlives its window or painter until it is released here.
    g_object_ref_sink(m_pView);
    ConnectViewSignals();
    return true;
}

// The handlers get a plain pointer to this object, so DisconnectViewSignals has to run before the
// object goes. The inspector is an object of its own, and its signals must be disconnected
// separately.
void CCefClientHandler::ConnectViewSignals() {
    g_signal_connect(m_pView, "notify::title", G_CALLBACK(OnTitleChanged), this);
    g_signal_connect(m_pView, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);
    g_signal_connect(m_pView, "user-message-received", G_CALLBACK(OnUserMessage), this);
    g_signal_connect(m_pView, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(m_pView, "create", G_CALLBACK(OnCreatePopup), this);
    g_signal_connect(m_pView, "close", G_CALLBACK(OnCloseRequested), this);
    g_signal_connect(m_pView, "context-menu", G_CALLBACK(OnContextMenu), this);
    g_signal_connect(m_pView, "resource-load-started", G_CALLBACK(OnResourceLoadStarted), this);
    WebKitWebInspector* pInspector = webkit_web_view_get_inspector(m_pView);
    g_signal_connect(pInspector, "attach", G_CALLBACK(OnInspectorWantsWindow), this);
    g_signal_connect(pInspector, "open-window", G_CALLBACK(OnInspectorWantsWindow), this);
    g_signal_connect(pInspector, "closed", G_CALLBACK(OnInspectorClosed), this);
}

void CCefClientHandler::DisconnectViewSignals() {
    if (!m_pView)
        return;
    WebKitWebInspector* pInspector = webkit_web_view_get_inspector(m_pView);
    // The tools' window goes with the view, and the inspector with it.
    if (m_pDevToolsWindow)
        webkit_web_inspector_close(pInspector);
    // Removes every handler whose data is this object, so a signal added in ConnectViewSignals
    // with the same data needs no change here.
    g_signal_handlers_disconnect_by_data(m_pView, this);
    g_signal_handlers_disconnect_by_data(pInspector, this);
    // Closing the inspector may already have done this through OnInspectorClosed; the second call
    // then finds no window and does nothing.
    DestroyDevToolsWindow();
}

// The overlay comes first, since the painter needs its handles and both painter and input need its
// browser size.
bool CCefClientHandler::CreateOverlayOutput(const Json::Value& entry) {
    std::optional<ViewOverlay_t> overlay = CreateViewOverlay(m_sName, entry);
    if (!overlay)
        return false;
    m_overlay = std::move(*overlay);
    // From here on this object has to destroy the overlay. StartShutdown clears the flag when it
    // has done so, which keeps the destructor from destroying it twice.
    m_bHasOverlay = true;

    // Without this the view would paint an opaque ground behind the page; now the parts that a
    // page leaves unpainted stay see-through on the overlay.
    const GdkRGBA transparent{0, 0, 0, 0};
    webkit_web_view_set_background_color(m_pView, &transparent);
    m_pPainter = std::make_unique<COffscreenPainter>(COffscreenPainter::Params_t{
        .pView = m_pView,
        .nWidth = m_overlay.nBrowserWidth,
        .nHeight = m_overlay.nBrowserHeight,
        .ulOverlay = m_overlay.ulOverlay,
        .ulThumbnail = m_overlay.ulThumbnail,
        .pDevice = CreateViewPaintDevice(),
        .flMaxFrameRate = static_cast<double>(GetMaxFrameRate()),
        .onBrowserSize =
            [this](int32_t nWidth, int32_t nHeight) {
                SendMessageToRenderer(webmessages::k_BrowserSize,
                                      g_variant_new("(ii)", nWidth, nHeight));
            },
    });
    m_pOverlayInput = std::make_unique<COverlayInput>(
        GTK_WIDGET(m_pView), m_overlay.nBrowserHeight,
        COverlayInput::Callbacks_t{
            .goBack = [this] { webkit_web_view_go_back(m_pView); },
            .focusChanged =
                [this](bool bFocus) {
                    SendMessageToRenderer(webmessages::k_WindowFocusChanged,
                                          g_variant_new("(b)", bFocus));
                },
        });
    return true;
}

bool CCefClientHandler::CreateWindowOutput(const Json::Value& entry, bool bStartHidden) {
    const Json::Value& pixelSize = JsonMember(entry, "pixel_size");
    // The size must be an array of exactly two numbers, width and height; without it the view does
    // not start.
    if (!pixelSize.isArray() || pixelSize.size() != 2) {
        LogInfo("WebShellApp: Invalidate pixel size in overlay configuration for %s\n",
                m_sName.c_str());
        return false;
    }
    const int32_t nPixelWidth = JsonAsInt32(JsonElement(pixelSize, 0));
    const int32_t nPixelHeight = JsonAsInt32(JsonElement(pixelSize, 1));
    const bool bResizable = JsonGetBool(entry, "resizable");
    const bool bPersistLayout = JsonGetBool(entry, "persist_layout");
    const WindowLayout_t stored =
        LoadWindowLayout(m_sName, {WindowLayout_t::k_nCentred, WindowLayout_t::k_nCentred,
                                   nPixelWidth, nPixelHeight, true});
    // A stored size counts only for a window that the user can resize, a stored position for any
    // that persists. With an entry of 800 by 600 and a stored 1000 by 700 at 50, 40, a persisting
    // resizable window opens as stored, a persisting fixed one at 800 by 600 at 50, 40, and one
    // that does not persist at 800 by 600, centred.
    const bool bStoredSize = bPersistLayout && bResizable;
    m_pWindow = std::make_unique<CDesktopWindow>(
        GTK_WIDGET(m_pView),
        CDesktopWindow::Params_t{
            .sTitle = "Lumetra",
            .nWidth = bStoredSize ? stored.nWidth : nPixelWidth,
            .nHeight = bStoredSize ? stored.nHeight : nPixelHeight,
            .nX = bPersistLayout ? stored.nX : WindowLayout_t::k_nCentred,
            .nY = bPersistLayout ? stored.nY : WindowLayout_t::k_nCentred,
            .bResizable = bResizable,
            .bStartHidden = bStartHidden,
            .onWindowEvent = [this](int32_t nEvent) { HandleWindowEvent(nEvent); },
            .onKeyRelease =
                [this](uint32_t unKeyVal, uint32_t unModifiers) {
                    return HandleShortcut(unKeyVal, unModifiers);
                },
        });
    return true;
}

void CCefClientHandler::WriteRow(const std::string& sOverlayKey) {
    // The id is kept because later calls find the row by it, and must find the same row whatever
    // id the view reports by then.
    m_nRowBrowserId = GetBrowserIdentifier();
    auto pState = m_sharedState.Lock();
    WebHelperRow_t* pRow = pState ? pState->AddRow(m_nRowBrowserId) : nullptr;
    if (!pRow) {
        // A missing row is logged but not passed on to BStartup, which still loads the page.
        LogInfo("Failed to allocate browser info in WebShellSharedMemory for new browser.\n");
        return;
    }
    // A placeholder such as "Loading (keyboard)", which OnTitleChanged replaces once the page has
    // a title.
    SetRowTitle(*pRow, "Loading (" + m_sName + ")");
    // The key of the overlay that was really made goes before the one worked out from the entry.
    SetRowOverlayKey(*pRow, m_bHasOverlay ? m_overlay.sKey : sOverlayKey);
    SetRowName(*pRow, m_sName);
    pRow->ulOverlayHandle = m_bHasOverlay ? m_overlay.ulOverlay : 0;
    pRow->unDevicesButton = m_sButton == "devices" ? 1 : 0;
}

// The first half of closing. It runs once: the state leaves Open here and never returns to it, so
// repeated requests from the page, a shortcut or the app end at the check. The view itself lives
// on until FinishClose.
void CCefClientHandler::StartShutdown() {
    LogInfo("CCefClientHandler::StartShutdown\n");
    if (m_eCloseState != ECloseState::Open)
        return;
    m_eCloseState = ECloseState::Closing;
    if (m_pView) {
        LogInfo("m_Browser Identifier=%d\n", GetBrowserIdentifier());
        if (auto pState = m_sharedState.Lock())
            pState->RemoveRow(m_nRowBrowserId);
    }
    // The painter draws to the overlay's handles, so it stops before the overlay is destroyed.
    if (m_pPainter)
        m_pPainter->Stop();
    if (m_bHasOverlay) {
        DestroyViewOverlay(m_overlay);
        m_bHasOverlay = false;
    }
    // The view may be in the middle of one of its own signals: it goes once they have returned.
    g_idle_add_full(
        G_PRIORITY_DEFAULT, FinishClose, new std::shared_ptr<CCefClientHandler>(shared_from_this()),
        [](void* pData) { delete static_cast<std::shared_ptr<CCefClientHandler>*>(pData); });
}

// The second half of closing, run by the main loop. The handle is a shared pointer on the heap
// that keeps this object alive until then. Returning G_SOURCE_REMOVE makes GLib delete it, which
// may destroy the object, but only after this function has returned.
int CCefClientHandler::FinishClose(void* pHandle) {
    CCefClientHandler& self = **static_cast<std::shared_ptr<CCefClientHandler>*>(pHandle);
    // Read before the view is released, since without a view the id is just k_nNoBrowser.
    const int32_t nBrowserId = self.GetBrowserIdentifier();
    CViewTicker::Get().Remove(&self);
    self.DisconnectViewSignals();
    self.m_pOverlayInput.reset();
    self.m_pPainter.reset();
    self.m_pWindow.reset();
    if (self.m_pView) {
        g_object_unref(self.m_pView);
        self.m_pView = nullptr;
    }
    self.m_eCloseState = ECloseState::Closed;
    LogInfo("OnBeforeClose %d, browser shutdown complete\n", nBrowserId);
    // The app hears of it last, when the view is gone and the state is Closed.
    if (self.m_pApp)
        self.m_pApp->OnBrowserClosed();
    return G_SOURCE_REMOVE;
}

// Start times noted before the reload are dropped, so loads that it cuts off are not measured
// against later ones.
void CCefClientHandler::ReloadBrowser() {
    if (m_pView)
        webkit_web_view_reload(m_pView);
    m_resourceTimes.Clear();
}

int32_t CCefClientHandler::GetBrowserIdentifier() const {
    return m_pView ? webmessages::BrowserIdFromPageId(webkit_web_view_get_page_id(m_pView))
                   : WebHelperRow_t::k_nNoBrowser;
}

void CCefClientHandler::ShowDesktopWindow() {
    if (m_pWindow)
        m_pWindow->Show();
}

// The layout is saved right here, because a save still waiting in OnViewTick would be lost: that
// does nothing once the state has left Open. Shutdown follows, as it takes the window away.
void CCefClientHandler::CloseView() {
    if (m_pWindow)
        SaveWindowLayout(m_sName, m_pWindow->GetLayout(false));
    StartShutdown();
}

// The flag decides what the shortcut and the menu item do next. OnInspectorClosed clears it when
// the tools are closed in some other way, such as by their window's button.
void CCefClientHandler::ShowDevTools() {
    if (!m_pView)
        return;
    webkit_web_inspector_show(webkit_web_view_get_inspector(m_pView));
    m_bDevToolsOpen = true;
}

void CCefClientHandler::CloseDevTools() {
    if (m_pView)
        webkit_web_inspector_close(webkit_web_view_get_inspector(m_pView));
    m_bDevToolsOpen = false;
}

// Takes over the parameters, which callers pass fresh from g_variant_new with a floating
// reference. The WebKit message absorbs that reference; without a view, sinking and releasing it
// frees them instead. No callback is given, so an answer from the page is not waited for.
void CCefClientHandler::SendMessageToRenderer(const webmessages::MessageKind_t& kind,
                                              GVariant* pParameters) {
    if (!m_pView) {
        g_variant_unref(g_variant_ref_sink(pParameters));
        return;
    }
    const std::string sName(kind.name);
    webkit_web_view_send_message_to_page(
        m_pView, webkit_user_message_new(sName.c_str(), pParameters), nullptr, nullptr, nullptr);
}

// Called by the ticker. Done ends the ticking once closing has begun. Busy is returned when
// overlay events kept the input busy or a layout save is still waiting, and Quiet otherwise.
CViewTicker::ETick CCefClientHandler::OnViewTick() {
    if (m_eCloseState != ECloseState::Open)
        return CViewTicker::ETick::Done;
    bool bBusy = false;
    if (m_pOverlayInput && m_bHasOverlay) {
        if (vr::IVROverlay* pOverlay = vr_internal::VROverlay())
            bBusy = m_pOverlayInput->ProcessOverlayEvents(*pOverlay, m_overlay.ulOverlay);
    }
    // With changes at 10.0 and 10.2 seconds, the save comes on the first tick after 10.5, not
    // 10.3, because the second change moved the time forward.
    if (m_pWindow && m_flLayoutChangedAt &&
        GetSecondsSinceStart() - *m_flLayoutChangedAt > k_flLayoutSaveDelaySeconds) {
        SaveWindowLayout(m_sName, m_pWindow->GetLayout(!m_pWindow->IsHidden()));
        m_flLayoutChangedAt.reset();
    }
    bBusy |= m_flLayoutChangedAt.has_value();
    return bBusy ? CViewTicker::ETick::Busy : CViewTicker::ETick::Quiet;
}

void CCefClientHandler::HandleWindowEvent(int32_t nWindowEvent) {
    using namespace webmessages;
    switch (nWindowEvent) {
    case k_EWindowEvent_Shown:
    case k_EWindowEvent_Hidden:
    case k_EWindowEvent_Moved:
    case k_EWindowEvent_Resized:
    case k_EWindowEvent_SizeChanged:
    case k_EWindowEvent_Maximized:
    case k_EWindowEvent_Restored:
        // Only notes the time; OnViewTick does the saving. The ticker is woken since it may have
        // gone quiet while nothing happened.
        m_flLayoutChangedAt = GetSecondsSinceStart();
        CViewTicker::Get().Wake();
        break;
    case k_EWindowEvent_Close:
        // The window's close button just hides an open view, which keeps its page running and can
        // be shown again. Ending the view takes CloseView or StartShutdown.
        if (m_eCloseState == ECloseState::Closing)
            CloseView();
        else if (m_pWindow)
            m_pWindow->Hide();
        break;
    default:
        break;
    }
    // The page is told of every window event, including those that the switch passes over.
    SendMessageToRenderer(k_WindowEvent, g_variant_new("(i)", nWindowEvent));
}

// Returns true for a key that was used up here. Alt+F4 ends the view, unlike the window's close
// button, which hides it.
bool CCefClientHandler::HandleShortcut(uint32_t unKeyVal, uint32_t unModifiers) {
    const bool bAlt = unModifiers & GDK_MOD1_MASK;
    // F9, or Ctrl+Shift+I. Both forms of the letter are tested because Shift and Caps Lock
    // together can yield the small one.
    const bool bDevToolsKey = unKeyVal == GDK_KEY_F9 ||
                              ((unKeyVal == GDK_KEY_I || unKeyVal == GDK_KEY_i) &&
                               (unModifiers & GDK_SHIFT_MASK) && (unModifiers & GDK_CONTROL_MASK));
    if (unKeyVal == GDK_KEY_F4 && bAlt) {
        CloseView();
        return true;
    }
    if (unKeyVal == GDK_KEY_F5) {
        ReloadBrowser();
        return true;
    }
    if (bDevToolsKey) {
        m_bDevToolsOpen ? CloseDevTools() : ShowDevTools();
        return true;
    }
    return false;
}

void CCefClientHandler::OnTitleChanged(WebKitWebView* pView, void*, void* pThis) {
    auto& self = *static_cast<CCefClientHandler*>(pThis);
    const char* pchTitle = webkit_web_view_get_title(pView);
    const std::string_view svTitle = pchTitle ? pchTitle : "";
    // A title from the developer tools is not the page's, and must reach neither the window nor
    // the row.
    if (svTitle.starts_with(k_svDevToolsTitlePrefix))
        return;
    if (self.m_pWindow)
        self.m_pWindow->SetTitle(std::string(svTitle));
    // The row can be missing, when none was free at the start or shutdown has removed it; the
    // title is then dropped.
    if (auto pState = self.m_sharedState.Lock()) {
        if (WebHelperRow_t* pRow = pState->FindRow(self.m_nRowBrowserId))
            SetRowTitle(*pRow, svTitle);
    }
}

void CCefClientHandler::OnWebProcessTerminated(WebKitWebView*, int eReason, void* pThis) {
    auto& self = *static_cast<CCefClientHandler*>(pThis);
    // An end that the program itself asked for is no crash and is not reported to the app.
    if (eReason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        return;
    LogInfo("web-process-terminated: browser %s (reason %d)\n", self.m_sName.c_str(), eReason);
    if (self.m_pApp)
        self.m_pApp->OnBrowserCrashed(self.m_sName);
}

int CCefClientHandler::OnUserMessage(WebKitWebView*, void* pMessage, void* pThis) {
    auto& self = *static_cast<CCefClientHandler*>(pThis);
    auto* pUserMessage = static_cast<WebKitUserMessage*>(pMessage);
    const std::string_view svName = webkit_user_message_get_name(pUserMessage);
    GVariant* pParameters = webkit_user_message_get_parameters(pUserMessage);
    // A message counts only if both its name and its parameter type match. The type check has to
    // come before g_variant_get, which requires a format that fits the value.
    const auto is = [&](const webmessages::MessageKind_t& kind) {
        return svName == kind.name && pParameters &&
               g_variant_is_of_type(pParameters, G_VARIANT_TYPE(kind.pchParameterType));
    };
    if (is(webmessages::k_OpenDesktopBrowser)) {
        const char* pchView = nullptr;
        // The "&" borrows the string from the parameters: it is not freed here and lasts as long
        // as the message does.
        g_variant_get(pParameters, "(&s)", &pchView);
        if (self.m_pApp)
            self.m_pApp->ShowBrowser(pchView, true);
        return TRUE;
    }
    if (is(webmessages::k_CloseWindow)) {
        gboolean bHide = FALSE;
        g_variant_get(pParameters, "(b)", &bHide);
        // False ends the view, true hides its window. A view on an overlay has no window, so a
        // request to hide it is accepted without effect.
        if (!bHide)
            self.CloseView();
        else if (self.m_pWindow)
            self.m_pWindow->Hide();
        return TRUE;
    }
    // Leaves an unknown message, or one with the wrong parameters, to WebKit's own handling.
    return FALSE;
}

// Returning TRUE means that the decision was made here; FALSE leaves it to WebKit, which lets the
// load go on. New windows are refused first, then web interface addresses are checked for who
// holds the port, and other addresses are refused apart from the one page that
// ShowStrangerPortPage loads.
int CCefClientHandler::OnDecidePolicy(WebKitWebView*, void* pDecision, int eType, void* pThis) {
    auto& self = *static_cast<CCefClientHandler*>(pThis);
    // Decisions about responses are left to WebKit: the navigation that led to them has been
    // judged already.
    if (eType != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        eType != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* pNavigation = WEBKIT_NAVIGATION_POLICY_DECISION(pDecision);
    WebKitNavigationAction* pAction =
        webkit_navigation_policy_decision_get_navigation_action(pNavigation);
    const char* pchUri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(pAction));
    const std::string_view svUri = pchUri ? pchUri : "";
    // A view shows the web interface's pages, whose bridge reaches the whole system: it goes
    // nowhere else, and opens no other window.
    if (eType == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        self.LogRefusedWindow(svUri);
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(pDecision));
        return TRUE;
    }
    if (IsWebInterfaceAddress(svUri)) {
        // Our server may have found the port taken: then the pages there are a stranger's, who
        // would read what the view sends and serve it pages that reach our whole system.
        if (IsWebInterfaceOurs(GetWebInterfacePort()))
            return FALSE;
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(pDecision));
        self.ShowStrangerPortPage();
        return TRUE;
    }
    // A pass for one navigation. The exchange clears the flag even when the address turns out to
    // be another, so a page cannot go to the blank address later by itself. Web interface
    // addresses have returned above and do not use it up.
    if (std::exchange(self.m_bShowingStrangerPortPage, false) && svUri == k_svStrangerPortPageUri)
        return FALSE;
    LogInfo("Refusing to navigate browser %s to %s\n", self.m_sName.c_str(),
            std::string(svUri).c_str());
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(pDecision));
    return TRUE;
}

void* CCefClientHandler::OnCreatePopup(WebKitWebView*, void* pAction, void* pThis) {
    // A script's window.open comes here without a policy decision; a link's new window comes
    // here only if its decision let it through, which none does.
    const char* pchUri = webkit_uri_request_get_uri(
        webkit_navigation_action_get_request(static_cast<WebKitNavigationAction*>(pAction)));
    static_cast<CCefClientHandler*>(pThis)->LogRefusedWindow(pchUri ? pchUri : "");
    // Without a new view WebKit opens nothing, and window.open gives the script null.
    return nullptr;
}

void CCefClientHandler::ShowStrangerPortPage() {
    // Set before loading, because the load comes back to OnDecidePolicy, which would otherwise
    // refuse it.
    m_bShowingStrangerPortPage = true;
    webkit_web_view_load_html(m_pView, MakeStrangerPortPage().c_str(),
                              k_svStrangerPortPageUri.data());
}

void CCefClientHandler::LogRefusedWindow(std::string_view svUri) const {
    LogInfo("Refusing a new window for %s from browser %s\n", std::string(svUri).c_str(),
            m_sName.c_str());
}

// Reached when a script closes its window. Unlike CloseView, this does not save the layout.
void CCefClientHandler::OnCloseRequested(WebKitWebView*, void* pThis) {
    static_cast<CCefClientHandler*>(pThis)->StartShutdown();
}

int CCefClientHandler::OnContextMenu(WebKitWebView*, void* pMenu, void*, void* pThis) {
    auto& self = *static_cast<CCefClientHandler*>(pThis);
    // TRUE suppresses the menu, so without a debugger a view shows none.
    if (!self.m_bDebuggerAttached)
        return TRUE;
    auto* pContextMenu = static_cast<WebKitContextMenu*>(pMenu);
    const bool bOpen = self.m_bDevToolsOpen;
    GSimpleAction* pAction =
        g_simple_action_new(bOpen ? "close-devtools" : "open-devtools", nullptr);
    // The label is fixed when the menu opens, but the click looks at the flag again, as the tools
    // may have been opened or closed in between.
    g_signal_connect_swapped(pAction, "activate", G_CALLBACK(+[](CCefClientHandler* pHandler) {
                                 pHandler->m_bDevToolsOpen ? pHandler->CloseDevTools()
                                                           : pHandler->ShowDevTools();
                             }),
                             &self);
    if (webkit_context_menu_get_n_items(pContextMenu) > 0)
        webkit_context_menu_append(pContextMenu, webkit_context_menu_item_new_separator());
    webkit_context_menu_append(
        pContextMenu, webkit_context_menu_item_new_from_gaction(
                          G_ACTION(pAction), bOpen ? "Close DevTools" : "&Open DevTools", nullptr));
    // The menu item holds its own reference to the action, so the one from creating it is dropped.
    g_object_unref(pAction);
    return FALSE;
}

void CCefClientHandler::OnResourceLoadStarted(WebKitWebView*, void* pResource, void* pRequest,
                                              void* pThis) {
    auto& self = *static_cast<CCefClientHandler*>(pThis);
    const char* pchUri = webkit_uri_request_get_uri(static_cast<WebKitURIRequest*>(pRequest));
    self.m_resourceTimes.Start(pchUri ? pchUri : "", GetSecondsSinceStart());
    // Each connection gets its own weak pointer on the heap and owns it. A plain pointer, as the
    // view's signals use, would dangle here: a resource can outlast the view, and
    // DisconnectViewSignals does not reach it.
    g_signal_connect_data(pResource, "finished", G_CALLBACK(OnResourceFinished),
                          new WeakHandler_t(self.weak_from_this()), DeleteWeakHandler,
                          GConnectFlags{});
}

void CCefClientHandler::OnResourceFinished(void* pResource, void* pWeak) {
    const std::shared_ptr<CCefClientHandler> pSelf = static_cast<WeakHandler_t*>(pWeak)->lock();
    // A late "finished" is ignored once the handler has gone or has begun to close.
    if (!pSelf || pSelf->m_eCloseState != ECloseState::Open)
        return;
    auto* pWebResource = static_cast<WebKitWebResource*>(pResource);
    const char* pchUri = webkit_web_resource_get_uri(pWebResource);
    const std::string sUri = pchUri ? pchUri : "";
    // Start and finish are matched by address, using the same clock on both sides.
    const double flSeconds = pSelf->m_resourceTimes.Finish(sUri, GetSecondsSinceStart());
    if (flSeconds > CResourceTimes::k_flSlowSeconds) {
        LogWithLevel(LogLevel_Warning, "Long resource load time: %s (%f seconds)\n", sUri.c_str(),
                     flSeconds);
    }
    WebKitURIResponse* pResponse = webkit_web_resource_get_response(pWebResource);
    // A load that failed before any answer has no response and is sent with status 0. A page that
    // is not there gives its address, 404 and "Not Found".
    const uint32_t unStatus = pResponse ? webkit_uri_response_get_status_code(pResponse) : 0;
    const char* pchPhrase = soup_status_get_phrase(unStatus);
    pSelf->SendMessageToRenderer(webmessages::k_ResourceLoadComplete,
                                 g_variant_new("(sis)", sUri.c_str(),
                                               static_cast<int32_t>(unStatus),
                                               pchPhrase ? pchPhrase : ""));
}

// The tools show in a top-level window of their own, docked or not: a view in the headset has no
// room on the desktop to dock them in, and a device window may be hidden or small. WebKit asks to
// dock them when the view is large enough, and to open their window otherwise or once they are
// undocked; both put the tools in that window.
int CCefClientHandler::OnInspectorWantsWindow(void* pInspector, void* pThis) {
    auto* pSelf = static_cast<CCefClientHandler*>(pThis);
    // Made at the first request and kept until the tools close, so docking and undocking reuse the
    // same window.
    if (!pSelf->m_pDevToolsWindow) {
        GtkWidget* pWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        // A group of its own, as a device window has: an open menu in a view holds back none of
        // its events.
        GtkWindowGroup* pGroup = gtk_window_group_new();
        gtk_window_group_add_window(pGroup, GTK_WINDOW(pWindow));
        // The window holds the group from here on, so our own reference can go.
        g_object_unref(pGroup);
        gtk_window_set_title(GTK_WINDOW(pWindow), k_pchDevToolsWindowTitle);
        gtk_window_set_default_size(GTK_WINDOW(pWindow), k_nDevToolsWidth, k_nDevToolsHeight);
        // Its close button closes the tools, which then take the window away.
        g_signal_connect_swapped(pWindow, "delete-event", G_CALLBACK(+[](void* p) -> int {
                                     webkit_web_inspector_close(WEBKIT_WEB_INSPECTOR(p));
                                     // TRUE stops GTK from destroying the window itself;
                                     // OnInspectorClosed does it, which also clears the pointer.
                                     return TRUE;
                                 }),
                                 pInspector);
        pSelf->m_pDevToolsWindow = pWindow;
    }
    // Undocking takes the tools out of the window, and opening the window brings them back.
    GtkWidget* pTools =
        GTK_WIDGET(webkit_web_inspector_get_web_view(WEBKIT_WEB_INSPECTOR(pInspector)));
    // A widget can have just one parent, so tools that are in the window already must not be added
    // again.
    if (gtk_widget_get_parent(pTools) != pSelf->m_pDevToolsWindow)
        gtk_container_add(GTK_CONTAINER(pSelf->m_pDevToolsWindow), pTools);
    gtk_widget_show_all(pSelf->m_pDevToolsWindow);
    gtk_window_present(GTK_WINDOW(pSelf->m_pDevToolsWindow));
    // Tells WebKit that the tools have been placed, so it neither docks them nor opens a window of
    // its own.
    return TRUE;
}

int CCefClientHandler::OnInspectorClosed(void*, void* pThis) {
    // The tools and their window: the view itself, and its painting, go on.
    auto* pSelf = static_cast<CCefClientHandler*>(pThis);
    // Covers a close that did not come through CloseDevTools, so the next shortcut opens the tools
    // again instead of closing nothing.
    pSelf->m_bDevToolsOpen = false;
    pSelf->DestroyDevToolsWindow();
    return FALSE;
}

// The pointer is cleared before the window is destroyed, so code that runs during the destruction
// finds no window, and calling this twice does no harm.
void CCefClientHandler::DestroyDevToolsWindow() {
    if (m_pDevToolsWindow)
        gtk_widget_destroy(std::exchange(m_pDevToolsWindow, nullptr));
}
