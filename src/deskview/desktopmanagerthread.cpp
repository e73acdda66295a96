#include "deskview/desktopmanagerthread.h"

#include "deskview/desktopview.h"
#include "deskview/headsetadapter.h"
#include "deskview/inputinjector.h"
#include "deskview/randrmonitors.h"
#include "deskview/windowswitcher.h"
#include "deskview/windowview.h"
#include "deskview/x11/cursorwatcher.h"
#include "deskview/x11/windowmap.h"
#include "deskview/xdisplay.h"

#include "tandril/overlay.h"
#include "tandril/settings.h"
#include "tandril/system.h"
#include "tandril/tandril_api.h"
#include "vrcore/log.h"
#include "vrcore/threadwatchdog.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <climits>

namespace {

constexpr const char* k_pchMailboxName = "desktopview";
constexpr const char* k_pchPointerOverlayKey = "system.desktop.pointer";
constexpr const char* k_pchPointerOverlayName = "Desktop Pointer";
constexpr float k_flPointerOverlayWidthMetres = 0.03f;
constexpr vr::HmdVector2_t k_vPointerHotspot = {0.5f, 0.5f};
constexpr float k_flWatchdogSeconds = 15.0f;

// Between passes: while a view is visible, while none is, and while there is no view to drive.
constexpr uint32_t k_unVisiblePassMs = 2;
constexpr uint32_t k_unHiddenPassMs = 100;
constexpr uint32_t k_unIdlePassMs = 1000;

bool ReadMouseButtonsSwapped(Display* pDisplay) {
    unsigned char rMap[8] = {};
    const int nButtons = XGetPointerMapping(pDisplay, rMap, sizeof(rMap));
    return nButtons >= 3 && rMap[0] == 3 && rMap[2] == 1;
}

WindowId_t ReadForegroundWindow(const CXDisplay& display) {
    Atom actualType = None;
    int nFormat = 0;
    unsigned long ulCount = 0;
    unsigned long ulAfter = 0;
    unsigned char* pData = nullptr;
    WindowId_t window = 0;
    if (XGetWindowProperty(display.Get(), display.GetRoot(), display.Atom("_NET_ACTIVE_WINDOW"), 0,
                           1, False, XA_WINDOW, &actualType, &nFormat, &ulCount, &ulAfter,
                           &pData) == Success &&
        pData) {
        // Format 32 arrives as longs.
        if (actualType == XA_WINDOW && nFormat == 32 && ulCount == 1)
            window = *reinterpret_cast<unsigned long*>(pData);
        XFree(pData);
    }
    return window;
}

} // namespace

CDesktopManagerThread::CDesktopManagerThread() = default;

CDesktopManagerThread::~CDesktopManagerThread() {
    RequestShutdown();
    Join();
}

bool CDesktopManagerThread::Init() {
    LogInfo("Initializing desktop manager...\n");
    m_bShutdownRequested.exchange(false);
    if (m_mailbox.Register(k_pchMailboxName) != vr::VRMailboxError_None)
        LogWithLevel(LogLevel_Warning, "Unable to open desktopview mailbox.\n");
    if constexpr (k_bWindowViewsBuild)
        RegisterWindowViewHandlers();

    std::string sError;
    m_pDisplay = CXDisplay::Open(&sError);
    if (!m_pDisplay) {
        LogWithLevel(LogLevel_Error, "The desktop manager has no X display: %s\n", sError.c_str());
        return false;
    }
    m_pInjector = CInputInjector::Create(*m_pDisplay);
    m_pWindowSwitcher = std::make_unique<CWindowSwitcher>();
    m_bMouseButtonsSwapped = ReadMouseButtonsSwapped(m_pDisplay->Get());
    unsigned int unCursorWidth = 0;
    unsigned int unCursorHeight = 0;
    XQueryBestCursor(m_pDisplay->Get(), m_pDisplay->GetRoot(), 32, 32, &unCursorWidth,
                     &unCursorHeight);
    m_unCursorWidth = unCursorWidth;
    m_unCursorHeight = unCursorHeight;

    if (vr::IVROverlay* pOverlays = vr::VROverlay()) {
        pOverlays->CreateOverlay(k_pchPointerOverlayKey, k_pchPointerOverlayName,
                                 &m_ulPointerOverlay);
        pOverlays->SetOverlayWidthInMeters(m_ulPointerOverlay, k_flPointerOverlayWidthMetres);
        pOverlays->SetOverlayTransformCursor(m_ulPointerOverlay, &k_vPointerHotspot);
    }
    if (!InitResources()) {
        ReleaseViewsAndPointer();
        return false;
    }
    if (m_bViewMissing)
        m_bDeviceChanged.exchange(true);
    UpdateWindowList();
    return true;
}

