#include "deskview/windowview.h"

#include "deskview/viewoverlay.h"
#include "deskview/windowcontrol.h"
#include "deskview/xdisplay.h"

#include "tandril/overlay.h"
#include "tandril/tandril_api.h"
#include "vrcore/log.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/timer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>

#include <cstring>

namespace {

constexpr int k_nFramePollMs = 10;
constexpr size_t k_nLongestText = 511;

constexpr uint32_t k_unOverlayFlags[] = {
    vr::VROverlayFlags_SendVRSmoothScrollEvents, vr::VROverlayFlags_HideLaserIntersection,
    vr::VROverlayFlags_EnableControlBar,         vr::VROverlayFlags_EnableControlBarKeyboard,
    vr::VROverlayFlags_EnableControlBarClose,    vr::VROverlayFlags_EnableClickStabilization,
};

std::string Shortened(std::string sText) {
    if (sText.size() > k_nLongestText)
        sText.resize(k_nLongestText);
    return sText;
}

} // namespace

/// What the view's thread holds of the X server for the window, on its own connection.
struct CWindowView::Capture_t {
    Display* pDisplay = nullptr;
    Window window = 0;
    int nDamageNotify = 0;
    Damage damage = 0;
    Pixmap pixmap = 0; ///< Named for the current size; 0 until needed.
    uint32_t unWidth = 0;
    uint32_t unHeight = 0;
    bool bDamaged = true; ///< The first picture is shown at once.
    bool bGone = false;

    ~Capture_t() {
        if (pixmap)
            XFreePixmap(pDisplay, pixmap);
        if (!bGone) {
            if (damage)
                XDamageDestroy(pDisplay, damage);
            XSelectInput(pDisplay, window, NoEventMask);
            XCompositeUnredirectWindow(pDisplay, window, CompositeRedirectAutomatic);
        }
        XSync(pDisplay, False);
    }

    /// Reads what the server reported; a new size takes a new pixmap.
    void ReadEvents() {
        while (XPending(pDisplay)) {
            XEvent event;
            XNextEvent(pDisplay, &event);
            if (event.type == nDamageNotify) {
                bDamaged = true;
            } else if (event.type == ConfigureNotify && event.xconfigure.window == window) {
                const auto unWidth = static_cast<uint32_t>(event.xconfigure.width);
                const auto unHeight = static_cast<uint32_t>(event.xconfigure.height);
                if (unWidth != this->unWidth || unHeight != this->unHeight) {
                    this->unWidth = unWidth;
                    this->unHeight = unHeight;
                    DropPixmap();
                }
            } else if (event.type == MapNotify) {
                DropPixmap(); // an unmapped window's pixmap is gone
            } else if (event.type == DestroyNotify && event.xdestroywindow.window == window) {
                bGone = true;
            }
        }
    }

    void DropPixmap() {
        if (pixmap)
            XFreePixmap(pDisplay, pixmap);
        pixmap = 0;
        bDamaged = true;
    }

    /// Waits up to the time for the server to say something.
    void WaitForEvents(int nTimeoutMs) const {
        pollfd descriptor{.fd = ConnectionNumber(pDisplay), .events = POLLIN, .revents = 0};
        poll(&descriptor, 1, nTimeoutMs);
    }
};

CWindowView::CWindowView(WindowId_t window, std::string sTitle, bool bInteractable,
                         gpu::CRef<gpu::IDevice> pHeadsetDevice,
                         vr::VROverlayHandle_t ulPointerOverlay, const CXDisplay& managerDisplay)
    : m_window(window), m_sTitle(std::move(sTitle)), m_bInteractable(bInteractable),
      m_pHeadsetDevice(std::move(pHeadsetDevice)), m_ulOverlayPointerHandle(ulPointerOverlay),
      m_managerDisplay(managerDisplay) {}

CWindowView::~CWindowView() {
    Shutdown();
}

