/*
 * Builds the compositor's GPU side step by step and takes it down again. Init opens the shared
 * state, makes the device and the output, publishes the adapter and refresh rate in use, and then
 * creates what depends on them: motion smoothing, the composition, the presenter and the system
 * layer's sources. The output steers these later steps through its traits and by whether it has a
 * back buffer. A required step that fails ends Init with its error, and what exists by then stays
 * until Shutdown, which goes in the reverse order. A camera that fails does not end Init.
 */
#include "scenemixer/output/graphicsdevice.h"

#include "scenemixer/camera/cameraroomview.h"
#include "scenemixer/camera/debuglinegeometry.h"
#include "scenemixer/context/renderdoc.h"
#include "scenemixer/motion/motionsmoothing.h"
#include "scenemixer/output/backbufferflush.h"
#include "scenemixer/output/deviceproperties.h"
#include "scenemixer/output/framepresenter.h"
#include "scenemixer/output/outputselection.h"
#include "scenemixer/output/rendercontext.h"
#include "scenemixer/passes/initfailure.h"
#include "vrcommon/sharedstate/systemlayerstate.h"
#include "vrcore/environment.h"
#include "vrcore/strings.h"

namespace {

constexpr uint64_t k_ulIncompatibleDisplayFirmware = 0x200060;
/// Either half of the camera's start can fail; the compositor then goes on without it.
constexpr char k_pchCameraInitFailure[] = "D3D11 Camera Initialization failure.\n";

// The variable is read only when RenderDoc did not connect, and only the number 1 counts as
// attached.
bool DetectGraphicsDebugger() {
    if (ConnectRenderDoc()) {
        LogInfo("[RenderDoc] Connected\n");
        return true;
    }
    return StringToInt32(GetEnvironmentVariableAsString("LUMETRA_NSIGHT")) == 1;
}

} // namespace

// Runs before this object has a device, because RenderDoc can capture only devices made after it
// is hooked in. The result is const, so the context and the presenter get the same answer.
CGraphicsDevice::CGraphicsDevice() : m_bGraphicsDebuggerAttached(DetectGraphicsDebugger()) {}

// Also cleans up after an Init that stopped half way, since resetting a null pointer does nothing.
CGraphicsDevice::~CGraphicsDevice() {
    Shutdown();
}

vr::EVRInitError CGraphicsDevice::Init(const GraphicsDeviceInitParams_t& params) {
    LogInfo("CGraphicsDevice Init...\n");
    m_pCompositorState = params.pCompositorState;
    if (!OpenSystemLayerState()) {
        return FailInit(vr::VRInitError_Compositor_SharedStateIsNull,
                        "Failed to init system layer shared state in CGraphicsDevice\n");
    }
    if (const vr::EVRInitError eError = CreateDeviceAndOutput(params))
        return eError;
    PublishAdapter();
    // Comes after the output is made, because the output gets m_timing by reference and can change
    // the frame period that is published here.
    if (const vr::EVRInitError eError = PublishRefreshRates())
        return eError;
    m_timing.ReadLatencies();

    // The camera's undistortion map comes from the server a row at a time: those requests run
    // beside the GPU speed measurement, and the camera's GPU objects are made after it.
    BeginCameraInit();
    m_gpuSpeed.MeasureGpuMegaPixelsPerSecond(GetDevice());
    // Needs the speed just measured and the frame period. CreateComposition takes its render scale
    // from m_gpuSpeed, so both calls have to stay above it.
    m_gpuSpeed.UpdateRecommendedRenderTargetScale(m_timing.flFramePeriod, *m_pCompositorState);

    // Has to precede the composition, which is handed the raw pointer, null included.
    InitMotionSmoothing();
    if (const vr::EVRInitError eError = CreateComposition(params))
        return eError;
    // Is given the context, the output and the composition, so it is made after them and goes
    // before them in Shutdown.
    m_pPresenter = std::make_unique<CFramePresenter>(CFramePresenter::Peers_t{
        *m_pContext, *m_pOutput, *m_pComposition, m_timing, *m_pCompositorState,
        m_bInProcessVirtualDisplay, m_bGraphicsDebuggerAttached});
    CreateSystemLayerSources();
    LogInfo("Done initializing CGraphicsDevice resources\n");
    return vr::VRInitError_None;
}

