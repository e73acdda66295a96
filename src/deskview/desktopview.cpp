#include "deskview/desktopview.h"

#include "deskview/randrmonitors.h"
#include "deskview/screenreader.h"
#include "deskview/viewoverlay.h"
#include "deskview/x11/cursorwatcher.h"
#include "deskview/xdisplay.h"

#include "tandril/overlay.h"
#include "tandril/tandril_api.h"
#include "vrcore/log.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/timer.h"

#include <X11/Xlib.h>

#include <cstring>

namespace {

constexpr uint32_t k_unFrameWaitMs = 100;

constexpr uint32_t k_unOverlayFlags[] = {
    vr::VROverlayFlags_SendVRSmoothScrollEvents,
    vr::VROverlayFlags_EnableControlBar,
    vr::VROverlayFlags_EnableControlBarKeyboard,
    vr::VROverlayFlags_EnableClickStabilization,
};

constexpr float RotationDegrees(EOutputRotation eRotation) {
    switch (eRotation) {
    case EOutputRotation::Rotate90:
        return -90.0f;
    case EOutputRotation::Rotate180:
        return -180.0f;
    case EOutputRotation::Rotate270:
        return -270.0f;
    default:
        return 0.0f;
    }
}

constexpr bool IsQuarterTurn(EOutputRotation eRotation) {
    return eRotation == EOutputRotation::Rotate90 || eRotation == EOutputRotation::Rotate270;
}

// The captured alpha means nothing, so every pixel is made opaque on its way. The mapping may be
// memory that the CPU only writes well, so each pixel is written once and never read back.
void CopyOpaqueRows(const CScreenReader& reader, const gpu::Mapped_t& mapped) {
    const std::span<const uint8_t> source = reader.GetPixels();
    const uint32_t unWidth = reader.GetWidth();
    const uint32_t unHeight = reader.GetHeight();
    const uint32_t unSourcePitch = reader.GetRowPitch();
    for (uint32_t y = 0; y < unHeight; ++y) {
        const uint8_t* pSource = source.data() + size_t{y} * unSourcePitch;
        auto* pTarget = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(mapped.pData) +
                                                    size_t{y} * mapped.unRowPitch);
        for (uint32_t x = 0; x < unWidth; ++x) {
            uint32_t unPixel;
            std::memcpy(&unPixel, pSource + size_t{x} * sizeof(uint32_t), sizeof(unPixel));
            pTarget[x] = unPixel | CViewBase::k_unOpaqueAlpha;
        }
    }
}

} // namespace

CDesktopView::CDesktopView(uint32_t unDesktopIndex, const Monitor_t& monitor,
                           vr::VROverlayHandle_t ulPointerOverlay,
                           gpu::CRef<gpu::IDevice> pHeadsetDevice)
    : m_unDesktopIndex(unDesktopIndex), m_pHeadsetDevice(std::move(pHeadsetDevice)),
      m_ulOverlayPointerHandle(ulPointerOverlay), m_monitor(monitor) {}

CDesktopView::~CDesktopView() {
    Shutdown();
}

void CDesktopView::LogOverlayError(const char* pchCall, const char* pchFunction,
                                   vr::EVROverlayError eError) const {
    vr::IVROverlay* pOverlays = vr::VROverlay();
    LogWithLevel(LogLevel_Error, "Desktop %d. Call %s. Function %s. Overlay error %s.\n",
                 m_unDesktopIndex, pchCall, pchFunction,
                 pOverlays ? pOverlays->GetOverlayErrorNameFromEnum(eError)
                           : "no overlay interface");
}

