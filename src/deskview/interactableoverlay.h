#pragma once

#include "deskview/desktopgeometry.h"

#include "tandril/errors.h"
#include "tandril/events.h"
#include "tandril/geometry.h"
#include "tandril/handles.h"

#include <cstdint>

/// A view that shows part of the desktop in a dashboard overlay and takes the laser's input on it.
/// The desktop manager thread drives every view through this interface, on its own thread; the
/// operations that read what the view's thread writes take the view's lock.
class IInteractableOverlay {
public:
    /// 0 while the view has no overlay.
    virtual vr::VROverlayHandle_t GetOverlayHandle() = 0;
    /// False without an overlay, else the overlay's next event.
    virtual bool PollNextOverlayEvent(vr::VREvent_t* pEvent, uint32_t unEventSize) = 0;
    /// The size, in mouse units, of the overlay's mouse coordinate space.
    virtual bool GetMouseScale(vr::HmdVector2_t* pvMouseScale) = 0;
    virtual bool ShowKeyboard() = 0;
    /// Draws the cursor at this virtual-desktop position (enable), or hands it back to the laser.
    /// The position may be null when not enabling.
    virtual bool UpdateOverlayCursorPositionOverride(bool bEnable,
                                                     const DesktopPoint_t* pPosition) = 0;
    /// The view's rectangle on the virtual desktop and, for a monitor, its rotation.
    virtual bool GetOutputDesc(OutputDesc_t* pDesc) = 0;
    /// The pointer position that the view's thread sampled last, with its tick count.
    virtual void GetPhysicalMouseInfo(DesktopPoint_t* pPosition, uint64_t* pulTicks) = 0;
    /// False without an overlay.
    virtual bool IsVisible() = 0;

    // The mouse lock: while locked, the overlay draws the cursor where the pointer was locked.
    virtual void LockMouse(const DesktopPoint_t* pPosition) = 0;
    virtual void UnlockMouse() = 0;
    virtual void RequestUnlockMouse() = 0;
    virtual void UpdateMouseLock() = 0;
    virtual bool IsMouseLocked() = 0;
    virtual DesktopPoint_t* GetLockedMousePosition(DesktopPoint_t* pPosition) = 0;
    virtual void GetDpi(uint32_t* punDpiX, uint32_t* punDpiY) = 0;

    // What the overlay's events mean for the view's own window; nothing for a whole monitor.
    virtual void OnOverlayShown() = 0;
    virtual void OnOverlayClosed() = 0;
    virtual void OnFocusEnter() = 0;
    virtual void OnFocusLeave() = 0;
    virtual void OnMouseMove() = 0;
    /// Before keys are typed for the overlay: they go where the desktop's focus is, which a
    /// window's view moves to its window.
    virtual void OnTyping() = 0;

    /// Switches the overlay's cursor between the pointer and the text cursor.
    virtual vr::EVROverlayError SetIbeamCursor(bool bIbeam) = 0;
    /// Smoothed seconds of one capture step.
    virtual double GetAverageFrameTime() = 0;

protected:
    ~IInteractableOverlay() = default;
};
