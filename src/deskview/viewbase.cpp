#include "deskview/viewbase.h"

#include "deskview/viewoverlay.h"

#include "vrcore/timer.h"

namespace {

// A new lock within this time, and within the lock radius, keeps the position locked first; an
// unlock request waits for it.
constexpr double k_flLockHoldSeconds = 1.0;

// Pixels at the default resolution.
constexpr float k_flLockRadiusAtDefaultDpi = 45.0f;
constexpr float k_flPhysicalOverrideRadiusPerDpi = 30.0f / CViewBase::k_unDefaultDpi;

int64_t SquaredDistance(DesktopPoint_t a, DesktopPoint_t b) {
    const int64_t nDx = int64_t{a.x} - b.x;
    const int64_t nDy = int64_t{a.y} - b.y;
    return nDx * nDx + nDy * nDy;
}

} // namespace

bool IsBeyondLockRadius(DesktopPoint_t a, DesktopPoint_t b, int32_t nRadius) {
    const float flRadius = static_cast<float>(nRadius);
    return static_cast<float>(SquaredDistance(a, b)) / (flRadius * flRadius) > 1.0f;
}

bool IsBeyondRadius(DesktopPoint_t a, DesktopPoint_t b, int32_t nRadius) {
    return SquaredDistance(a, b) > int64_t{nRadius} * nRadius;
}

int32_t GetLockRadius(uint32_t unDpiX) {
    return static_cast<int32_t>(static_cast<float>(unDpiX) * k_flLockRadiusAtDefaultDpi *
                                (1.0f / CViewBase::k_unDefaultDpi));
}

int32_t GetPhysicalOverrideRadius(uint32_t unDpiX) {
    return static_cast<int32_t>(static_cast<float>(unDpiX) * k_flPhysicalOverrideRadiusPerDpi);
}

bool CViewBase::PollNextOverlayEvent(vr::VREvent_t* pEvent, uint32_t unEventSize) {
    return viewoverlay::PollNextEvent(m_ulOverlayHandle, pEvent, unEventSize);
}

bool CViewBase::ShowKeyboard() {
    return viewoverlay::ShowKeyboard(m_ulOverlayHandle);
}

bool CViewBase::IsVisible() {
    return viewoverlay::IsVisible(m_ulOverlayHandle);
}

void CViewBase::SetDpi(uint32_t unDpiX, uint32_t unDpiY) {
    m_unDpiX = unDpiX;
    m_unDpiY = unDpiY;
}

void CViewBase::LockMouse(const DesktopPoint_t* pPosition) {
    const double flNow = GetSecondsSinceStart();
    if (flNow - m_flLockTimeSeconds >= k_flLockHoldSeconds ||
        IsBeyondLockRadius(*pPosition, m_lockedPosition, GetLockRadius(m_unDpiX))) {
        m_lockedPosition = *pPosition;
        m_flLockTimeSeconds = flNow;
        UpdateOverlayCursorPositionOverride(true, pPosition);
    }
    m_bMouseLocked = true;
}

void CViewBase::UnlockMouse() {
    UpdateOverlayCursorPositionOverride(false, nullptr);
    m_bMouseLocked = false;
    m_bUnlockRequested = false;
}

void CViewBase::RequestUnlockMouse() {
    if (m_bMouseLocked)
        m_bUnlockRequested = true;
}

void CViewBase::UpdateMouseLock() {
    if (!m_bUnlockRequested || GetSecondsSinceStart() - m_flLockTimeSeconds <= k_flLockHoldSeconds)
        return;
    UpdateOverlayCursorPositionOverride(false, nullptr);
    m_bMouseLocked = false;
    m_bUnlockRequested = false;
}

bool CViewBase::IsMouseLocked() {
    return m_bMouseLocked;
}

DesktopPoint_t* CViewBase::GetLockedMousePosition(DesktopPoint_t* pPosition) {
    *pPosition = m_lockedPosition;
    return pPosition;
}

void CViewBase::GetDpi(uint32_t* punDpiX, uint32_t* punDpiY) {
    *punDpiX = m_unDpiX;
    *punDpiY = m_unDpiY;
}