bool CWindowView::Init() {
    ThreadWatchdogCheckin();
    ClearStopRequest();
    m_pDisplay = CXDisplay::Open();
    XWindowAttributes attributes{};
    if (!m_pDisplay || !m_pDisplay->GetExtensions().bComposite02 ||
        !XGetWindowAttributes(m_pDisplay->Get(), m_window, &attributes)) {
        LogWithLevel(LogLevel_Error, "Unable to create graphics capture item for window.\n");
        m_pDisplay.reset();
        return false;
    }
    Display* pDisplay = m_pDisplay->Get();
    // Selected before the pixmap is named, so that no change of size goes unheard.
    XSelectInput(pDisplay, m_window, StructureNotifyMask);
    XCompositeRedirectWindow(pDisplay, m_window, CompositeRedirectAutomatic);
    m_pCapture.reset(
        new Capture_t{.pDisplay = pDisplay,
                      .window = m_window,
                      .nDamageNotify = m_pDisplay->GetExtensions().nDamageEventBase + XDamageNotify,
                      .damage = XDamageCreate(pDisplay, m_window, XDamageReportNonEmpty),
                      .unWidth = static_cast<uint32_t>(attributes.width),
                      .unHeight = static_cast<uint32_t>(attributes.height)});

    m_bSavedAbove = windowcontrol::IsAbove(*m_pDisplay, m_window);
    m_savedFrameHints = windowcontrol::GetFrameHints(*m_pDisplay, m_window);
    m_bStateSaved = true;

    if (!CreateOverlay()) {
        m_pCapture.reset();
        m_pDisplay.reset();
        return false;
    }
    const vr::HmdVector2_t vMouseScale{static_cast<float>(attributes.width),
                                       static_cast<float>(attributes.height)};
    vr::VROverlay()->SetOverlayMouseScale(m_ulOverlayHandle, &vMouseScale);
    LogInfo("Setting mouse scale X: %f, Y: %f\n", vMouseScale.v[0], vMouseScale.v[1]);
    return true;
}

bool CWindowView::CreateOverlay() {
    vr::IVROverlay* pOverlays = vr::VROverlay();
    if (!pOverlays) {
        LogWithLevel(LogLevel_Error, "Window view for %s has no overlay interface.\n",
                     m_sTitle.c_str());
        return false;
    }
    const std::string sKey = Shortened("system.window." + std::to_string(m_window));
    const std::string sName = Shortened(m_sTitle);
    if (const vr::EVROverlayError eError = pOverlays->CreateDashboardOverlay(
            sKey.c_str(), sName.c_str(), &m_ulOverlayHandle, &m_ulOverlayThumbnailHandle)) {
        LogWithLevel(LogLevel_Error, "Unable to create overlay %s for window %s: %s.\n",
                     sKey.c_str(), m_sTitle.c_str(),
                     pOverlays->GetOverlayErrorNameFromEnum(eError));
        m_ulOverlayHandle = 0;
        m_ulOverlayThumbnailHandle = 0;
        return false;
    }
    pOverlays->SetOverlayInputMethod(m_ulOverlayHandle, vr::VROverlayInputMethod_Mouse);
    pOverlays->SetOverlayWidthInMeters(m_ulOverlayHandle, k_flOverlayWidthMetres);
    pOverlays->SetOverlayCursor(m_ulOverlayHandle, m_ulOverlayPointerHandle);
    for (const uint32_t unFlag : k_unOverlayFlags)
        pOverlays->SetOverlayFlag(m_ulOverlayHandle, unFlag, true);
    pOverlays->FindOverlay(k_pchIbeamOverlayKey, &m_ulOverlayIbeamHandle);
    pOverlays->SetOverlayWidthInMeters(m_ulOverlayIbeamHandle, k_flIbeamWidthMetres);
    return true;
}

int CWindowView::Run() {
    const std::string sName = Shortened("WindowView_" + m_sTitle);
    SetCurrentThreadDescription(sName.c_str());
    EnsureThreadWatchdogStarted();
    CThreadWatchdogRegistration watchdog(sName, k_flWatchdogSeconds);
    ThreadWatchdogSetProcessPhase("running");
    while (!StopRequested() && !m_pDisplay->IsLost()) {
        watchdog.Checkin();
        CaptureStep();
    }
    m_pCapture.reset();
    m_pDisplay.reset();
    return 0;
}

