// The window map, the window views and the dashboard's requests for them. The map is read on
// every pass from the window reader, which reads the server again only after a change; in the
// duplication build it serves only the foreground check.

#include "deskview/desktopmanagerthread.h"

#include "deskview/desktopview.h"
#include "deskview/headsetadapter.h"
#include "deskview/windowcontrol.h"
#include "deskview/windowswitcher.h"
#include "deskview/windowview.h"
#include "deskview/x11/windowmap.h"

#include "tandril/overlay.h"
#include "tandril/tandril_api.h"
#include "vrcore/json.h"
#include "vrcore/log.h"

#include <cctype>
#include <charconv>
#include <optional>

namespace {

constexpr const char* k_pchDashboardMailbox = "desktop_store";
constexpr uint32_t k_unLongestOverlayKey = 128;

/// The window named by a request's "hwnd": decimal text (leading blanks, anything after the
/// digits ignored) or a number. Empty when it names none or does not fit in 64 bits.
[[maybe_unused]] std::optional<WindowId_t> ReadWindowHandle(const Json::Value& message) {
    const Json::Value& handle = JsonMember(message, "hwnd");
    std::string sText;
    if (handle.isString())
        sText = handle.asString();
    else if (handle.isUInt64())
        sText = std::to_string(handle.asUInt64());
    else
        return std::nullopt;
    const size_t nStart = sText.find_first_not_of(" \t\r\n\v\f");
    if (nStart == std::string::npos)
        return std::nullopt;
    WindowId_t window = 0;
    const char* pchEnd = sText.data() + sText.size();
    const auto [pchParsed, error] = std::from_chars(sText.data() + nStart, pchEnd, window);
    if (error != std::errc() || window == 0)
        return std::nullopt;
    return window;
}

[[maybe_unused]] std::string GetOverlayKey(vr::VROverlayHandle_t ulOverlay) {
    vr::IVROverlay* pOverlays = vr::VROverlay();
    if (!pOverlays || !ulOverlay)
        return {};
    char rchKey[k_unLongestOverlayKey] = {};
    vr::EVROverlayError eError = vr::VROverlayError_None;
    pOverlays->GetOverlayKey(ulOverlay, rchKey, sizeof(rchKey), &eError);
    return eError == vr::VROverlayError_None ? std::string(rchKey) : std::string();
}

} // namespace

void CDesktopManagerThread::RegisterWindowViewHandlers() {
#ifdef DESKVIEW_WINDOW_VIEWS
    m_mailbox.RegisterHandler("request_window_list_update", [this](const Json::Value&) {
        UpdateWindowList();
        SendWindowList();
    });
    m_mailbox.RegisterHandler("request_spawn_window_view",
                              [this](const Json::Value& message) { SpawnWindowView(message); });
    m_mailbox.RegisterHandler("request_destroy_window_view",
                              [this](const Json::Value& message) { DestroyWindowView(message); });
    m_mailbox.RegisterHandler("request_show_desktop", [this](const Json::Value&) {
        windowcontrol::ToggleShowingDesktop(*m_pDisplay);
    });
    m_mailbox.RegisterHandler("request_task_view",
                              [this](const Json::Value&) { m_pWindowSwitcher->Show(); });
#endif
}

void CDesktopManagerThread::UpdateWindowList() {
    if (!m_pWindowMapReader) {
        m_pWindowMapReader = CWindowMapReader::Open();
        if (!m_pWindowMapReader)
            return;
    }
    WindowMap_t next = m_pWindowMapReader->Enumerate();
    if (!IsSameWindowMap(m_windowMap, next)) {
        m_windowMap = std::move(next);
        for (auto& [window, record] : m_windowMap)
            m_pWindowMapReader->ReadProcessInformation(record);
#ifdef DESKVIEW_WINDOW_VIEWS
        SendWindowList();
        for (auto it = m_windowViews.begin(); it != m_windowViews.end();) {
            auto current = it++;
            if (m_windowMap.contains((*current)->GetWindow()))
                continue;
            (*current)->ForgetSavedState();
            RemoveWindowView(current);
        }
#endif
    }
#ifdef DESKVIEW_WINDOW_VIEWS
    if (m_windowViews.empty())
        SetDesktopCursorsEnabled(true);
#endif
}

void CDesktopManagerThread::SetDesktopCursorsEnabled(bool bEnabled) {
    for (const std::unique_ptr<CDesktopView>& pView : m_desktopViews)
        pView->SetCursorEnabled(bEnabled);
}

void CDesktopManagerThread::AppendInteractableWindowViews(
    [[maybe_unused]] std::vector<IInteractableOverlay*>& views) {
#ifdef DESKVIEW_WINDOW_VIEWS
    for (const std::unique_ptr<CWindowView>& pView : m_windowViews) {
        if (pView->IsInteractable())
            views.push_back(pView.get());
    }
#endif
}

void CDesktopManagerThread::OnWindowViewClosed(IInteractableOverlay& view) {
#ifdef DESKVIEW_WINDOW_VIEWS
    for (auto it = m_windowViews.begin(); it != m_windowViews.end(); ++it) {
        if (it->get() != &view)
            continue;
        RemoveWindowView(it);
        SendWindowList();
        return;
    }
#endif
    view.OnOverlayClosed();
}