bool CDesktopManagerThread::InitResources() {
    const std::optional<gpu::AdapterDesc_t> adapter =
        FindHeadsetAdapter("Error getting HMD adapter index.", "Error enumerating HMD adapter.");
    if (!adapter)
        return false;
    m_pHeadsetContext = nullptr;
    m_pHeadsetDevice = CreateHeadsetDevice(*adapter);
    if (!m_pHeadsetDevice)
        return false;
    m_pHeadsetContext = &m_pHeadsetDevice->GetImmediateContext();

    UpdateCursorFromSystem();
    if (!UpdateDesktopViews()) {
        LogWithLevel(LogLevel_Error, "Failed to initialize desktop views.\n");
        return false;
    }
    if constexpr (k_bWindowViewsBuild) {
        vr::IVRSettings* pSettings = vr::VRSettings();
        if (pSettings && pSettings->GetBool("dashboard", "enableWindowView", nullptr)) {
            if (!m_pDisplay->GetExtensions().bComposite02) {
                LogWithLevel(LogLevel_Warning, "GraphicsCaptureSession is not supported.\n");
                return false;
            }
        }
    }
    return true;
}

void CDesktopManagerThread::ReleaseViewsAndPointer() {
    ShutdownDesktopViews();
    DestroyPointerOverlay();
}

void CDesktopManagerThread::DestroyPointerOverlay() {
    if (!m_ulPointerOverlay)
        return;
    LogInfo("Destroying pointer overlay for desktop.\n");
    if (vr::IVROverlay* pOverlays = vr::VROverlay())
        pOverlays->DestroyOverlay(m_ulPointerOverlay);
    m_ulPointerOverlay = 0;
}

int CDesktopManagerThread::Run() {
    SetCurrentThreadDescription("DesktopManagerThread");
    EnsureThreadWatchdogStarted();
    CThreadWatchdogRegistration watchdog("CDesktopManagerThread", k_flWatchdogSeconds);
    while (!m_bShutdownRequested.load()) {
        watchdog.Checkin();
        Sleep(RunPass());
    }
    ThreadWatchdogSetProcessPhase("shutdown");
    ShutdownDesktopViews();
    if constexpr (k_bWindowViewsBuild)
        ShutdownWindowViews();
    return 0;
}

uint32_t CDesktopManagerThread::RunPass() {
    m_mailbox.PumpMessages();
    UpdateWindowList();
    // While no window view is open the desktop views draw the cursor themselves, and the changes
    // that this connection hears are only taken off it. A window view turns their cursors off
    // also where the setting did not ask for window views, since the dashboard's list opens one.
    bool bReadsCursor = false;
#ifdef DESKVIEW_WINDOW_VIEWS
    bReadsCursor = !m_windowViews.empty();
#endif
    if (bReadsCursor)
        UpdateCursorFromSystem();
    else if (m_pCursorWatcher)
        m_pCursorWatcher->TakeChanges();
    // The change is taken before the monitors are read: one that comes while the views are rebuilt
    // may be missing from what the rebuild read, and sets the flag again for the next pass.
    if (m_bDeviceChanged.exchange(false)) {
        if (!UpdateDesktopViews()) {
            m_bDeviceChanged.exchange(true);
            return k_unIdlePassMs;
        }
        // A view that could not start, such as one made before the compositor had its text
        // cursor, is tried again a second later.
        if (m_bViewMissing)
            m_bDeviceChanged.exchange(true);
    }
    {
        CThreadWatchdogLocation location("ComputeVirtualDesktopBounds");
        if (m_desktopViews.empty())
            return k_unIdlePassMs;
        ComputeVirtualDesktopBounds();
    }
    bool bAnyVisible = false;
    HandleInput(&bAnyVisible);
    if (!bAnyVisible)
        return k_unHiddenPassMs;
    CheckForegroundWindow();
    return k_unVisiblePassMs;
}