void CWindowView::CaptureStep() {
    const double flStart = GetSecondsSinceStart();
    {
        CThreadWatchdogLocation location("IsOverlayVisible");
        if (!IsVisible()) {
            Sleep(k_unHiddenSleepMs);
            return;
        }
    }
    {
        CThreadWatchdogLocation location("TryGetNextFrame");
        m_pCapture->ReadEvents();
        if (!m_pCapture->bDamaged || m_pCapture->bGone) {
            m_pCapture->WaitForEvents(k_nFramePollMs);
            return;
        }
    }
    {
        CThreadWatchdogLocation location("SetOverlayTexture");
        // Taken before the read, so that damage during it brings another picture.
        XDamageSubtract(m_pDisplay->Get(), m_pCapture->damage, None, None);
        m_pCapture->bDamaged = false;
        ShowPixmap();
    }
    {
        CThreadWatchdogLocation location("UpdatePhysicalMouseInfo");
        SamplePhysicalCursor();
    }
    const double flStep = GetSecondsSinceStart() - flStart;
    m_flAverageFrameTime.store(m_flAverageFrameTime.load() * (1.0 - k_flFrameTimeSmoothing) +
                               flStep * k_flFrameTimeSmoothing);
}

bool CWindowView::ShowPixmap() {
    Capture_t& capture = *m_pCapture;
    if (!capture.pixmap) {
        CThreadWatchdogLocation location("Recreate CaptureFramePool");
        capture.pixmap = XCompositeNameWindowPixmap(capture.pDisplay, m_window);
    }
    XImage* pImage = XGetImage(capture.pDisplay, capture.pixmap, 0, 0, capture.unWidth,
                               capture.unHeight, AllPlanes, ZPixmap);
    if (!pImage)
        return false; // unmapped or gone: the overlay keeps the last picture
    const bool bUsable = pImage->bits_per_pixel == 32;
    const auto unWidth = static_cast<uint32_t>(pImage->width);
    const auto unHeight = static_cast<uint32_t>(pImage->height);
    if (m_pUploadTexture && (m_pUploadTexture->GetDesc().unWidth != unWidth ||
                             m_pUploadTexture->GetDesc().unHeight != unHeight))
        m_pUploadTexture = nullptr;
    if (bUsable && !m_pUploadTexture) {
        m_pUploadTexture =
            m_pHeadsetDevice->CreateTexture({.unWidth = unWidth,
                                             .unHeight = unHeight,
                                             .eFormat = gpu::EFormat::B8G8R8A8_UNorm,
                                             .eUsage = gpu::EUsage::Dynamic,
                                             .unBindFlags = gpu::Bind_ShaderResource,
                                             .unCpuAccessFlags = gpu::CpuAccess_Write});
    }
    gpu::IContext& context = m_pHeadsetDevice->GetImmediateContext();
    gpu::Mapped_t mapped;
    if (!bUsable || !m_pUploadTexture ||
        context.Map(*m_pUploadTexture, 0, gpu::EMapType::WriteDiscard, mapped) !=
            gpu::EResult::Ok) {
        XDestroyImage(pImage);
        return false;
    }
    // Row by row, each at its own pitch; what the window left in alpha means nothing.
    for (uint32_t y = 0; y < unHeight; ++y) {
        auto* pTarget = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(mapped.pData) +
                                                    size_t{y} * mapped.unRowPitch);
        std::memcpy(pTarget, pImage->data + size_t{y} * pImage->bytes_per_line,
                    size_t{unWidth} * 4);
        for (uint32_t x = 0; x < unWidth; ++x)
            pTarget[x] |= k_unOpaqueAlpha;
    }
    XDestroyImage(pImage);
    context.Unmap(*m_pUploadTexture, 0);
    context.Flush();

    vr::IVROverlay* pOverlays = vr::VROverlay();
    const vr::Texture_t texture{m_pUploadTexture.Get(), vr::TextureType_DirectX,
                                vr::ColorSpace_Auto};
    const vr::HmdVector2_t vMouseScale{static_cast<float>(unWidth), static_cast<float>(unHeight)};
    pOverlays->SetOverlayMouseScale(m_ulOverlayHandle, &vMouseScale);
    pOverlays->SetOverlayTexture(m_ulOverlayHandle, &texture);
    return true;
}