// Members go in the reverse of their declaration order, users before what they use. Each reset
// leaves null behind, so a second call finds nothing to do.
void CGraphicsDevice::Shutdown() {
    m_pDebugLines.reset();
    m_pCamera.reset();
    m_pPresenter.reset();
    m_pComposition.reset();
    m_pMotionSmoothing.reset();
    m_pOutput.reset();
    m_pFlush.reset();
    m_pContext.reset();
    m_pSystemLayerState.reset();
}

bool CGraphicsDevice::OpenSystemLayerState() {
    m_pSystemLayerState = std::make_unique<CSharedBlock<SystemLayerSharedState_t>>();
    if (!m_pSystemLayerState->Init())
        return false;
    SystemLayerState_Initialize(*m_pSystemLayerState->Lock());
    return true;
}

vr::EVRInitError CGraphicsDevice::CreateDeviceAndOutput(const GraphicsDeviceInitParams_t& params) {
    if (!vr_internal::VRSystem() || !vr_internal::VRSettings() || !vr_internal::VRExtendedDisplay())
        return vr::VRInitError_Init_InterfaceNotFound;

    const float flFrequency =
        ReadDeviceProperty<float>(vr::Prop_DisplayFrequency_Float).value_or(0);
    // Written as a negation so that NaN is refused along with zero, negative values and a missing
    // property, which reads as 0. The division below then has a positive divisor: 90 Hz gives a
    // period of about 0.0111 s.
    if (!(flFrequency > 0.0f)) {
        return FailInit(vr::VRInitError_Compositor_DisplayFrequencyFailure,
                        "Failed to get DisplayFrequency from hmd!\n");
    }
    m_timing.flFramePeriod = 1.0f / flFrequency;

    const COutputSelection selection(params);
    // A headset that reports no firmware version gives an empty optional, which equals no number,
    // so it passes. A match returns before a device or an output is made.
    if (ReadDeviceProperty<uint64_t>(vr::Prop_DisplayFirmwareVersion_Uint64) ==
        k_ulIncompatibleDisplayFirmware) {
        return FailInit(vr::VRInitError_Compositor_FirmwareRequiresUpdate,
                        "Preventing display initialization due to incompatible firmware!\n");
    }

    m_pContext = std::make_unique<CRenderContext>();
    m_pFlush = std::make_unique<CBackBufferFlush>();
    gpu::DeviceDesc_t desc;
    if (const vr::EVRInitError eError = selection.DescribeDevice(desc))
        return eError;
    if (const vr::EVRInitError eError = m_pContext->Init(desc, m_bGraphicsDebuggerAttached))
        return eError;
    // The flush works on the context's device, so it has to wait for the context's Init.
    if (const vr::EVRInitError eError = m_pFlush->Init(GetDevice()))
        return eError;

    // Both formats take 32 bits a pixel: HDR10 gets 10 bits for each colour and 2 for alpha, in
    // place of 8 for each of the four.
    const gpu::EFormat eFormat =
        params.bHDR10 ? gpu::EFormat::R10G10B10A2_UNorm : gpu::EFormat::R8G8B8A8_UNorm;
    return selection.CreateOutput({*m_pContext, *m_pFlush, m_timing, params.nWidth, params.nHeight,
                                   eFormat, params.flPreferredRefreshRate, params.isQuitting},
                                  m_bInProcessVirtualDisplay, m_pOutput);
}

/// Applications must render on the adapter that is in use, also where the headset names none.
void CGraphicsDevice::PublishAdapter() {
    m_pCompositorState->Lock()->ulAdapterLuid = GetDevice().GetAdapter().ulLuid;
}

