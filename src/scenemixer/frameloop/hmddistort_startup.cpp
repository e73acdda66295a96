/*
 * Makes the headset output and takes it down again. Init goes from the window to the graphics
 * device, then publishes the handles that clients need, shows the windows and registers the
 * mailbox last; each step builds on the ones before it. The callbacks given to the window and the
 * device mostly leave requests in members, which the frame loop carries out later. What was
 * published is also kept in a member, so that the render thread can write it into the shared block
 * again.
 */
#include "scenemixer/frameloop/hmddistort.h"

#include "os/display/desktop.h"
#include "scenemixer/frameloop/frameloop.h"
#include "scenemixer/mirror/hmdwindow.h"
#include "scenemixer/output/deviceproperties.h"
#include "scenemixer/output/directmodedisplay.h"
#include "scenemixer/output/graphicsdevice.h"
#include "scenemixer/passes/initfailure.h"
#include "tandril/tandril_api.h"
#include "vrcore/timer.h"

namespace vr {

namespace {

/// A window that is being dragged reports many sizes.
constexpr double k_flMirrorResizeDelay = 0.1;

// Reads from the compositor's own settings section; application sections are not looked at here.
bool ReadSetting(const char* pchKey) {
    return vr_internal::VRSettings()->GetBool("lumetra", pchKey);
}

} // namespace

CHmdDistort::CHmdDistort(CMixerContext& context) : m_context(context) {}

CHmdDistort::~CHmdDistort() = default;

EVRInitError CHmdDistort::Init() {
    // Comes before Shutdown, so that a missing interface leaves an output made earlier untouched.
    if (const EVRInitError eError = CheckInterfaces())
        return eError;
    // Init may be called again: whatever an earlier call made is released before the new window
    // and device are created.
    Shutdown();

    m_bUseLatticeRenderer = ReadSetting("useLatticeRenderer");
    m_bAchromaticDistortion = ReadSetting("enableAchromaticDistortion");
    m_bHasVirtualDisplay = VRVirtualDisplay() != nullptr;
    // Decides three things later: whether a missing headset window counts as a failure, whether
    // that window is shown, and how the refresh rate control covers a change.
    m_bDriverPresents = m_bHasVirtualDisplay || vr_internal::VRDriverDirectInternal();
    m_context.controls.nMirrorView = vr_internal::VRSettings()->GetInt32("lumetra", "mirrorView");
    // Gives GetFrameSettings current values before the first RunFrame.
    m_frameSettings.Refresh();

    const os::WindowBounds_t bounds = GetWindowBounds();
    if (!CreateWindow(bounds)) {
        // CreateWindow can fail with the window object already made. There is no device yet, so
        // dropping the window is enough.
        m_pWindow.reset();
        return FailInit(VRInitError_Compositor_CreateFullscreenWindowFailed,
                        "Failed to create fullscreen window for Lumetra!\n");
    }
    if (const EVRInitError eError = CreateGraphicsDevice(bounds)) {
        // The device and the refresh rate control exist even when the device's own Init has
        // failed, so everything is released here.
        Shutdown();
        return FailInit(eError, "Failed to init graphics device\n");
    }
    LoadMuraCorrection();
    // Made after the first present rather than here: clients wait for the compositor's start,
    // and the first frames, the compositor's own under the start's cover, make only their own.
    m_preparePanelPipelines.Raise();
    // Needs both the window and the device, since it reads the mirror textures, the frame info
    // buffer and the direct mode from them.
    PublishOutput();
    if (const EVRInitError eError = ShowWindows())
        return eError;

    if (const EVRMailboxError eError = m_mailbox.Register("scenemixer_distort")) {
        return FailInit(VRInitError_Compositor_FailedToCreateMailbox,
                        "Failed to init compositor distort mailbox (error:%d)\n", eError);
    }
    return VRInitError_None;
}

// Goes against the order of creation: the refresh rate control holds a reference to the device,
// and the device draws into the window. When the window goes, the device pointer is already null,
// so a late resize callback does nothing.
void CHmdDistort::Shutdown() {
    m_refreshRate.reset();
    m_pDevice.reset();
    m_pWindow.reset();
    m_mailbox.Unregister();
}

EVRInitError CHmdDistort::CheckInterfaces() const {
    // Only looks whether the block is there, without locking it. PublishOutput locks and writes it
    // later without a check of its own.
    if (!m_context.compositorState.GetUnlocked()) {
        return FailInit(VRInitError_Compositor_SharedStateIsNull,
                        "Failed to init because shared state is null\n");
    }
    if (!vr_internal::VRProperties()) {
        return FailInit(VRInitError_Compositor_PropertiesInterfaceIsNull,
                        "Unable to get properties interface\n");
    }
    if (!vr_internal::VRSettings()) {
        return FailInit(VRInitError_Compositor_SettingsInterfaceIsNull,
                        "Failed to create VRSettings interface!\n");
    }
    return VRInitError_None;
}

os::WindowBounds_t CHmdDistort::GetWindowBounds() const {
    os::WindowBounds_t bounds;
    // The interface reports an unsigned size while the bounds hold a signed one, hence the locals.
    // The signed form also lets the centring below go negative.
    uint32_t unWidth = 0, unHeight = 0;
    VRExtendedDisplay()->GetWindowBounds(&bounds.nX, &bounds.nY, &unWidth, &unHeight);
    bounds.nWidth = static_cast<int32_t>(unWidth);
    bounds.nHeight = static_cast<int32_t>(unHeight);
    if (!m_context.bDebug)
        return bounds;

    if (const auto displays = os::ListDesktopDisplays(); !displays.empty()) {
        const os::DesktopDisplay_t& primary = displays.front();
        // Centres the window on the first display listed. A window 1200 wide on a display 1920
        // wide at 0 lands at 360; one 2160 wide lands at -120 and hangs over equally on both
        // sides. With no display listed, the position stays as reported.
        bounds.nX = primary.nX + (primary.nWidth - bounds.nWidth) / 2;
        bounds.nY = primary.nY + (primary.nHeight - bounds.nHeight) / 2;
    }
    return bounds;
}

bool CHmdDistort::CreateWindow(const os::WindowBounds_t& bounds) {
    m_pWindow = CreateHmdWindow(
        m_context,
        {.resizeHeadsetSwapChain =
             [this] {
                 // The window is made before the device and outlives it, so a resize can arrive
                 // while there is none.
                 if (m_pDevice)
                     m_pDevice->ResizeBackBuffers();
             },
         .resizeMirrorSwapChain =
             [this] {
                 // Only the first size of a burst sets the time, and later ones do not push it
                 // back. Sizes reported at 2.00 and 2.05 seconds lead to one resize at the first
                 // present from 2.10 on, so the mirror keeps following a long drag.
                 if (m_flMirrorResizeTime == 0)
                     m_flMirrorResizeTime = GetSecondsSinceStart() + k_flMirrorResizeDelay;
             },
         .enterFullscreen = [this] { m_bringToFront.Raise(); },
         .startRawCapture = [this](int32_t nFrames) { m_capture.StartRawCapture(nFrames); },
         .isDirectModeDisplay = IsDirectModeDisplay},
        bounds);
    if (!m_pWindow || !m_pWindow->Init()) {
        LogWithLevel(LogLevel_Error, "Error making window!\n");
        return false;
    }
    // A headset window is needed only when the compositor itself shows the picture on the desktop.
    // In direct mode, or when the driver presents, its absence is no failure.
    return m_pWindow->GetHeadsetWindowHandle() || m_pWindow->IsDirectMode() || m_bDriverPresents;
}

EVRInitError CHmdDistort::CreateGraphicsDevice(const os::WindowBounds_t& bounds) {
    HeadsetWindow_t window{.bDirectMode = m_pWindow->IsDirectMode()};
    if (const os::CWindow* pWindow = m_pWindow->GetHeadsetWindowHandle()) {
        window.native = pWindow->GetNative();
        // Only stored here, because the window belongs to the main thread; RunFrame applies it.
        // Without a headset window no callback is set.
        window.setFullscreen = [this](bool bFullscreen) { m_bPendingFullscreen = bFullscreen; };
    }

    // Read once, so that the device and the refresh rate control start from the same rate.
    const float flRefreshRate = CRefreshRateControl::ReadInitialRate();
    m_pDevice = std::make_unique<CGraphicsDevice>();
    m_refreshRate.emplace(m_context, *m_pDevice, flRefreshRate, m_bDriverPresents);
    return m_pDevice->Init({
        .window = std::move(window),
        .pCompositorState = &m_context.compositorState,
        .pDriverDirect = vr_internal::VRDriverDirectInternal(),
        .nWidth = static_cast<uint32_t>(bounds.nWidth),
        .nHeight = static_cast<uint32_t>(bounds.nHeight),
        .flPreferredRefreshRate = flRefreshRate,
        .bHDR10 = ReadDeviceProperty<bool>(Prop_Hmd_SupportsHDR10_Bool).value_or(false),
        .bAchromaticDistortion = m_bAchromaticDistortion,
        .bRenderSystemLayerInDistortPass = ReadSetting("renderSystemLayerInDistortPass"),
        .isQuitting = [this] { return m_context.IsQuitting(); },
    });
}

// Takes the values once and keeps them, so that the render thread can publish them again without
// asking the window, the device or the settings.
void CHmdDistort::PublishOutput() {
    const CComposition& composition = m_pDevice->GetComposition();
    m_published = {
        .ulFrameInfoBuffer = composition.GetFrameInfoHandle(),
        .mirrorTextures = {composition.GetMirrorTextureHandle(Eye_Left),
                           composition.GetMirrorTextureHandle(Eye_Right)},
        .bDirectMode = m_pWindow->IsDirectMode(),
        .bForceSceneTextureIndexZero = ReadSetting("forceSceneTextureIndexZero"),
    };
    // The lock is a temporary that lives until the call returns, so the whole block of values is
    // written under it.
    PublishOutput(*m_context.compositorState.Lock());
}

void CHmdDistort::PublishOutput(CompositorSharedState_t& state) const {
    state.ulFrameInfoBuffer = m_published.ulFrameInfoBuffer;
    state.mirrorTextures = m_published.mirrorTextures;
    // The flags are passed on when false as well, so that a bit left over in the block is cleared.
    SetFlags(state.unStateFlags, CompositorState_DirectMode, m_published.bDirectMode);
    SetFlags(state.unModeFlags, CompositorMode_ForceSceneTextureIndexZero,
             m_published.bForceSceneTextureIndexZero);
}

EVRInitError CHmdDistort::ShowWindows() {
    // When the driver presents or the display is in direct mode, there is no desktop window to
    // show or to make fullscreen.
    if (!m_bDriverPresents && !m_pWindow->IsDirectMode()) {
        if (!m_pWindow->ShowHeadsetWindow())
            return FailInit(VRInitError_Compositor_FailedToShowWindow, "Failed to show window\n");
        SetOutputOn(true);
    }
    if (ReadSetting("showLegacyMirrorView"))
        m_pWindow->ShowMirror();
    return VRInitError_None;
}

} // namespace vr