void CDesktopManagerThread::ComputeVirtualDesktopBounds() {
    DesktopRect_t bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const std::unique_ptr<CDesktopView>& pView : m_desktopViews) {
        OutputDesc_t desc;
        if (!pView->GetOutputDesc(&desc))
            continue;
        bounds.left = std::min(bounds.left, desc.desktopCoordinates.left);
        bounds.top = std::min(bounds.top, desc.desktopCoordinates.top);
        bounds.right = std::max(bounds.right, desc.desktopCoordinates.right);
        bounds.bottom = std::max(bounds.bottom, desc.desktopCoordinates.bottom);
    }
    m_virtualDesktopBounds = bounds;
}

// The switcher is offered once for each window that comes to the foreground and cannot be driven,
// not on every pass while it stays there.
void CDesktopManagerThread::CheckForegroundWindow() {
    if (m_arbitration.bPhysicalMouseMode)
        return;
    const WindowId_t foreground = ReadForegroundWindow(*m_pDisplay);
    if (foreground == m_lastForegroundWindow)
        return;
    // The window manager may name a window active before it lists it: it is looked at again on
    // the next pass, once the map has it.
    const auto it = m_windowMap.find(foreground);
    if (it == m_windowMap.end())
        return;
    m_lastForegroundWindow = foreground;
    if (it->second.IsInteractable())
        return;
    LogWithLevel(LogLevel_Warning,
                 "Unable to interact with foreground window. Displaying window switcher.\n");
    m_pWindowSwitcher->Show();
}

void CDesktopManagerThread::ShutdownDesktopViews() {
    for (const std::unique_ptr<CDesktopView>& pView : m_desktopViews) {
        ThreadWatchdogCheckin();
        pView->Shutdown();
    }
    m_desktopViews.clear();
}

bool CDesktopManagerThread::UpdateDesktopViews() {
    CThreadWatchdogLocation location("UpdateDesktopViews");
    ResetArbitration();
    {
        CThreadWatchdogLocation clear("UpdateDesktopViews: clear out existing views.");
        LogInfo("Shutting down existing desktop views.\n");
        ShutdownDesktopViews();
    }
    CThreadWatchdogLocation create("UpdateDesktopViews: create desktop views.");
    m_bViewMissing = false;
    const std::optional<gpu::AdapterDesc_t> adapter =
        FindHeadsetAdapter("Error getting HMD adapter index.", "Failed to get HMD adapter.");
    if (!adapter)
        return false;
    for (const CDesktopView::Monitor_t& monitor : ListMonitors(*m_pDisplay)) {
        ThreadWatchdogCheckin();
        gpu::CRef<gpu::IDevice> pDevice = CreateHeadsetDevice(*adapter);
        if (!pDevice) {
            CThreadWatchdogLocation fatal("UpdateDesktopViews: fatal error.");
            LogWithLevel(LogLevel_Error, "Encountered a fatal error updating desktop views.\n");
            ShutdownDesktopViews();
            return false;
        }
        const uint32_t unDesktopIndex = static_cast<uint32_t>(m_desktopViews.size()) + 1;
        auto pView = std::make_unique<CDesktopView>(unDesktopIndex, monitor, m_ulPointerOverlay,
                                                    std::move(pDevice));
        // A view that does not start leaves its number to the next monitor.
        if (pView->Start())
            m_desktopViews.push_back(std::move(pView));
        else
            m_bViewMissing = true;
    }
    return true;
}