vr::EVRInitError CGraphicsDevice::PublishRefreshRates() {
    const vr::CPropertyAccessor properties(vr_internal::VRProperties());
    const vr::PropertyContainerHandle_t ulHeadset =
        properties.TrackedDeviceToPropertyContainer(vr::k_unTrackedDeviceIndex_Hmd);
    if (ulHeadset == vr::k_ulInvalidPropertyContainer) {
        return FailInit(vr::VRInitError_Compositor_InvalidHmdPropertyContainer,
                        "Unable to get hmd property container\n");
    }

    // Turns the period in use back into a rate: 1/90 s is published as 90 Hz, whatever the headset
    // reported at the start.
    const float flFrequency = 1.0f / m_timing.flFramePeriod;
    if (properties.Set(ulHeadset, vr::Prop_DisplayFrequency_Float, flFrequency)) {
        return FailInit(vr::VRInitError_Compositor_UpdateDisplayFrequency,
                        "Error Updating HMD DisplayFrequency\n");
    }
    LogInfo("Updated HMD Prop_DisplayFrequency_Float to %f\n", flFrequency);

    // Fewer than two rates offer no choice and are not published. Unlike the current rate above, a
    // list that cannot be set does not fail Init.
    if (const std::span rates(m_pOutput->GetTraits().refreshRates); rates.size() >= 2)
        properties.SetArray(ulHeadset, vr::Prop_DisplayAvailableFrameRates_Float_Array, rates);
    return vr::VRInitError_None;
}

void CGraphicsDevice::InitMotionSmoothing() {
    const OutputTraits_t& traits = m_pOutput->GetTraits();
    if (!traits.bMotionSmoothing)
        return;
    m_pMotionSmoothing = std::make_unique<CMotionSmoothing>();
    // The object is kept even if its engine does not start, so a pointer that is not null says
    // only that the output's GPU can estimate motion.
    m_pMotionSmoothing->Init(m_pContext->GetRenderer(), traits.eMotionEstimation,
                             m_bDisableOpticalFlow);
}

vr::EVRInitError CGraphicsDevice::CreateComposition(const GraphicsDeviceInitParams_t& params) {
    m_pComposition = std::make_unique<CComposition>();
    // With a back buffer the driver's interface is withheld, so the composition is never given
    // both ways out.
    return m_pComposition->Init(
        {.pRenderer = &GetRenderer(),
         .pCompositorState = m_pCompositorState,
         .pSystemLayerState = m_pSystemLayerState.get(),
         .pDriverDirect = m_pOutput->GetBackBuffer() ? nullptr : params.pDriverDirect,
         .pBackBuffer = m_pOutput->GetBackBuffer(),
         .pMotionSmoothing = m_pMotionSmoothing.get(),
         .unDisplayWidth = params.nWidth,
         .unDisplayHeight = params.nHeight,
         .flRenderScale = m_gpuSpeed.GetMaxRenderTargetAreaScale(),
         .bAchromaticDistortion = params.bAchromaticDistortion,
         .bRenderSystemLayerInDistortPass = params.bRenderSystemLayerInDistortPass});
}

/// Without a camera that works, the compositor goes on without camera features.
void CGraphicsDevice::BeginCameraInit() {
    LogInfo("Initializing camera\n");
    auto pCamera = std::make_unique<CCameraRoomView>(GetRenderer());
    // Tells a headset without a camera, which is not logged as a failure, from a camera that did
    // not start.
    bool bHasCamera = false;
    if (pCamera->BeginInit(&bHasCamera))
        m_pCamera = std::move(pCamera);
    else if (bHasCamera)
        LogInfo("%s", k_pchCameraInitFailure);
}

void CGraphicsDevice::CreateSystemLayerSources() {
    // m_pCamera is set only when BeginInit succeeded, so this half runs only for a camera that has
    // begun. Dropping it on failure makes GetCameraRoomView return null.
    if (m_pCamera && !m_pCamera->FinishInit()) {
        LogInfo("%s", k_pchCameraInitFailure);
        m_pCamera.reset();
    }
    m_pDebugLines = std::make_unique<CDebugLineGeometry>(GetRenderer());
    m_pDebugLines->Init();
}
