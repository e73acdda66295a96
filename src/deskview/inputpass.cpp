// The input pass: laser events on the views' overlays become X input, and the physical mouse
// takes the pointer over from the laser when a person moves it.

#include "deskview/desktopmanagerthread.h"

#include "deskview/desktopview.h"
#include "deskview/inputinjector.h"
#include "deskview/keyboardtext.h"
#include "deskview/viewbase.h"

#include "vrcore/log.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/timer.h"

namespace {

// Matches the 120 units that the injector counts as one notch, so a scroll of 0.5 becomes 60 and
// waits there for more.
constexpr float k_flScrollUnitsPerNotch = 120.0f;

uint64_t NowTicks() {
    return static_cast<uint64_t>(GetTicks());
}

DesktopPoint_t CentreOf(const DesktopRect_t& rect) {
    return {rect.left + rect.Width() / 2, rect.top + rect.Height() / 2};
}

// Guards the divisions by width and height in NormalisePosition.
bool HasSize(const DesktopRect_t& rect) {
    return rect.Width() != 0 && rect.Height() != 0;
}

// The flags that press or release an overlay's mouse button; none for a button it does not know.
uint32_t ButtonFlags(vr::EVRMouseButton eButton, bool bDown, bool bSwapped) {
    uint32_t unLeft = bDown ? MouseInput_LeftDown : MouseInput_LeftUp;
    uint32_t unRight = bDown ? MouseInput_RightDown : MouseInput_RightUp;
    // Just left and right trade places; the middle button is the same either way.
    if (bSwapped)
        std::swap(unLeft, unRight);
    switch (eButton) {
    case vr::VRMouseButton_Left:
        return unLeft;
    case vr::VRMouseButton_Right:
        return unRight;
    case vr::VRMouseButton_Middle:
        return bDown ? MouseInput_MiddleDown : MouseInput_MiddleUp;
    default:
        return 0;
    }
}

// Where on the virtual desktop an overlay's mouse position lies; overlay y grows upward.
bool MapToVirtualDesktop(IInteractableOverlay& view, const vr::MouseEventData_t& mouse,
                         const DesktopRect_t& bounds, DesktopPoint_t* pPosition,
                         MouseInput_t* pInput) {
    vr::HmdVector2_t vScale{};
    // Each zero refused here would be a divisor below, the bounds' size inside NormalisePosition.
    if (!view.GetMouseScale(&vScale) || vScale.v[0] == 0 || vScale.v[1] == 0 || !HasSize(bounds))
        return false;
    const float flU = mouse.x / vScale.v[0];
    const float flV = mouse.y / vScale.v[1];
    OutputDesc_t desc;
    if (!view.GetOutputDesc(&desc))
        return false;
    const DesktopRect_t& rect = desc.desktopCoordinates;
    // With a scale of 1920 by 1080, the mouse at (480, 810) gives fractions 0.25 and 0.75. On a
    // 1920 by 1080 output whose corner is at (1920, 0), that is x = 480 + 1920 = 2400 and y = 0 +
    // 270 = 270, a quarter of the way down.
    pPosition->x = static_cast<int32_t>(static_cast<float>(rect.Width()) * flU) + rect.left;
    pPosition->y =
        rect.top - static_cast<int32_t>((flV - 1.0f) * static_cast<float>(rect.Height()));
    NormalisePosition(*pPosition, bounds, &pInput->nDx, &pInput->nDy);
    return true;
}

void LogSendFailure(const CInputInjector& injector) {
    LogWithLevel(LogLevel_Warning, "SendInput failed: %d events inserted, error code = %s\n", 0,
                 injector.GetLastError());
    LogWithLevel(LogLevel_Warning, "AttemptSendInput failed.\n");
}

// The events whose mouse position HandleViewEvent needs. The others use a different part of the
// event's data or none, so mapping them would read a position that is not there.
bool IsMappedEvent(uint32_t eType) {
    return eType == vr::VREvent_MouseMove || eType == vr::VREvent_MouseButtonDown ||
           eType == vr::VREvent_MouseButtonUp || eType == vr::VREvent_LockMousePosition;
}

} // namespace

void CDesktopManagerThread::ResetArbitration() {
    m_arbitration = {};
}