bool CDesktopView::Init() {
    LogInfo("Initializing desktop view %d.\n", m_unDesktopIndex);
    ClearStopRequest();
    std::string sError;
    m_pDisplay = CXDisplay::Open(&sError);
    if (!m_pDisplay) {
        LogWithLevel(LogLevel_Error, "Desktop %d has no X display: %s\n", m_unDesktopIndex,
                     sError.c_str());
        return false;
    }
    // Without XFixes 2 the pointer overlay keeps the cursor that the manager gave it.
    m_pCursorWatcher = CCursorWatcher::Create(m_pDisplay->Get());
    Monitor_t monitor;
    {
        std::scoped_lock lock(m_monitorMutex);
        monitor = m_monitor;
    }
    if (monitor.unWidthMillimetres == 0 || monitor.unHeightMillimetres == 0)
        LogInfo("Failed to get DPI for monitor. Falling back to default DPI.\n");
    const uint32_t unDpiX = ComputeDpi(monitor.rect.Width(), monitor.unWidthMillimetres);
    const uint32_t unDpiY = ComputeDpi(monitor.rect.Height(), monitor.unHeightMillimetres);
    if (unDpiX != unDpiY)
        LogWithLevel(LogLevel_Warning,
                     "x-axis DPI %d doesn't match y-axis DPI %d. Using x-axis value.\n", unDpiX,
                     unDpiY);
    SetDpi(unDpiX, unDpiY);

    const std::string sKey = "system.desktop." + std::to_string(m_unDesktopIndex);
    const std::string sName = "Desktop " + std::to_string(m_unDesktopIndex);
    ThreadWatchdogCheckin();
    vr::IVROverlay* pOverlays = vr::VROverlay();
    if (!pOverlays) {
        LogWithLevel(LogLevel_Error, "Desktop %d has no overlay interface.\n", m_unDesktopIndex);
        return false;
    }
    if (const vr::EVROverlayError eError = pOverlays->CreateDashboardOverlay(
            sKey.c_str(), sName.c_str(), &m_ulOverlayHandle, &m_ulOverlayThumbnailHandle)) {
        LogOverlayError("vr::VROverlay()->CreateDashboardOverlay( pOverlayKey, pOverlayName, "
                        "&m_ulOverlayHandle, &m_ulOverlayThumbnailHandle )",
                        "Init", eError);
        m_ulOverlayHandle = 0;
        return false;
    }
    pOverlays->SetOverlayInputMethod(m_ulOverlayHandle, vr::VROverlayInputMethod_Mouse);
    pOverlays->SetOverlayWidthInMeters(m_ulOverlayHandle, k_flOverlayWidthMetres);
    for (const uint32_t unFlag : k_unOverlayFlags)
        pOverlays->SetOverlayFlag(m_ulOverlayHandle, unFlag, true);
    const vr::HmdVector2_t vMouseScale{static_cast<float>(monitor.rect.Width()),
                                       static_cast<float>(monitor.rect.Height())};
    pOverlays->SetOverlayMouseScale(m_ulOverlayHandle, &vMouseScale);
    pOverlays->SetOverlayCursor(m_ulOverlayHandle, m_ulOverlayPointerHandle);

    ThreadWatchdogCheckin();
    if (const vr::EVROverlayError eError =
            pOverlays->FindOverlay(k_pchIbeamOverlayKey, &m_ulOverlayIbeamHandle)) {
        LogOverlayError(
            R"(vr::VROverlay()->FindOverlay( "system.cursor.ibeam", &m_ulOverlayIbeamHandle ))",
            "Init", eError);
        // The overlay made above would keep its key from the next view of this number.
        DestroyOverlay();
        return false;
    }
    pOverlays->SetOverlayWidthInMeters(m_ulOverlayIbeamHandle, k_flIbeamWidthMetres);
    LogInfo("Started desktop capture for display %d.\n", m_unDesktopIndex);
    return true;
}

int CDesktopView::Run() {
    const std::string sName = "DesktopView_" + std::to_string(m_unDesktopIndex);
    SetCurrentThreadDescription(sName.c_str());
    EnsureThreadWatchdogStarted();
    CThreadWatchdogRegistration watchdog(sName, k_flWatchdogSeconds);
    while (!StopRequested() && !m_pDisplay->IsLost()) {
        watchdog.Checkin();
        CaptureStep();
    }
    ThreadWatchdogSetProcessPhase("shutdown");
    LogInfo("DesktopView %d exiting\n", m_unDesktopIndex);
    m_pReader.reset();
    m_pCursorWatcher.reset();
    m_pDisplay.reset();
    return 0;
}