void CWindowView::SamplePhysicalCursor() {
    const std::optional<DesktopPoint_t> position = viewoverlay::QueryPointer(*m_pDisplay);
    if (!position)
        return;
    const auto ulTicks = static_cast<uint64_t>(GetTicks());
    std::scoped_lock lock(m_physicalSampleMutex);
    m_physicalPosition = *position;
    m_ulPhysicalTicks = ulTicks;
}

bool CWindowView::GetMouseScale(vr::HmdVector2_t* pvMouseScale) {
    vr::IVROverlay* pOverlays = vr::VROverlay();
    if (!m_ulOverlayHandle || !pOverlays)
        return true;
    if (pOverlays->GetOverlayMouseScale(m_ulOverlayHandle, pvMouseScale)) {
        LogWithLevel(LogLevel_Warning, "Unable to get overlay mouse scale.\n");
        return false;
    }
    return true;
}

bool CWindowView::UpdateOverlayCursorPositionOverride(bool, const DesktopPoint_t*) {
    return m_ulOverlayHandle != 0;
}

bool CWindowView::GetOutputDesc(OutputDesc_t* pDesc) {
    const std::optional<DesktopRect_t> rect = windowcontrol::GetRect(m_managerDisplay, m_window);
    if (rect)
        pDesc->desktopCoordinates = *rect;
    return rect.has_value();
}

void CWindowView::GetPhysicalMouseInfo(DesktopPoint_t* pPosition, uint64_t* pulTicks) {
    std::scoped_lock lock(m_physicalSampleMutex);
    *pPosition = m_physicalPosition;
    *pulTicks = m_ulPhysicalTicks;
}

vr::EVROverlayError CWindowView::SetIbeamCursor(bool bIbeam) {
    return viewoverlay::SetCursor(m_ulOverlayHandle,
                                  bIbeam ? m_ulOverlayIbeamHandle : m_ulOverlayPointerHandle);
}

void CWindowView::BringWindowToForeground() {
    windowcontrol::Activate(m_managerDisplay, m_window);
}

void CWindowView::OnOverlayShown() {
    BringWindowToForeground();
}

void CWindowView::OnOverlayClosed() {
    Shutdown();
}

// While the laser is on it, the window keeps its place and size: the frame cannot resize it.
void CWindowView::OnFocusEnter() {
    BringWindowToForeground();
    windowcontrol::SetNotResizable(m_managerDisplay, m_window, m_savedFrameHints);
    windowcontrol::SetAbove(m_managerDisplay, m_window, true);
}

void CWindowView::OnFocusLeave() {
    RestoreStacking();
}

void CWindowView::OnMouseMove() {
    if (!windowcontrol::IsMinimised(m_managerDisplay, m_window))
        return;
    BringWindowToForeground();
    windowcontrol::SetAbove(m_managerDisplay, m_window, true);
}

// Typed keys go to the window that has the desktop's focus, which the person may have moved to
// another window since the view was shown: the keys are meant for the window in the headset.
void CWindowView::OnTyping() {
    windowcontrol::GiveKeyboardFocus(m_managerDisplay, m_window);
}

void CWindowView::RestoreStacking() {
    windowcontrol::RestoreFrameHints(m_managerDisplay, m_window, m_savedFrameHints);
    if (!m_bSavedAbove)
        windowcontrol::SetAbove(m_managerDisplay, m_window, false);
}

void CWindowView::Shutdown() {
    RequestStop();
    Join();
    if (m_bStateSaved.exchange(false))
        RestoreStacking();
    DestroyOverlay();
}

void CWindowView::DestroyOverlay() {
    if (!m_ulOverlayHandle)
        return;
    LogInfo("Destroying overlay for window %s.\n", m_sTitle.c_str());
    if (vr::IVROverlay* pOverlays = vr::VROverlay()) {
        pOverlays->SetOverlayCursor(m_ulOverlayHandle, vr::k_ulOverlayHandleInvalid);
        pOverlays->ClearOverlayCursorPositionOverride(m_ulOverlayHandle);
        pOverlays->DestroyOverlay(m_ulOverlayHandle);
    }
    m_ulOverlayHandle = 0;
    m_ulOverlayThumbnailHandle = 0;
}
