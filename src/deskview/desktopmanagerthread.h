#pragma once

#include "deskview/desktopgeometry.h"
#include "deskview/windowrecord.h"

#include "gpu/device.h"
#include "tandril/events.h"
#include "tandril/handles.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcore/thread.h"
#include "vrcore/timer.h"

#include <atomic>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class CCursorWatcher;
class CDesktopView;
class CWindowMapReader;
class CWindowView;
class CInputInjector;
class CViewBase;
class CWindowSwitcher;
class CXDisplay;
class IInteractableOverlay;

/// Whether this build shows single windows as well as whole monitors.
#ifdef DESKVIEW_WINDOW_VIEWS
inline constexpr bool k_bWindowViewsBuild = true;
#else
inline constexpr bool k_bWindowViewsBuild = false;
#endif

/// The one long-lived thread of a capture library. It owns every view: one desktop view per RandR
/// monitor and, in the window-views build, the window views that the dashboard asked for. Each
/// pass it serves the "desktopview" mailbox, refreshes the window map, rebuilds the desktop views
/// after a monitor change, works out the virtual desktop, runs the input pass over every view and
/// offers the window switcher when the foreground window cannot take input.
///
/// Everything below runs on this thread, except the four flag setters, which any thread may call.
class CDesktopManagerThread : public CThread {
public:
    CDesktopManagerThread();
    ~CDesktopManagerThread() override;

    void RequestShutdown() { m_bShutdownRequested.exchange(true); }
    void SetDeviceChanged() { m_bDeviceChanged.exchange(true); }
    void EnableRawMouseChecks() { m_bRawMouseChecksEnabled.exchange(true); }
    void SetRawMouseMoved() {
        m_nRawMouseMovedTicks.store(GetTicks());
        m_bRawMouseMoved.exchange(true);
    }

    /// This thread's own X connection.
    CXDisplay& GetDisplay() const { return *m_pDisplay; }
    CVRMailbox& GetMailbox() { return m_mailbox; }

    /// Once the thread has ended.
    void DestroyPointerOverlay();

protected:
    bool Init() override;
    int Run() override;

private:
    // The desktop views and the loop (desktopmanagerthread.cpp).
    bool InitResources();
    void ReleaseViewsAndPointer();
    bool UpdateDesktopViews();
    void ShutdownDesktopViews();
    void ComputeVirtualDesktopBounds();
    uint32_t RunPass();
    void CheckForegroundWindow();

    // The input pass (inputpass.cpp).
    void HandleInput(bool* pbAnyVisible);
    /// Drains the events of a view read as hidden, up to an OverlayShown, which it returns.
    std::optional<vr::VREvent_t> PollHiddenViewEvents(IInteractableOverlay& view,
                                                      std::vector<IInteractableOverlay*>& closed);
    void HandleViewEvent(IInteractableOverlay& view, const vr::VREvent_t& event);
    void SamplePhysicalMouse(IInteractableOverlay& view);
    void HandlePhysicalOverride();
    void HandleClosedOverlays(const std::vector<IInteractableOverlay*>& closed);
    void ResetArbitration();
    void UpdateLockedMouseCursor(IInteractableOverlay& view, const DesktopPoint_t& position);
    void SendKeyboardCharInput(IInteractableOverlay& view, const vr::VREvent_t& event);

    // The window map, the window views and the dashboard's requests for them (windowlist.cpp).
    // In the duplication build the map serves only the foreground check.
    void RegisterWindowViewHandlers();
    void UpdateWindowList();
    /// The window views that take part in the input pass, in list order.
    void AppendInteractableWindowViews(std::vector<IInteractableOverlay*>& views);
    /// A window view's overlay was closed: the view ends and the dashboard gets the new list.
    void OnWindowViewClosed(IInteractableOverlay& view);
    void ShutdownWindowViews();
    void SpawnWindowView(const Json::Value& message);
    void DestroyWindowView(const Json::Value& message);
    void StartWindowView(const WindowRecord_t& record);
    /// Ends the view and forgets it; the input pass no longer names it.
    void RemoveWindowView(std::list<std::unique_ptr<CWindowView>>::iterator it);
    void SetDesktopCursorsEnabled(bool bEnabled);
    void SendWindowList();
    void SendWindowViewCreated(vr::VROverlayHandle_t ulOverlay, WindowId_t window);

    // The pointer overlay's image, from the X cursor (cursorupdate.cpp).
    void UpdateCursorFromSystem();

    std::atomic<bool> m_bShutdownRequested = false;
    std::atomic<bool> m_bDeviceChanged = false;
    std::atomic<bool> m_bRawMouseChecksEnabled = false;
    std::atomic<bool> m_bRawMouseMoved = false;
    /// When the last raw motion was reported: a view's sample from before it does not show it.
    std::atomic<int64_t> m_nRawMouseMovedTicks = 0;

    CVRMailbox m_mailbox;
    std::unique_ptr<CXDisplay> m_pDisplay;
    std::unique_ptr<CInputInjector> m_pInjector;
    std::unique_ptr<CWindowSwitcher> m_pWindowSwitcher;
    bool m_bMouseButtonsSwapped = false;

    gpu::CRef<gpu::IDevice> m_pHeadsetDevice;
    gpu::CRef<gpu::IContext> m_pHeadsetContext;

    // Who drives the pointer: the laser or the physical mouse. UpdateDesktopViews resets it.
    struct Arbitration_t {
        DesktopPoint_t lastPhysicalPosition;
        IInteractableOverlay* pLastPhysicalView = nullptr;
        uint64_t ulLastPhysicalTicks = 0;
        DesktopPoint_t lastLaserPosition;
        IInteractableOverlay* pActiveView = nullptr;
        uint64_t ulLastLaserTicks = 0;
        bool bPhysicalMouseMode = false;
        double flLaserSwitchSeconds = 0;
    };
    Arbitration_t m_arbitration;

    uint32_t m_unCursorWidth = 0; ///< The X cursor's size in pixels.
    uint32_t m_unCursorHeight = 0;
    vr::VROverlayHandle_t m_ulPointerOverlay = 0;
    std::unique_ptr<CCursorWatcher> m_pCursorWatcher;
    /// One texture for each X cursor image seen, by its serial; kept for the manager's life.
    std::unordered_map<unsigned long, gpu::CRef<gpu::ITexture>> m_cursorTextures;
    unsigned long m_ulCursorSerial = 0; ///< Of the X cursor image last seen.
    bool m_bCursorIsIbeam = false;      ///< The last X cursor was the text cursor.
    DesktopRect_t m_virtualDesktopBounds;

    std::vector<std::unique_ptr<CDesktopView>> m_desktopViews; ///< Numbered 1, 2, ... in order.
    bool m_bViewMissing = false; ///< A monitor's view did not start in the last rebuild.
    std::unique_ptr<CWindowMapReader> m_pWindowMapReader;
    std::unordered_map<WindowId_t, WindowRecord_t> m_windowMap;
    /// The foreground window when the switcher was last considered; it is offered once per change.
    WindowId_t m_lastForegroundWindow = 0;
#ifdef DESKVIEW_WINDOW_VIEWS
    std::list<std::unique_ptr<CWindowView>> m_windowViews;
#endif
};