// One pass over the views: each visible view's events are handled and the physical mouse sampled,
// then the two are weighed against each other, and closed views are dealt with last.
void CDesktopManagerThread::HandleInput(bool* pbAnyVisible) {
    CThreadWatchdogLocation location("HandleInput");
    m_pInjector->RestoreSpareKeys();
    std::vector<IInteractableOverlay*> views;
    for (const std::unique_ptr<CDesktopView>& pView : m_desktopViews)
        views.push_back(pView.get());
    if constexpr (k_bWindowViewsBuild)
        AppendInteractableWindowViews(views);

    bool bAnyVisible = false;
    // Closes are gathered and handled at the end, after the loop and the override step have
    // finished using the view pointers.
    std::vector<IInteractableOverlay*> closed;
    for (IInteractableOverlay* pView : views) {
        std::optional<vr::VREvent_t> shown;
        if (!pView->IsVisible()) {
            // A hidden view's queue is read too, so that typing and closing still work and stale
            // pointer events do not pile up. If it turns out to have been shown meanwhile, it goes
            // on as a visible view in this same pass.
            shown = PollHiddenViewEvents(*pView, closed);
            if (!shown)
                continue;
        }
        OutputDesc_t desc;
        // Without an output there is nowhere to map its events, so the view is passed over and
        // does not count as visible.
        if (!pView->GetOutputDesc(&desc))
            continue;
        bAnyVisible = true;
        pView->UpdateMouseLock();
        // This event was taken from the queue before those still in it, so it is handled first.
        if (shown)
            HandleViewEvent(*pView, *shown);
        vr::VREvent_t event{};
        while (pView->PollNextOverlayEvent(&event, sizeof(event))) {
            ThreadWatchdogCheckin();
            CThreadWatchdogLocation handling("Handling overlay events");
            if (event.eType == vr::VREvent_OverlayClosed)
                closed.push_back(pView);
            else
                HandleViewEvent(*pView, event);
        }
        // Sampled after the view's own events, so that laser moves from this pass already have
        // their times recorded.
        SamplePhysicalMouse(*pView);
    }
    // Runs once after all views, so that it compares the latest laser move with the newest
    // physical sample among them.
    HandlePhysicalOverride();
    HandleClosedOverlays(closed);
    if (pbAnyVisible)
        *pbAnyVisible = bAnyVisible;
}

std::optional<vr::VREvent_t>
CDesktopManagerThread::PollHiddenViewEvents(IInteractableOverlay& view,
                                            std::vector<IInteractableOverlay*>& closed) {
    vr::VREvent_t event{};
    // Events other than these three kinds are dropped: a pointer move queued for a hidden view
    // must not move the desktop's pointer.
    while (view.PollNextOverlayEvent(&event, sizeof(event))) {
        if (event.eType == vr::VREvent_OverlayShown) {
            // The compositor showed the view after it was read as hidden: this event and those
            // after it belong to a visible view.
            return event;
        }
        if (event.eType == vr::VREvent_OverlayClosed) {
            CThreadWatchdogLocation closing("Handling overlay closed");
            closed.push_back(&view);
        } else if (event.eType == vr::VREvent_KeyboardCharInput) {
            CThreadWatchdogLocation typing("Handling keyboard char input");
            SendKeyboardCharInput(view, event);
        }
    }
    return std::nullopt;
}

