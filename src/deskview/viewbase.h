#pragma once

#include "deskview/interactableoverlay.h"

#include "vrcore/thread.h"

#include <atomic>

/// The base of desktop and window views: a thread of its own that keeps the overlay's picture
/// current, the overlay itself with what every view does alike with it, and the mouse lock and
/// resolution that the input pass needs of every view.
///
/// The lock state is touched only by the desktop manager thread. A subclass sets the resolution in
/// its Init, ends its Run when StopRequested() holds, and calls RequestStop() then Join() before
/// its members go.
class CViewBase : public CThread, public IInteractableOverlay {
public:
    /// Dots per inch of a desktop that says nothing of its size.
    static constexpr uint32_t k_unDefaultDpi = 96;

    /// What every view's overlay and thread share.
    static constexpr float k_flOverlayWidthMetres = 1.0f;
    static constexpr float k_flIbeamWidthMetres = 0.015f;
    static constexpr const char* k_pchIbeamOverlayKey = "system.cursor.ibeam";
    static constexpr uint32_t k_unHiddenSleepMs = 100;
    static constexpr float k_flWatchdogSeconds = 15.0f;
    static constexpr double k_flFrameTimeSmoothing = 0.1;
    static constexpr uint32_t k_unOpaqueAlpha = 0xFF000000;

    vr::VROverlayHandle_t GetOverlayHandle() override { return m_ulOverlayHandle; }
    bool PollNextOverlayEvent(vr::VREvent_t* pEvent, uint32_t unEventSize) override;
    bool ShowKeyboard() override;
    bool IsVisible() override;

    void LockMouse(const DesktopPoint_t* pPosition) override;
    void UnlockMouse() override;
    void RequestUnlockMouse() override;
    void UpdateMouseLock() override;
    bool IsMouseLocked() override;
    DesktopPoint_t* GetLockedMousePosition(DesktopPoint_t* pPosition) override;
    void GetDpi(uint32_t* punDpiX, uint32_t* punDpiY) override;

protected:
    void SetDpi(uint32_t unDpiX, uint32_t unDpiY);
    void RequestStop() { m_bStopRequested.exchange(true); }
    void ClearStopRequest() { m_bStopRequested.exchange(false); }
    bool StopRequested() const { return m_bStopRequested.load(); }

    /// The view's dashboard overlay, made by the subclass's Init; 0 while there is none.
    vr::VROverlayHandle_t m_ulOverlayHandle = 0;

private:
    uint32_t m_unDpiX = k_unDefaultDpi;
    uint32_t m_unDpiY = k_unDefaultDpi;
    bool m_bMouseLocked = false;
    bool m_bUnlockRequested = false;
    DesktopPoint_t m_lockedPosition;
    double m_flLockTimeSeconds = 0; ///< Since start, when the locked position was last set.
    std::atomic<bool> m_bStopRequested = false;
};

/// How far, in pixels, the laser may move from a locked position before the lock ends.
int32_t GetLockRadius(uint32_t unDpiX);
/// How far, in pixels, the physical pointer must move from the laser to take over.
int32_t GetPhysicalOverrideRadius(uint32_t unDpiX);

/// Whether two points lie farther apart than the radius, in the float form that the lock uses.
bool IsBeyondLockRadius(DesktopPoint_t a, DesktopPoint_t b, int32_t nRadius);
/// The same in integers, as the physical pointer's take-over uses it.
bool IsBeyondRadius(DesktopPoint_t a, DesktopPoint_t b, int32_t nRadius);