void CDesktopView::CaptureStep() {
    const double flStart = GetSecondsSinceStart();
    if (!IsVisible()) {
        Sleep(k_unHiddenSleepMs);
        return;
    }
    if (!m_pReader) {
        LogWithLevel(LogLevel_Warning, "Access to desktop duplication lost for desktop %d.\n",
                     m_unDesktopIndex);
        if (!ReinitializeOutputDuplication()) {
            Sleep(k_unHiddenSleepMs);
            return;
        }
        // The first picture of a new reader is shown without waiting for a change.
        m_bFirstFrame = true;
    }
    CScreenReader::EWait eWait = CScreenReader::EWait::Damaged;
    if (!std::exchange(m_bFirstFrame, false))
        eWait = m_pReader->WaitForDamage(k_unFrameWaitMs);
    if (eWait == CScreenReader::EWait::Changed) {
        ReinitializeOutputDuplication();
        return;
    }
    if (eWait == CScreenReader::EWait::CursorChanged && m_pCursorWatcher)
        m_pCursorWatcher->NoteChange();
    SamplePhysicalCursor();
    if (UpdatePointerOverlay() == ECursorUpdate::Failed)
        LogWithLevel(LogLevel_Warning, "Failed to update pointer overlay for desktop %d.\n",
                     m_unDesktopIndex);
    if (eWait == CScreenReader::EWait::Damaged)
        UpdateOverlayTexture();
    const double flStep = GetSecondsSinceStart() - flStart;
    m_flAverageFrameTime.store(m_flAverageFrameTime.load() * (1.0 - k_flFrameTimeSmoothing) +
                               flStep * k_flFrameTimeSmoothing);
}

void CDesktopView::SamplePhysicalCursor() {
    // Stamped before the query, so that the position is never older than its time.
    const uint64_t ulTicks = static_cast<uint64_t>(GetTicks());
    const std::optional<DesktopPoint_t> position = viewoverlay::QueryPointer(*m_pDisplay);
    if (!position)
        return;
    std::scoped_lock lock(m_physicalSampleMutex);
    m_bPhysicalSampleValid = true;
    m_physicalPosition = *position;
    m_ulPhysicalTicks = ulTicks;
}

bool CDesktopView::ReinitializeOutputDuplication() {
    LogInfo("Reinitializing output duplication for desktop %d.\n", m_unDesktopIndex);
    m_pReader.reset();
    m_pUploadTexture = nullptr;
    LogInfo("Initializing output duplication for desktop view %d.\n", m_unDesktopIndex);
    // The monitor may have moved or changed its mode; it keeps its RandR name.
    DesktopRect_t rect;
    {
        std::scoped_lock lock(m_monitorMutex);
        for (const Monitor_t& monitor : ListMonitors(*m_pDisplay)) {
            if (monitor.sName == m_monitor.sName)
                m_monitor = monitor;
        }
        rect = m_monitor.rect;
    }
    m_pReader = CScreenReader::Create(*m_pDisplay, rect);
    if (m_pReader) {
        LogInfo("Successfully reinitialized output duplication for desktop %d, updating "
                "description.\n",
                m_unDesktopIndex);
        return true;
    }
    LogInfo("Failed to duplicate output.\n");
    LogWithLevel(
        LogLevel_Warning,
        "Failed to reinitialize output duplication for desktop %d, updating description.\n",
        m_unDesktopIndex);
    return false;
}

bool CDesktopView::UpdateOverlayTexture() {
    if (!m_pReader || !m_ulOverlayHandle)
        return false;
    if (!m_pReader->Read()) {
        LogInfo("Failed to read desktop %d.\n", m_unDesktopIndex);
        return false;
    }
    gpu::IContext& context = m_pHeadsetDevice->GetImmediateContext();
    if (!m_pUploadTexture) {
        m_pUploadTexture =
            m_pHeadsetDevice->CreateTexture({.unWidth = m_pReader->GetWidth(),
                                             .unHeight = m_pReader->GetHeight(),
                                             .eFormat = gpu::EFormat::B8G8R8A8_UNorm,
                                             .eUsage = gpu::EUsage::Dynamic,
                                             .unBindFlags = gpu::Bind_ShaderResource,
                                             .unCpuAccessFlags = gpu::CpuAccess_Write});
        if (!m_pUploadTexture) {
            LogInfo("Failed to create desktop upload texture.\n");
            return false;
        }
        LogInfo("Created desktop upload texture.\n");
    }
    gpu::Mapped_t mapped;
    if (context.Map(*m_pUploadTexture, 0, gpu::EMapType::WriteDiscard, mapped) !=
        gpu::EResult::Ok) {
        LogInfo("Failed to map desktop upload texture.\n");
        return false;
    }
    CopyOpaqueRows(*m_pReader, mapped);
    context.Unmap(*m_pUploadTexture, 0);
    context.Flush();

    vr::IVROverlay* pOverlays = vr::VROverlay();
    if (!pOverlays)
        return false;
    const vr::Texture_t texture{m_pUploadTexture.Get(), vr::TextureType_DirectX,
                                vr::ColorSpace_Auto};
    if (const vr::EVROverlayError eError =
            pOverlays->SetOverlayTexture(m_ulOverlayHandle, &texture)) {
        LogOverlayError("vr::VROverlay()->SetOverlayTexture( m_ulOverlayHandle, &texture )",
                        "UpdateOverlayTexture", eError);
        return false;
    }
    OutputDesc_t desc;
    if (!GetOutputDesc(&desc))
        return false;
    vr::HmdVector2_t vMouseScale{static_cast<float>(m_pReader->GetWidth()),
                                 static_cast<float>(m_pReader->GetHeight())};
    if (IsQuarterTurn(desc.eRotation))
        std::swap(vMouseScale.v[0], vMouseScale.v[1]);
    static_cast<void>(RotationDegrees(desc.eRotation));
    pOverlays->SetOverlayMouseScale(m_ulOverlayHandle, &vMouseScale);
    return true;
}