void CDesktopManagerThread::HandleViewEvent(IInteractableOverlay& view,
                                            const vr::VREvent_t& event) {
    // The default flags ask for an absolute move, so a button event also puts the pointer where
    // the laser points before it presses or releases.
    MouseInput_t input;
    DesktopPoint_t position;
    if (IsMappedEvent(event.eType) &&
        !MapToVirtualDesktop(view, event.data.mouse, m_virtualDesktopBounds, &position, &input)) {
        LogInfo("Unable to compute virtual coords or normalized coords...\n");
        return;
    }
    uint32_t unDpiX = 0;
    uint32_t unDpiY = 0;
    view.GetDpi(&unDpiX, &unDpiY);
    // Captures by reference, so it sends the input as the branch has changed it by the time of the
    // call.
    const auto send = [&] {
        if (!m_pInjector->SendMouse(input, m_virtualDesktopBounds))
            LogSendFailure(*m_pInjector);
    };
    const auto moveToCentre = [&] {
        OutputDesc_t desc;
        view.GetOutputDesc(&desc);
        position = CentreOf(desc.desktopCoordinates);
        // If the desktop has no size, the normalised position stays as it was, and SendMouse skips
        // the warp for the same reason.
        if (HasSize(m_virtualDesktopBounds))
            NormalisePosition(position, m_virtualDesktopBounds, &input.nDx, &input.nDy);
    };
    Arbitration_t& state = m_arbitration;
    switch (event.eType) {
    case vr::VREvent_MouseMove: {
        CThreadWatchdogLocation label("Handling mouse move");
        view.OnMouseMove();
        // Comes before the test for physical mode, so a laser that strays beyond the radius ends
        // the lock in either mode.
        if (view.IsMouseLocked()) {
            DesktopPoint_t locked;
            view.GetLockedMousePosition(&locked);
            if (IsBeyondLockRadius(position, locked, GetLockRadius(unDpiX)))
                view.UnlockMouse();
        }
        // While the physical mouse has the pointer, laser moves are ignored; otherwise a hand that
        // trembles would pull it away. A button press is what takes it back.
        if (state.bPhysicalMouseMode)
            break;
        if (view.IsMouseLocked())
            UpdateLockedMouseCursor(view, position);
        state.pActiveView = &view;
        state.lastLaserPosition = position;
        // HandlePhysicalOverride accepts just physical samples newer than this, so each laser move
        // outdates the samples before it.
        state.ulLastLaserTicks = NowTicks();
        send();
        break;
    }
    case vr::VREvent_MouseButtonDown: {
        CThreadWatchdogLocation label("Handling mouse button down");
        input.unFlags |= ButtonFlags(event.data.mouse.eButton, true, m_bMouseButtonsSwapped);
        // A press hands the pointer back to the laser. Its position and time are recorded as for a
        // move, or HandlePhysicalOverride could switch straight back on an older sample.
        if (state.bPhysicalMouseMode) {
            state.bPhysicalMouseMode = false;
            state.pActiveView = &view;
            state.lastLaserPosition = position;
            state.flLaserSwitchSeconds = GetSecondsSinceStart();
            state.ulLastLaserTicks = NowTicks();
            // Ends the cursor override that HandlePhysicalOverride renews on each pass in physical
            // mode.
            view.UpdateOverlayCursorPositionOverride(false, nullptr);
            LogInfo("Switching from physical mouse to laser mouse at %d, %d\n", position.x,
                    position.y);
        }
        if (view.IsMouseLocked())
            UpdateLockedMouseCursor(view, position);
        send();
        break;
    }
    case vr::VREvent_MouseButtonUp: {
        CThreadWatchdogLocation label("Handling mouse button up");
        // Sent in physical mode too, without leaving it: if the physical mouse took over between
        // press and release, the button would otherwise stay down.
        input.unFlags |= ButtonFlags(event.data.mouse.eButton, false, m_bMouseButtonsSwapped);
        if (view.IsMouseLocked())
            UpdateLockedMouseCursor(view, position);
        send();
        break;
    }
    case vr::VREvent_FocusEnter: {
        CThreadWatchdogLocation label("Handling overlay focus enter");
        view.OnFocusEnter();
        // Gaining focus must not move the pointer while a person is using the physical mouse.
        if (!state.bPhysicalMouseMode) {
            moveToCentre();
            send();
        }
        break;
    }
    case vr::VREvent_FocusLeave: {
        CThreadWatchdogLocation label("Handling overlay focus leave");
        view.OnFocusLeave();
        break;
    }
    case vr::VREvent_ScrollDiscrete:
    case vr::VREvent_ScrollSmooth: {
        CThreadWatchdogLocation label(event.eType == vr::VREvent_ScrollDiscrete
                                          ? "Handling scroll discrete"
                                          : "Handling scroll smooth");
        // Replaces the default flags to leave out the move. The position was not mapped for a
        // scroll and is still zero, so a move would warp the pointer to the desktop's corner.
        input.unFlags = MouseInput_Wheel | MouseInput_VirtualDesk | MouseInput_Absolute;
        input.nMouseData =
            static_cast<int32_t>(event.data.scroll.flDeltaY * k_flScrollUnitsPerNotch);
        if (!state.bPhysicalMouseMode)
            send();
        break;
    }
    case vr::VREvent_LockMousePosition: {
        CThreadWatchdogLocation label("Handling lock mouse");
        view.LockMouse(&position);
        break;
    }
    case vr::VREvent_UnlockMousePosition: {
        CThreadWatchdogLocation label("Handling unlock mouse");
        view.RequestUnlockMouse();
        break;
    }
    case vr::VREvent_OverlayShown: {
        CThreadWatchdogLocation label("Handling overlay shown");
        view.OnOverlayShown();
        // Must precede the assignments below, which it would wipe. It drops the physical samples
        // and mode left from before the view was shown.
        ResetArbitration();
        moveToCentre();
        state.lastLaserPosition = position;
        send();
        state.bPhysicalMouseMode = false;
        state.pActiveView = &view;
        state.flLaserSwitchSeconds = GetSecondsSinceStart();
        // Taken after the move to the centre was sent, so that samples from before it do not pass
        // for physical motion.
        state.ulLastLaserTicks = NowTicks();
        LogInfo("Switching to laser mouse when first showing overlay.\n");
        break;
    }
    case vr::VREvent_KeyboardCharInput: {
        CThreadWatchdogLocation label("Handling keyboard char input");
        SendKeyboardCharInput(view, event);
        break;
    }
    default:
        break;
    }
}