void CDesktopManagerThread::ShutdownWindowViews() {
#ifdef DESKVIEW_WINDOW_VIEWS
    while (!m_windowViews.empty())
        RemoveWindowView(m_windowViews.begin());
#endif
}

#ifdef DESKVIEW_WINDOW_VIEWS

void CDesktopManagerThread::RemoveWindowView(std::list<std::unique_ptr<CWindowView>>::iterator it) {
    CWindowView* pView = it->get();
    pView->Shutdown();
    if (m_arbitration.pActiveView == pView)
        m_arbitration.pActiveView = nullptr;
    if (m_arbitration.pLastPhysicalView == pView)
        m_arbitration.pLastPhysicalView = nullptr;
    m_windowViews.erase(it);
}

void CDesktopManagerThread::SpawnWindowView(const Json::Value& message) {
    const std::optional<WindowId_t> window = ReadWindowHandle(message);
    if (!window) {
        LogWithLevel(LogLevel_Warning, "Unable to spawn window view - invalid HWND.\n");
        return;
    }
    const auto it = m_windowMap.find(*window);
    if (it == m_windowMap.end()) {
        LogWithLevel(LogLevel_Warning,
                     "Unable to spawn window view - HWND not found in window map.\n");
        return;
    }
    // One overlay key per window: a second view could not have an overlay of its own, so the
    // dashboard is pointed at the one that shows it.
    for (const std::unique_ptr<CWindowView>& pView : m_windowViews) {
        if (pView->GetWindow() != *window)
            continue;
        LogWithLevel(LogLevel_Warning, "A window view for %s exists already.\n",
                     it->second.sTitle.c_str());
        SendWindowViewCreated(pView->GetOverlayHandle(), *window);
        return;
    }
    StartWindowView(it->second);
}

void CDesktopManagerThread::StartWindowView(const WindowRecord_t& record) {
    const std::optional<gpu::AdapterDesc_t> adapter =
        FindHeadsetAdapter("Error getting HMD adapter index.", "Failed to get HMD adapter.");
    if (!adapter)
        return;
    gpu::CRef<gpu::IDevice> pDevice = CreateHeadsetDevice(*adapter);
    if (!pDevice)
        return;
    auto pView =
        std::make_unique<CWindowView>(record.window, record.sTitle, record.IsInteractable(),
                                      std::move(pDevice), m_ulPointerOverlay, *m_pDisplay);
    // Start runs the view's Init, which fails without an overlay of its own.
    if (!pView->Start()) {
        LogWithLevel(LogLevel_Error, "Unable to start window view for %s.\n",
                     record.sTitle.c_str());
        pView->Shutdown();
        return;
    }
    const vr::VROverlayHandle_t ulOverlay = pView->GetOverlayHandle();
    m_windowViews.push_back(std::move(pView));
    SetDesktopCursorsEnabled(false);
    SendWindowList();
    SendWindowViewCreated(ulOverlay, record.window);
}

void CDesktopManagerThread::DestroyWindowView(const Json::Value& message) {
    const std::optional<WindowId_t> window = ReadWindowHandle(message);
    if (!window) {
        LogWithLevel(LogLevel_Warning, "Unable to destroy window view - invalid HWND.\n");
        return;
    }
    for (auto it = m_windowViews.begin(); it != m_windowViews.end();) {
        auto current = it++;
        if ((*current)->GetWindow() == *window)
            RemoveWindowView(current);
    }
    if (m_windowViews.empty())
        SetDesktopCursorsEnabled(true);
    SendWindowList();
}

void CDesktopManagerThread::SendWindowList() {
    Json::Value message;
    message["type"] = "update_window_list";
    for (const auto& [window, record] : m_windowMap) {
        Json::Value entry;
        entry["hwnd"] = std::to_string(window);
        entry["title"] = record.sTitle;
        entry["product_name"] = record.sProductName;
        std::string sKey;
        for (const std::unique_ptr<CWindowView>& pView : m_windowViews) {
            if (pView->GetWindow() == window)
                sKey = GetOverlayKey(pView->GetOverlayHandle());
        }
        entry["overlay_key"] = sKey;
        message["windows"].append(std::move(entry));
    }
    if (m_mailbox.SendJsonMessage(k_pchDashboardMailbox, message) != vr::VRMailboxError_None)
        LogWithLevel(LogLevel_Warning, "Unable to send updated window list to the dashboard UI.\n");
}

void CDesktopManagerThread::SendWindowViewCreated(vr::VROverlayHandle_t ulOverlay,
                                                  WindowId_t window) {
    Json::Value message;
    message["type"] = "window_view_created";
    message["hwnd"] = std::to_string(window);
    message["overlay_key"] = GetOverlayKey(ulOverlay);
    if (m_mailbox.SendJsonMessage(k_pchDashboardMailbox, message) != vr::VRMailboxError_None)
        LogWithLevel(LogLevel_Warning,
                     "Unable to send window view created message to the dashboard UI.\n");
}

#endif