CDesktopView::ECursorUpdate CDesktopView::UpdatePointerOverlay() {
    if (!m_bCursorEnabled.load() || !m_pCursorWatcher)
        return ECursorUpdate::Unchanged;
    vr::IVROverlay* pOverlays = vr::VROverlay();
    if (!pOverlays || !m_ulOverlayHandle || !m_ulOverlayPointerHandle || !m_ulOverlayIbeamHandle)
        return ECursorUpdate::Unchanged;
    CursorImage_t cursor;
    switch (m_pCursorWatcher->ReadIfChanged(cursor)) {
    case ECursorReading::Unchanged:
        return ECursorUpdate::Unchanged;
    case ECursorReading::Failed:
        // The overlays keep the cursor that they showed; the next change is read again.
        m_pDisplay->LogFailure(LogLevel_Info, "Failed to get pointer shape.");
        return ECursorUpdate::Failed;
    case ECursorReading::Read:
        break;
    }
    vr::HmdVector2_t vHotspot{0.5f, 0.5f};
    if (cursor.IsTextCursor()) {
        if (const vr::EVROverlayError eError = SetIbeamCursor(true)) {
            LogOverlayError(
                "vr::VROverlay()->SetOverlayCursor( m_ulOverlayHandle, m_ulOverlayIbeamHandle )",
                "UpdatePointerOverlay", eError);
            return ECursorUpdate::Failed;
        }
    } else if (const std::optional<CursorPixels_t> pixels =
                   ConvertPointerShape(cursor.AsPointerShape());
               pixels && pixels->unWidth > 0 && pixels->unHeight > 0) {
        if (!UploadCursorTexture(*pixels)) {
            LogWithLevel(LogLevel_Warning, "Error uploading cursor texture for desktop %d.\n",
                         m_unDesktopIndex);
            return ECursorUpdate::Failed;
        }
        if (const vr::EVROverlayError eError = SetIbeamCursor(false)) {
            LogOverlayError(
                "vr::VROverlay()->SetOverlayCursor( m_ulOverlayHandle, m_ulOverlayPointerHandle )",
                "UpdatePointerOverlay", eError);
            return ECursorUpdate::Failed;
        }
        vHotspot = {static_cast<float>(cursor.nHotspotX) / static_cast<float>(pixels->unWidth),
                    static_cast<float>(cursor.nHotspotY) / static_cast<float>(pixels->unHeight)};
    } else {
        LogInfo("Unknown cursor type %d\n", static_cast<int>(cursor.AsPointerShape().eType));
    }
    if (const vr::EVROverlayError eError =
            pOverlays->SetOverlayTransformCursor(m_ulOverlayPointerHandle, &vHotspot)) {
        LogOverlayError(
            "vr::VROverlay()->SetOverlayTransformCursor( m_ulOverlayPointerHandle, &vHotspot )",
            "UpdatePointerOverlay", eError);
        return ECursorUpdate::Failed;
    }
    return ECursorUpdate::Updated;
}