void CDesktopManagerThread::SamplePhysicalMouse(IInteractableOverlay& view) {
    CThreadWatchdogLocation label("Handling raw mouse move");
    // With the checks off, there is no flag to wait for and the pointer is sampled on each call.
    const bool bChecked = m_bRawMouseChecksEnabled.load();
    // The motion is taken before its time is read: one that comes while this pass samples sets
    // the flag again and is sampled in the next pass, never cleared unseen.
    if (bChecked && !m_bRawMouseMoved.exchange(false))
        return;
    const int64_t nMovedTicks = m_nRawMouseMovedTicks.load();
    DesktopPoint_t position;
    uint64_t ulTicks = 0;
    view.GetPhysicalMouseInfo(&position, &ulTicks);
    // The view samples the pointer on its own thread, maybe before the motion reached it, or
    // before a laser move reached the server; only a sample from after the motion shows where the
    // physical mouse went, so an older one leaves the motion to the next pass.
    if (static_cast<int64_t>(ulTicks) < nMovedTicks) {
        if (bChecked)
            m_bRawMouseMoved.store(true);
        return;
    }
    // The newest sample among the views wins: after one at tick 500, one at 480 is ignored, and so
    // is a second at 500.
    if (ulTicks > m_arbitration.ulLastPhysicalTicks) {
        m_arbitration.lastPhysicalPosition = position;
        m_arbitration.pLastPhysicalView = &view;
        m_arbitration.ulLastPhysicalTicks = ulTicks;
    }
}

void CDesktopManagerThread::HandlePhysicalOverride() {
    CThreadWatchdogLocation label("Handling physical mouse override");
    Arbitration_t& state = m_arbitration;
    IInteractableOverlay* pActive = state.pActiveView;
    if (!pActive)
        return;
    OutputDesc_t desc;
    // An active view that is hidden or has lost its output ends the contest; the next laser move
    // or shown overlay starts it afresh.
    if (!pActive->IsVisible() || !pActive->GetOutputDesc(&desc)) {
        ResetArbitration();
        return;
    }
    if (!state.bPhysicalMouseMode) {
        uint32_t unDpiX = 0;
        uint32_t unDpiY = 0;
        pActive->GetDpi(&unDpiX, &unDpiY);
        // Both conditions are needed. The laser's own warps move the same pointer, so a sample
        // near its last position may be just their echo, and one at tick 990 says nothing about a
        // laser move at 1000.
        if (!IsBeyondRadius(state.lastPhysicalPosition, state.lastLaserPosition,
                            GetPhysicalOverrideRadius(unDpiX)) ||
            state.ulLastPhysicalTicks <= state.ulLastLaserTicks)
            return;
        LogInfo("Switching from laser mouse to physical mouse at %d, %d (from %d, %d). Physical "
                "timestamp was %d ticks newer.\n",
                state.lastPhysicalPosition.x, state.lastPhysicalPosition.y,
                state.lastLaserPosition.x, state.lastLaserPosition.y,
                static_cast<int>(state.ulLastPhysicalTicks - state.ulLastLaserTicks));
        state.bPhysicalMouseMode = true;
    }
    // Sampled anew from the active view, as the stored position may be from another view or an
    // earlier pass. This runs on each pass in physical mode, so the overlay's cursor follows the
    // mouse.
    DesktopPoint_t position;
    uint64_t ulTicks = 0;
    pActive->GetPhysicalMouseInfo(&position, &ulTicks);
    pActive->UpdateOverlayCursorPositionOverride(true, &position);
}

void CDesktopManagerThread::HandleClosedOverlays(const std::vector<IInteractableOverlay*>& closed) {
    for (IInteractableOverlay* pView : closed) {
        // Both pointers are dropped before the view is told of the close, so that no later pass
        // follows them to a view that is gone.
        if (m_arbitration.pActiveView == pView)
            m_arbitration.pActiveView = nullptr;
        if (m_arbitration.pLastPhysicalView == pView)
            m_arbitration.pLastPhysicalView = nullptr;
        if constexpr (k_bWindowViewsBuild)
            OnWindowViewClosed(*pView);
        else
            pView->OnOverlayClosed();
    }
}

void CDesktopManagerThread::UpdateLockedMouseCursor(IInteractableOverlay& view,
                                                    const DesktopPoint_t& position) {
    if (!HasSize(m_virtualDesktopBounds)) {
        LogWithLevel(LogLevel_Warning, "Unable to get normalized coords from virtual coords for "
                                       "locked mouse position.\n");
        return;
    }
    // The position goes on in virtual-desktop pixels; the bounds are tested for a size but do not
    // change it.
    view.UpdateOverlayCursorPositionOverride(true, &position);
}

void CDesktopManagerThread::SendKeyboardCharInput(IInteractableOverlay& view,
                                                  const vr::VREvent_t& event) {
    view.OnTyping();
    // Each character's events go out as one batch. A failure is logged and the characters after it
    // are still tried.
    for (const std::vector<KeyInput_t>& character :
         TranslateKeyboardText(event.data.keyboard.rchInput)) {
        if (!m_pInjector->SendKeys(character))
            LogSendFailure(*m_pInjector);
    }
}