bool CDesktopView::UploadCursorTexture(const CursorPixels_t& pixels) {
    if (!m_pCursorTexture || pixels.unWidth > m_unCursorTextureWidth ||
        pixels.unHeight > m_unCursorTextureHeight) {
        m_pCursorTexture =
            m_pHeadsetDevice->CreateTexture({.unWidth = pixels.unWidth,
                                             .unHeight = pixels.unHeight,
                                             .eFormat = gpu::EFormat::R8G8B8A8_UNorm,
                                             .unBindFlags = gpu::Bind_ShaderResource});
        m_unCursorTextureWidth = m_pCursorTexture ? pixels.unWidth : 0;
        m_unCursorTextureHeight = m_pCursorTexture ? pixels.unHeight : 0;
        if (!m_pCursorTexture) {
            LogInfo("Failed to create cursor Texture2D.\n");
            return false;
        }
    }
    gpu::IContext& context = m_pHeadsetDevice->GetImmediateContext();
    const gpu::Box_t box{0, 0, pixels.unWidth, pixels.unHeight};
    context.UpdateTexture(*m_pCursorTexture, 0, &box, pixels.rgba.data(), pixels.unWidth * 4);
    context.Flush();

    vr::IVROverlay* pOverlays = vr::VROverlay();
    if (!pOverlays)
        return false;
    const vr::VRTextureBounds_t bounds{
        0.0f, 0.0f, static_cast<float>(pixels.unWidth) / static_cast<float>(m_unCursorTextureWidth),
        static_cast<float>(pixels.unHeight) / static_cast<float>(m_unCursorTextureHeight)};
    if (const vr::EVROverlayError eError =
            pOverlays->SetOverlayTextureBounds(m_ulOverlayPointerHandle, &bounds)) {
        LogOverlayError(
            "vr::VROverlay()->SetOverlayTextureBounds( m_ulOverlayPointerHandle, &bounds )",
            "UploadCursorTexture", eError);
        return false;
    }
    const vr::Texture_t texture{m_pCursorTexture.Get(), vr::TextureType_DirectX,
                                vr::ColorSpace_Auto};
    if (const vr::EVROverlayError eError =
            pOverlays->SetOverlayTexture(m_ulOverlayPointerHandle, &texture)) {
        LogOverlayError("vr::VROverlay()->SetOverlayTexture( m_ulOverlayPointerHandle, &texture )",
                        "UploadCursorTexture", eError);
        return false;
    }
    return true;
}

bool CDesktopView::GetMouseScale(vr::HmdVector2_t* pvMouseScale) {
    vr::IVROverlay* pOverlays = vr::VROverlay();
    if (!m_ulOverlayHandle || !pOverlays)
        return true;
    if (const vr::EVROverlayError eError =
            pOverlays->GetOverlayMouseScale(m_ulOverlayHandle, pvMouseScale)) {
        LogOverlayError("vr::VROverlay()->GetOverlayMouseScale( m_ulOverlayHandle, &vMouseScale )",
                        "GetOverlayMouseScale", eError);
        return false;
    }
    return true;
}

bool CDesktopView::UpdateOverlayCursorPositionOverride(bool bEnable,
                                                       const DesktopPoint_t* pPosition) {
    vr::IVROverlay* pOverlays = vr::VROverlay();
    if (!m_ulOverlayHandle || !pOverlays)
        return false;
    if (!m_bCursorEnabled.load())
        return true;
    const auto clear = [&] {
        if (const vr::EVROverlayError eError =
                pOverlays->ClearOverlayCursorPositionOverride(m_ulOverlayHandle)) {
            LogOverlayError("vr::VROverlay()->ClearOverlayCursorPositionOverride( "
                            "m_ulOverlayHandle )",
                            "UpdateOverlayCursorPositionOverride", eError);
            return false;
        }
        return true;
    };
    if (!bEnable || !pPosition) {
        if (const vr::EVROverlayError eError = pOverlays->SetOverlayFlag(
                m_ulOverlayHandle, vr::VROverlayFlags_HideLaserIntersection, false)) {
            LogOverlayError("vr::VROverlay()->SetOverlayFlag( m_ulOverlayHandle, "
                            "vr::VROverlayFlags_HideLaserIntersection, false )",
                            "UpdateOverlayCursorPositionOverride", eError);
            return false;
        }
        return clear();
    }
    if (const vr::EVROverlayError eError = pOverlays->SetOverlayFlag(
            m_ulOverlayHandle, vr::VROverlayFlags_HideLaserIntersection, true)) {
        LogOverlayError("vr::VROverlay()->SetOverlayFlag( m_ulOverlayHandle, "
                        "vr::VROverlayFlags_HideLaserIntersection, true )",
                        "UpdateOverlayCursorPositionOverride", eError);
        return false;
    }
    {
        std::scoped_lock lock(m_physicalSampleMutex);
        if (!m_bPhysicalSampleValid)
            return clear();
    }
    OutputDesc_t desc;
    if (!GetOutputDesc(&desc))
        return false;
    const DesktopRect_t& rect = desc.desktopCoordinates;
    const float flU =
        static_cast<float>(pPosition->x - rect.left) / static_cast<float>(rect.Width());
    const float flV =
        static_cast<float>(pPosition->y - rect.top) / static_cast<float>(rect.Height());
    vr::HmdVector2_t vScale{};
    if (const vr::EVROverlayError eError =
            pOverlays->GetOverlayMouseScale(m_ulOverlayHandle, &vScale)) {
        LogOverlayError("vr::VROverlay()->GetOverlayMouseScale( m_ulOverlayHandle, & vMouseScale )",
                        "UpdateOverlayCursorPositionOverride", eError);
        return false;
    }
    if (flU < 0.0f || flU > 1.0f || flV < 0.0f || flV > 1.0f)
        return clear();
    const vr::HmdVector2_t vPosition{flU * vScale.v[0], (1.0f - flV) * vScale.v[1]};
    if (const vr::EVROverlayError eError =
            pOverlays->SetOverlayCursorPositionOverride(m_ulOverlayHandle, &vPosition)) {
        LogOverlayError("vr::VROverlay()->SetOverlayCursorPositionOverride( m_ulOverlayHandle, "
                        "&vCursorPositionOverride )",
                        "UpdateOverlayCursorPositionOverride", eError);
        return false;
    }
    return true;
}

bool CDesktopView::GetOutputDesc(OutputDesc_t* pDesc) {
    std::scoped_lock lock(m_monitorMutex);
    pDesc->desktopCoordinates = m_monitor.rect;
    pDesc->eRotation = m_monitor.eRotation;
    return true;
}

void CDesktopView::GetPhysicalMouseInfo(DesktopPoint_t* pPosition, uint64_t* pulTicks) {
    std::scoped_lock lock(m_physicalSampleMutex);
    *pPosition = m_physicalPosition;
    *pulTicks = m_ulPhysicalTicks;
}

vr::EVROverlayError CDesktopView::SetIbeamCursor(bool bIbeam) {
    return viewoverlay::SetCursor(m_ulOverlayHandle,
                                  bIbeam ? m_ulOverlayIbeamHandle : m_ulOverlayPointerHandle);
}

void CDesktopView::SetCursorEnabled(bool bEnabled) {
    if (m_bCursorEnabled.exchange(bEnabled) == bEnabled)
        return;
    if (vr::IVROverlay* pOverlays = vr::VROverlay(); pOverlays && m_ulOverlayHandle)
        pOverlays->SetOverlayFlag(m_ulOverlayHandle, vr::VROverlayFlags_HideLaserIntersection,
                                  !bEnabled);
}

void CDesktopView::Shutdown() {
    RequestStop();
    Join();
    DestroyOverlay();
}

void CDesktopView::DestroyOverlay() {
    if (!m_ulOverlayHandle)
        return;
    LogInfo("Destroying overlay for desktop %d.\n", m_unDesktopIndex);
    if (vr::IVROverlay* pOverlays = vr::VROverlay()) {
        if (const vr::EVROverlayError eError =
                pOverlays->SetOverlayCursor(m_ulOverlayHandle, vr::k_ulOverlayHandleInvalid))
            LogOverlayError("vr::VROverlay()->SetOverlayCursor( m_ulOverlayHandle, "
                            "vr::k_ulOverlayHandleInvalid )",
                            "Shutdown", eError);
        if (const vr::EVROverlayError eError =
                pOverlays->ClearOverlayCursorPositionOverride(m_ulOverlayHandle))
            LogOverlayError("vr::VROverlay()->ClearOverlayCursorPositionOverride( "
                            "m_ulOverlayHandle )",
                            "Shutdown", eError);
        if (const vr::EVROverlayError eError = pOverlays->DestroyOverlay(m_ulOverlayHandle))
            LogOverlayError("vr::VROverlay()->DestroyOverlay( m_ulOverlayHandle )", "Shutdown",
                            eError);
    }
    m_ulOverlayHandle = 0;
    m_ulOverlayThumbnailHandle = 0;
}
