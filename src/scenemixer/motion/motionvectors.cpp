/*
 * Estimates the motion between successive presented frames for each eye, with optical flow, a
 * video encoder or LiquidVR, and hands out the vectors for extrapolation. Create sets up one
 * engine and the textures around it. Per frame, PrepareInput draws an eye's pictures for the
 * ring's current slot, OnPresent records the frame and starts the engine, UpdateMotionVectors
 * moves the ring on and collects the result, and SelectMotionVectors picks a pair for a target
 * vsync. The ring, m_inputs, m_estimating and m_motionVectors share one slot number, so they must
 * move together.
 */
#include "scenemixer/motion/motionvectors.h"

#include "gpu/context.h"
#include "gpu/device.h"
#include "gpu/format.h"
#include "scenemixer/motion/nvopticalflow.h"
#include "tandril/applications.h"
#include "tandril/extendeddisplay.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/displays/liquidvrdll.h"
#include "vrcommon/math/matrix44.h"
#include "vrcommon/vrrenderer/d3d11/d3d11resources.h"
#include "vrcommon/vrrenderer/d3d11/d3d11vrrenderer.h"
#include "vrcommon/vrrenderer/textureformats.h"
#include "vrcommon/vrrenderer/visibleareagrid.h"
#include "vrcore/environment.h"
#include "vrcore/log.h"
#include "vrcore/strings.h"
#include "vrcore/systeminfo.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

namespace {

// ReduceResolution steps from left to right. The second size has a quarter of the first one's
// pixels, the third about a sixth.
constexpr std::array<std::array<uint32_t, 2>, 3> k_inputSizes = {
    {{1280, 1440}, {640, 720}, {512, 576}}};
// In seconds. GetEstimationTime gives it for every engine but LiquidVR, which reports a time of
// its own.
constexpr float k_flFixedEstimationTime = 0.002f;
const char* const k_eyeNames[] = {"L", "R"};
const char* const k_pchNoResources = "Failed to create motion vector resources!\n";

// Rounds up, so that a partly covered block counts: 1440 pixels make 90 blocks, 1441 make 91. The
// callers double the result, for two vectors per block in each direction.
uint32_t BlocksOf16(uint32_t unPixels) {
    return (unPixels + 15) / 16;
}

/// A step's size, made no larger than the panel's eye, whose frames the engines would otherwise see
/// magnified: a 160 × 180 eye at 1280 × 1440 costs every pass of the preparation, and the engine,
/// 64 times the texels. Like every step, the size is whole multiples of what the video encoder
/// encodes, 32 texels across and 16 down.
std::array<uint32_t, 2> FitToPanel(std::array<uint32_t, 2> size) {
    vr::IVRExtendedDisplay* pDisplay = vr_internal::VRExtendedDisplay();
    if (!pDisplay)
        return size;
    uint32_t unX = 0, unY = 0, unWidth = 0, unHeight = 0;
    pDisplay->GetEyeOutputViewport(vr::Eye_Left, &unX, &unY, &unWidth, &unHeight);
    // The panel is rounded up before the minimum is taken, so the result is a multiple either way:
    // a panel height of 180 gives 195 / 16 = 12 blocks, thus 192. A panel size of 0 tells nothing
    // and leaves the step as it is.
    const auto fit = [](uint32_t unStep, uint32_t unPanel, uint32_t unMultiple) {
        return unPanel == 0
                   ? unStep
                   : std::min(unStep, (unPanel + unMultiple - 1) / unMultiple * unMultiple);
    };
    return {fit(size[0], unWidth, 32), fit(size[1], unHeight, 16)};
}

/// What differs less than this is the same projection.
constexpr float k_flProjectionTolerance = 0.001f;

// Without a system the identity serves as the starting projection, from which FollowProjection
// departs when a frame's record differs.
vr::HmdMatrix44_t GetEyeProjection(uint32_t unEye) {
    vr::IVRSystem* pSystem = vr_internal::VRSystem();
    return pSystem ? pSystem->GetProjectionMatrix(static_cast<vr::EVREye>(unEye), 0.1f, 1000.0f)
                   : k_identityMatrix44;
}

/// The scene process whose unsupported texture has been reported. Process-wide.
constexpr uint32_t k_unNoProcess = ~0u;
// Starts at a value other than 0, because 0 is what ReportUnsupportedTexture uses when there is no
// applications interface, and that case is to be logged too.
std::atomic<uint32_t> g_unReportedSceneProcess = k_unNoProcess;

void ReportUnsupportedTexture() {
    vr::IVRApplications* pApplications = vr_internal::VRApplications();
    const uint32_t unProcess = pApplications ? pApplications->GetCurrentSceneProcessId() : 0;
    // Stores the new process and fetches the old one in one atomic step, so repeated calls for one
    // process log once. Only the last process is remembered: after another has been reported, the
    // first would be logged again.
    if (g_unReportedSceneProcess.exchange(unProcess) == unProcess)
        return;
    std::array<char, 128> key{};
    std::array<char, 1024> name{};
    if (pApplications && pApplications->GetApplicationKeyForProcess(
                             unProcess, key.data(), key.size()) == vr::VRApplicationError_None) {
        pApplications->GetApplicationStringProperty(
            key.data(), vr::VRApplicationProperty_Name_String, name.data(), name.size());
        LogInfo("Disabling motion smoothing for application '%s' since it is using an "
                "unsupported texture type!\n",
                name.data());
    } else {
        LogInfo("Disabling motion smoothing for current application since it is using an "
                "unsupported texture type!\n");
    }
}

} // namespace

// Needs m_pRenderer, which Create sets before it starts an engine.
gpu::IDevice& CMotionVectors::Device() const {
    return *static_cast<gpu::IDevice*>(m_pRenderer->GetNativeDevice());
}

// ReleaseResources does not touch m_pRenderer, so this also works for an object on which Create
// was never called.
CMotionVectors::~CMotionVectors() {
    ReleaseResources();
}

// Chooses the input size, starts the engine, which settles the vector grid, and then makes what
// depends on that grid. On failure it returns with whatever was made so far still in place;
// ReleaseResources takes that down.
bool CMotionVectors::Create(CD3D11VRRenderer& renderer) {
    m_pRenderer = &renderer;
    const auto [unInputWidth, unInputHeight] = FitToPanel(k_inputSizes[m_unInputStep]);
    m_unInputWidth = unInputWidth;
    m_unInputHeight = unInputHeight;
    bool bEngine = false;
    switch (m_eEngine) {
    // May end up with the video encoder instead and change m_eEngine, which is why the code below
    // asks m_eEngine again.
    case MotionEstimationAPI_OpticalFlow:
        bEngine = InitNvOpticalFlow();
        break;
    case MotionEstimationAPI_VideoEncoder:
        bEngine = InitNvEncode();
        break;
    case MotionEstimationAPI_LiquidVR:
        bEngine = InitLiquidVR();
        break;
    // Textures and a grid are made as for the encoder, but StartEstimation returns false for this
    // engine, so no slot's vectors become ready.
    case MotionEstimationAPI_None:
        LogInfo("Using motion encoding None.\n");
        m_bCreated = true;
        m_bNV12Input = true;
        m_unGridWidth = 2 * BlocksOf16(m_unInputWidth);
        m_unGridHeight = 2 * BlocksOf16(m_unInputHeight);
        bEngine = CreateEstimationTextures(TextureFormat_NV12, k_pchNoResources);
        break;
    default:
        LogWithLevel(LogLevel_Error, "Invalid motion estimation API requested (%d)\n", m_eEngine);
        return false;
    }
    if (!bEngine)
        return false;

    for (uint32_t unSlot = 0; unSlot < CMotionVectorRing::k_unSlots; ++unSlot)
        for (uint32_t unEye = 0; unEye < k_unEyes; ++unEye) {
            const std::string sName =
                "Texture[MV" + std::to_string(unSlot) + "]MotionVectors(" + k_eyeNames[unEye] + ")";
            TextureCreateInfo info{.eFormat = TextureFormat_R16G16B16A16_SInt,
                                   .pchDebugName = sName.c_str()};
            // Optical flow's vectors are written by a compute shader in ReadVectors; those of the
            // other engines are written through a CPU mapping.
            if (m_eEngine == MotionEstimationAPI_OpticalFlow)
                info.flags.bUnorderedAccess = true;
            else
                info.flags.bCPUWrite = true;
            m_motionVectors[unSlot][unEye] = {
                renderer, renderer.CreateTexture(m_unGridWidth, m_unGridHeight, &info)};
            if (!m_motionVectors[unSlot][unEye]) {
                LogWithLevel(LogLevel_Error, "Failed to create motion vector texture!\n");
                return false;
            }
        }
    // Both start equal, so the masks are left alone until a presented projection departs from this
    // one.
    for (uint32_t unEye = 0; unEye < k_unEyes; ++unEye)
        m_eyes[unEye].matBaseProjection = m_eyes[unEye].matLastProjection = GetEyeProjection(unEye);
    return m_input.Create(renderer, m_unInputWidth, m_unInputHeight, m_unGridWidth, m_unGridHeight);
}

// Makes each eye's input and reference in the format the engine reads, and clears them to black so
// that their pixels are defined before the first drawing. Stops at the first failure and logs the
// caller's message.
bool CMotionVectors::CreateEstimationTextures(ETextureFormat eFormat, const char* pchFailure) {
    for (uint32_t unEye = 0; unEye < k_unEyes; ++unEye)
        for (COwnedTexture* pTexture : {&m_eyes[unEye].input, &m_eyes[unEye].reference}) {
            // Has to live until CreateTexture returns, as the info holds only a pointer to its
            // characters.
            const std::string sName = std::string("Texture[MV]") +
                                      (pTexture == &m_eyes[unEye].input ? "Input" : "Reference") +
                                      "(" + k_eyeNames[unEye] + ")";
            TextureCreateInfo info{.eFormat = eFormat, .pchDebugName = sName.c_str()};
            info.flags.bRenderable = true;
            *pTexture = {*m_pRenderer,
                         m_pRenderer->CreateTexture(m_unInputWidth, m_unInputHeight, &info)};
            if (!*pTexture) {
                LogWithLevel(LogLevel_Error, "%s", pchFailure);
                return false;
            }
            constexpr float k_black[] = {0, 0, 0, 1};
            m_pRenderer->ClearTexture(*pTexture, k_black);
        }
    return true;
}

// The steps depend on each other: the encoder comes first, then each eye's output buffer, then the
// textures, and last their registration, which needs both the encoder and the textures.
bool CMotionVectors::InitNvEncode() {
    m_bCreated = true;
    // Two vectors per block of 16 pixels in each direction: 1280 × 1440 gives 160 × 180, one for
    // each 8 × 8 pixels.
    m_unGridWidth = 2 * BlocksOf16(m_unInputWidth);
    m_unGridHeight = 2 * BlocksOf16(m_unInputHeight);
    // Older systems feed the encoder RGBA through CUDA.
    ETextureFormat eFormat = TextureFormat_R8G8B8A8_SRGB;
    const bool bUseCuda = GetWindowsVersion() <= WindowsVersion_2012;
    if (!bUseCuda) {
        // The environment variable counts only where CUDA is not used; there the value 1 keeps the
        // RGBA format chosen above.
        if (StringToInt32(GetEnvironmentVariableAsString("LUMETRA_MOTION_8888")) == 1) {
            LogInfo("Using 8888 textures for motion encoding.\n");
        } else {
            LogInfo("Using NV12 textures for motion encoding.\n");
            eFormat = TextureFormat_NV12;
            // Has to agree with eFormat, since PrepareInput passes this flag to Convert along with
            // the texture made in that format.
            m_bNV12Input = true;
        }
    }
    if (!NvEncode_Initialize(Device(), m_unInputWidth, m_unInputHeight, bUseCuda)) {
        LogWithLevel(LogLevel_Error, "Failed to initialize NvEncode subsystem!\n");
        return false;
    }
    for (EyeResources_t& eye : m_eyes) {
        eye.pEncoderBuffer = NvEncode_CreateMotionVectorBuffer();
        if (!eye.pEncoderBuffer) {
            LogWithLevel(LogLevel_Error, "Failed to create NvEncode output buffer!\n");
            return false;
        }
    }
    if (!CreateEstimationTextures(eFormat, k_pchNoResources))
        return false;
    for (EyeResources_t& eye : m_eyes)
        if (!NvEncode_RegisterTexture(*D3D11VRRenderer::GetNative(eye.input),
                                      eye.inputRegistration) ||
            !NvEncode_RegisterTexture(*D3D11VRRenderer::GetNative(eye.reference),
                                      eye.referenceRegistration)) {
            LogWithLevel(LogLevel_Error, "Failed to initialize NvEncode resources!\n");
            return false;
        }
    return true;
}

bool CMotionVectors::InitNvOpticalFlow() {
    // One vector per 4 × 4 pixels, so 1280 × 1440 gives a grid of 320 × 360.
    m_unGridWidth = m_unInputWidth / 4;
    m_unGridHeight = m_unInputHeight / 4;
    m_bCreated = true;
    if (!NvOpticalFlow::NvOFD3D11::Init(Device(), m_unInputWidth, m_unInputHeight,
                                        m_unOpticalFlowQuality)) {
        // Falls back to the video encoder. m_eEngine keeps the new value through ReleaseResources,
        // and InitNvEncode replaces the grid size set above with its coarser one.
        NvOpticalFlow::NvOFD3D11::Shutdown();
        m_eEngine = MotionEstimationAPI_VideoEncoder;
        return InitNvEncode();
    }
    m_bNV12Input = true;
    if (!CreateEstimationTextures(TextureFormat_NV12,
                                  "Failed to create motion vector input resources!\n"))
        return false;
    for (uint32_t unEye = 0; unEye < k_unEyes; ++unEye) {
        EyeResources_t& eye = m_eyes[unEye];
        eye.pOpticalFlowInput =
            NvOpticalFlow::NvOFD3D11::RegisterResource(*D3D11VRRenderer::GetNative(eye.input));
        eye.pOpticalFlowReference =
            NvOpticalFlow::NvOFD3D11::RegisterResource(*D3D11VRRenderer::GetNative(eye.reference));
        // One texel per grid cell in each. ReadVectors later has a compute shader read the two and
        // write the slot's vector texture.
        for (COwnedTexture* pTexture : {&eye.opticalFlowOutput, &eye.opticalFlowCost}) {
            TextureCreateInfo info{.eFormat = TextureFormat_R16G16_SInt};
            info.flags.bRenderable = true;
            *pTexture = {*m_pRenderer,
                         m_pRenderer->CreateTexture(m_unGridWidth, m_unGridHeight, &info)};
            if (!*pTexture) {
                LogWithLevel(LogLevel_Error, "Failed to create motion vector output resources!\n");
                return false;
            }
        }
        eye.pOpticalFlowOutput = NvOpticalFlow::NvOFD3D11::RegisterResource(
            *D3D11VRRenderer::GetNative(eye.opticalFlowOutput));
        eye.pOpticalFlowCost = NvOpticalFlow::NvOFD3D11::RegisterResource(
            *D3D11VRRenderer::GetNative(eye.opticalFlowCost));
        // Checked once for all four; handles that were made stay in the eye and are unregistered
        // by ReleaseResources.
        if (!eye.pOpticalFlowInput || !eye.pOpticalFlowReference || !eye.pOpticalFlowOutput ||
            !eye.pOpticalFlowCost) {
            LogWithLevel(LogLevel_Error, "Failed to initialize NvOpticalFlow resources!\n");
            return false;
        }
    }
    return true;
}

// The engine runs on a second device, made for the renderer's adapter, and provides the input
// surfaces itself. The renderer draws into them through shared handles, so the textures are
// imported here, where the other engines have them created.
bool CMotionVectors::InitLiquidVR() {
    const CThreadWatchdogLocation location("CMotionVectors::InitLiquidVR");
    LiquidVR::LiquidVRDll& dll = LiquidVR::LiquidVRDll::Get();
    gpu::IDevice* pDevice = nullptr;
    // GetFactory is reached only after Load has succeeded. A failure of either call skips the
    // assignment, and the check below then finds no device.
    if (dll.Load() &&
        dll.GetFactory()->CreateDeviceHP3D(Device().GetAdapter().ulLuid, &pDevice) == ALVR_OK) {
        m_pLiquidVRDevice = gpu::CRef<gpu::IDevice>(pDevice);
        pDevice->Release(); // The library's reference, which the CRef now holds.
    }
    if (!m_pLiquidVRDevice) {
        LogWithLevel(LogLevel_Error,
                     "Failed to create a D3D11 Device for LiquidVR motion estimation!\n");
        return false;
    }
    m_bCreated = true;
    m_unGridWidth = 2 * BlocksOf16(m_unInputWidth);
    m_unGridHeight = 2 * BlocksOf16(m_unInputHeight);
    if (!LiquidVR::OpenMotionEstimation(*m_pLiquidVRDevice, m_unInputWidth, m_unInputHeight))
        return false;
    m_bNV12Input = true;
    for (uint32_t unEye = 0; unEye < k_unEyes; ++unEye)
        for (uint32_t k = 0; k < 2; ++k) {
            EyeResources_t& eye = m_eyes[unEye];
            LiquidVR::MotionSurface_t& surface = k == 0 ? eye.inputSurface : eye.referenceSurface;
            gpu::SharedHandle_t hShared = 0;
            // Surfaces 0 and 1 are the left eye's input and reference, 2 and 3 the right eye's.
            if (!LiquidVR::GetMotionInputSurface(2 * unEye + k, surface)) {
                LogWithLevel(LogLevel_Error,
                             "Failed to create LiquidVR motion vector input resource!\n");
            } else if (!LiquidVR::GetSurfaceSharedHandle(surface.pParent, hShared)) {
                LogWithLevel(LogLevel_Error,
                             "Failed to get LiquidVR motion vector input resource!\n");
            } else {
                COwnedTexture& texture = k == 0 ? eye.input : eye.reference;
                texture = {*m_pRenderer, m_pRenderer->ImportTextureFromSharedHandle(hShared)};
                // Success skips the shared failure exit below. The two failing branches above log
                // their own message first and then fall through to it.
                if (texture)
                    continue;
            }
            LogWithLevel(LogLevel_Error, "Failed to create LiquidVR texture\n");
            return false;
        }
    return true;
}

std::optional<MotionVectorDebugInput_t> CMotionVectors::GetDebugInput(uint32_t unEye) const {
    if (!m_bCreated || unEye >= k_unEyes)
        return std::nullopt;
    // From the slot filled last back: a slot keeps its vectors until it is filled again.
    uint32_t unSlot = m_ring.GetIndex();
    // Three steps back at most, leaving out the current slot, which is still to be filled: from
    // index 1 it looks at 0, 3 and 2.
    for (uint32_t unStep = 1; unStep < CMotionVectorRing::k_unSlots; ++unStep) {
        unSlot = CMotionVectorRing::Previous(unSlot);
        const CMotionVectorRing::Slot_t& slot = m_ring.GetSlot(unSlot);
        if (slot.ready[unEye])
            return MotionVectorDebugInput_t{.pVectors = m_motionVectors[unSlot][unEye],
                                            .unGridWidth = m_unGridWidth,
                                            .unGridHeight = m_unGridHeight,
                                            .flVectorScale = slot.vectorScale[unEye],
                                            .unInputWidth = m_unInputWidth,
                                            .unInputHeight = m_unInputHeight};
    }
    return std::nullopt;
}

// Keeps the engine and the input step, so that a later Create can start again from them. The order
// matters: registrations go before the textures they refer to, and the engines are shut down after
// both.
void CMotionVectors::ReleaseResources() {
    m_debugBatch.Release();
    for (EyeResources_t& eye : m_eyes) {
        NvEncode_UnregisterTexture(eye.inputRegistration);
        NvEncode_UnregisterTexture(eye.referenceRegistration);
        NvEncode_DestroyMotionVectorBuffer(std::move(eye.pEncoderBuffer));
        for (void* pResource : {eye.pOpticalFlowInput, eye.pOpticalFlowReference,
                                eye.pOpticalFlowOutput, eye.pOpticalFlowCost})
            NvOpticalFlow::NvOFD3D11::UnregisterResource(pResource);
        eye = {};
    }
    for (auto& slot : m_motionVectors)
        slot = {};
    NvOpticalFlow::NvOFD3D11::Shutdown();
    NvEncode_Shutdown();
    // Comes before the device is dropped below, as the engine was opened on it.
    if (m_eEngine == MotionEstimationAPI_LiquidVR)
        LiquidVR::CloseMotionEstimation();
    m_pLiquidVRDevice = nullptr;
    m_input.Release();
    m_ring.Clear();
    m_unfinishedSlot.reset();
    m_estimating = {};
    m_inputs = {};
    // OnPresent, PrepareInput, KeepInput, UpdateMotionVectors and GetDebugInput turn back on this
    // flag until Create runs again.
    m_bCreated = false;
    m_bNV12Input = false;
    m_unGridWidth = 0;
    m_unGridHeight = 0;
}

// Records the presented frame in the current slot, and starts an estimation if the pictures drawn
// for it and for the slot before belong to the frames presented there. When it turns back without
// starting one, the slot stays unmarked in m_estimating, and UpdateMotionVectors reads nothing for
// it.
void CMotionVectors::OnPresent(const SceneTextureIndexConstantBuffer_t& presented,
                               const EyeTextureTables_t& textures) {
    if (!m_bCreated)
        return;
    const bool bEstimate = m_ring.Present(presented);
    const uint32_t unSlot = m_ring.GetIndex();
    // The ring moves on from the frame before once a new one is presented, and the engine writes
    // each eye's vectors into one buffer, which the next estimation takes over: those of the frame
    // before that came in after the last frame to ask for them are taken now, or never.
    if (m_unfinishedSlot)
        TakeVectors(*m_unfinishedSlot, GetSecondsSinceStart());
    // Cleared first, since the slot may still carry the mark of the frame it held a lap ago.
    m_estimating[unSlot] = false;
    CMotionVectorRing::Slot_t& slot = m_ring.GetSlot(unSlot);
    // The same wrap as in Slot_t::Entry, so that the texture and the record come from one entry.
    const uint32_t unEntry = presented.unCurrentIndex % presented.entries.size();
    for (uint32_t unEye = 0; unEye < k_unEyes; ++unEye) {
        const SceneTextureIndexConstantBuffer_t::Eye_t& record = slot.Entry().eyes[unEye];
        MotionFrameEye_t& kept = slot.eyes[unEye];
        kept.pTexture = textures[unEye][unEntry];
        // Takes the second column of matParameters bit for bit, without converting the value: a
        // float 1.0 is kept as 0x3F800000.
        for (uint32_t k = 0; k < kept.words.size(); ++k)
            kept.words[k] = std::bit_cast<uint32_t>(record.matParameters.m[k][1]);
        FollowProjection(unEye, record.matProjection);
        // The application may have submitted after the frame's draws were recorded, and the slot
        // then holds an older frame than its own: none, or the frame before, drawn into this slot
        // when it was new, after it had been presented into the slot before.
        Input_t& input = m_inputs[unSlot][unEye];
        if (input.eState == EInput::Drawn && input.pDrawnFrom != kept.pTexture)
            input.eState = EInput::Outdated;
    }
    // So does the reference, moved from the slot before.
    const auto isOutdated = [this](uint32_t unIndex) {
        return std::ranges::any_of(m_inputs[unIndex], [](const Input_t& input) {
            return input.eState == EInput::Outdated;
        });
    };
    if (!bEstimate || isOutdated(unSlot) || isOutdated(CMotionVectorRing::Previous(unSlot)))
        return;
    // That engine reads the inputs on a device of its own, which sees nothing of this one's queue.
    if (m_eEngine == MotionEstimationAPI_LiquidVR &&
        Device().GetImmediateContext().WaitForIdle() != gpu::EResult::Ok)
        return;
    // An engine still busy with the pair before refuses this one: what it answers next is that
    // pair's, which belongs to no other slot.
    if (m_eEngine == MotionEstimationAPI_LiquidVR && !LiquidVR::IsMotionIdle())
        return;
    // `&=` does not short-circuit, so the second eye is started even if the first fails. The slot
    // counts as estimating only when both have started.
    bool bStarted = true;
    for (uint32_t unEye = 0; unEye < k_unEyes; ++unEye)
        bStarted &= StartEstimation(unEye);
    m_estimating[unSlot] = bStarted;
}

// Rebuilds the eye's masks when the presented projection changes. The comparison is with the
// projection the masks were last built for, so a slow drift adds up until it passes the tolerance.
// The reprojection starts from Create's base each time, so errors do not pile up from one rebuild
// to the next. After a failed build matLastProjection stays as it was, and the next present tries
// again.
void CMotionVectors::FollowProjection(uint32_t unEye, const vr::HmdMatrix44_t& matProjectionT) {
    EyeResources_t& eye = m_eyes[unEye];
    const vr::HmdMatrix44_t matProjection = Matrix44_Transpose(matProjectionT);
    bool bChanged = false;
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c)
            bChanged |= std::abs(matProjection.m[r][c] - eye.matLastProjection.m[r][c]) >
                        k_flProjectionTolerance;
    if (!bChanged)
        return;
    const Reprojection_t reprojection{.matBase = eye.matBaseProjection, .matNew = matProjection};
    if (m_input.BuildEyeMasks(unEye, &reprojection))
        eye.matLastProjection = matProjection;
}

// Needs a texture that is not null, which PrepareInput has checked. When the creation format maps
// to nothing known, the native texture's own format is looked up and resolved from typeless to
// typed. Only linear and sRGB kinds pass.
bool CMotionVectors::CanEstimateFrom(IVRRenderer::Texture* pTexture) {
    gpu::EFormat eFormat = TextureFormatToDXGI(pTexture->createInfo.eFormat);
    if (eFormat == gpu::EFormat::Unknown) {
        const gpu::ITexture* pNative = D3D11VRRenderer::GetNative(pTexture);
        eFormat = pNative ? TypedFormatFromTypeless(pNative->GetDesc().eFormat, true)
                          : gpu::EFormat::Unknown;
    }
    const gpu::FormatInfo_t* pFormat = gpu::GetFormatInfo(eFormat);
    return pFormat &&
           (pFormat->eKind == gpu::EFormatKind::Linear || pFormat->eKind == gpu::EFormatKind::sRGB);
}

// Draws an eye's input and reference for the frame in the current slot, ahead of that frame's
// OnPresent. False means that nothing was drawn and the slot's input state is as it was.
bool CMotionVectors::PrepareInput(uint32_t unEye, const CMotionInput::Frame_t& frame) {
    if (!m_bCreated || unEye >= k_unEyes || !frame.pScene)
        return false;
    if (!CanEstimateFrom(frame.pScene)) {
        ReportUnsupportedTexture();
        return false;
    }
    const uint32_t unSlot = m_ring.GetIndex();
    // The slot before holds the frame that this one is measured against; its pose and projection
    // are what the reference is moved by.
    const SceneTextureIndexConstantBuffer_t::Eye_t& reference =
        m_ring.GetSlot(CMotionVectorRing::Previous(unSlot)).Entry().eyes[unEye];
    CMotionInput::Frame_t withReference = frame;
    withReference.matReferenceWorldToEye = reference.matWorldToEye;
    withReference.matReferenceInverseProjection = reference.matInverseProjection;
    m_input.Prepare(unEye, unSlot, withReference);

    EyeResources_t& eye = m_eyes[unEye];
    const std::array<std::pair<COwnedTexture*, NvEncodeRegistration_t*>, 2> targets = {
        {{&eye.input, &eye.inputRegistration}, {&eye.reference, &eye.referenceRegistration}}};
    for (uint32_t unWhich = 0; unWhich < targets.size(); ++unWhich) {
        // A texture still mapped for the encoder must not be drawn to, so it is released here;
        // StartEstimation maps it again.
        if (m_eEngine == MotionEstimationAPI_VideoEncoder)
            NvEncode_UnmapInput(*targets[unWhich].second);
        m_input.Convert(unEye, unSlot, unWhich, *targets[unWhich].first, m_bNV12Input);
    }
    // OnPresent writes only the texture and the bounds of this entry, so the value set here
    // outlasts it.
    m_ring.GetSlot(unSlot).eyes[unEye].unPreparation = frame.unPreparation;
    // OnPresent compares this texture with the presented one to tell whether the drawing belongs
    // to the frame.
    m_inputs[unSlot][unEye] = {.eState = EInput::Drawn, .pDrawnFrom = frame.pScene};
    return true;
}

// Marks the eye's picture as stale unless the slot has been drawn already. OnPresent then starts
// no estimation for this slot, nor for the next one, which would use it as its reference.
void CMotionVectors::KeepInput(uint32_t unEye) {
    if (!m_bCreated || unEye >= k_unEyes)
        return;
    EInput& eInput = m_inputs[m_ring.GetIndex()][unEye].eState;
    if (eInput != EInput::Drawn)
        eInput = EInput::Outdated;
}

// Sets the engine to work on the motion from the reference to the input; the result is collected
// later in ReadVectors. False means that no estimation is under way for this eye.
bool CMotionVectors::StartEstimation(uint32_t unEye) {
    EyeResources_t& eye = m_eyes[unEye];
    switch (m_eEngine) {
    case MotionEstimationAPI_OpticalFlow:
        NvOpticalFlow::NvOFD3D11::CalculateMotion(unEye, eye.pOpticalFlowReference,
                                                  eye.pOpticalFlowInput, eye.pOpticalFlowOutput,
                                                  eye.pOpticalFlowCost);
        return true;
    case MotionEstimationAPI_VideoEncoder:
        // Mapping takes the texture as it is now (over CUDA, a copy of it): one still mapped
        // would give the encoder an older picture.
        for (NvEncodeRegistration_t* pRegistration :
             {&eye.inputRegistration, &eye.referenceRegistration}) {
            NvEncode_UnmapInput(*pRegistration);
            NvEncode_MapInput(*pRegistration);
        }
        NvEncode_RunMotionEstimation(unEye, eye.referenceRegistration, eye.inputRegistration,
                                     *eye.pEncoderBuffer);
        return true;
    case MotionEstimationAPI_LiquidVR:
        return LiquidVR::ComputeMotion(unEye, eye.referenceSurface, eye.inputSurface);
    default:
        return false;
    }
}

// Moves the ring on after a present and collects the vectors, with waits bounded by flDeadline, in
// seconds on the clock of GetSecondsSinceStart. True when nothing is outstanding or both eyes are
// in.
bool CMotionVectors::UpdateMotionVectors(double flDeadline) {
    if (!m_bCreated)
        return false;
    // The frame after a present is composed at once, often past its deadline, while the frame
    // that shows the newest one again needs its vectors: those not in yet are asked for again in
    // each frame until a new frame is presented, which takes what came in by then and starts an
    // estimation of its own.
    const std::optional<uint32_t> advanced = m_ring.Advance();
    if (advanced) {
        // After Advance the index names the slot for the next frame, while `advanced` is the one
        // just closed. The first loses its old drawings, the second its ready marks from a lap
        // ago, which would make TakeVectors skip both eyes.
        m_inputs[m_ring.GetIndex()] = {};
        m_ring.GetSlot(*advanced).ready = {};
    }
    // A newly closed slot takes precedence: the engine was last started for its pair, and
    // OnPresent has already taken what had come in for the unfinished one.
    const std::optional<uint32_t> filled = advanced ? advanced : m_unfinishedSlot;
    if (!filled)
        return true;
    m_unfinishedSlot.reset();
    const bool bReady = TakeVectors(*filled, flDeadline);
    // Asked for again only if an estimation was started; without one, nothing would arrive for
    // this slot.
    if (!bReady && m_estimating[*filled])
        m_unfinishedSlot = *filled;
    return bReady;
}

bool CMotionVectors::TakeVectors(uint32_t unSlot, double flDeadline) {
    CMotionVectorRing::Slot_t& slot = m_ring.GetSlot(unSlot);
    // What an engine holds without an estimation of this slot is an older frame's.
    if (!m_estimating[unSlot])
        return false;
    for (uint32_t unEye = 0; unEye < k_unEyes; ++unEye) {
        // Eyes that are in already are passed over, so a repeated call asks only for what is
        // missing.
        if (slot.ready[unEye])
            continue;
        // Worked out anew for each eye, so the second gets what the first has left. With 12.5 ms
        // to go the wait is 12 ms. Past the deadline the maximum keeps it at 0, as a negative
        // double has no defined conversion to an unsigned number.
        const double flLeft = std::max(flDeadline - GetSecondsSinceStart(), 0.0);
        slot.ready[unEye] = ReadVectors(unSlot, unEye, static_cast<uint32_t>(flLeft * 1000));
    }
    return slot.ready[0] && slot.ready[1];
}

// Fills the slot's vector texture for one eye and sets its scale. Optical flow is merged on the
// GPU and returns without using the wait; the other engines are waited for and then read into the
// mapped texture. False leaves the eye unready, to be asked for again.
bool CMotionVectors::ReadVectors(uint32_t unSlot, uint32_t unEye, uint32_t unWaitMs) {
    CMotionVectorRing::Slot_t& slot = m_ring.GetSlot(unSlot);
    const char* pchEye = k_eyeNames[unEye];
    IVRRenderer::Texture* pVectors = m_motionVectors[unSlot][unEye];
    if (m_eEngine == MotionEstimationAPI_OpticalFlow) {
        // A raw value of 64 is thus a motion of 2 pixels.
        slot.vectorScale[unEye] = 1.0f / 32;
        EyeResources_t& eye = m_eyes[unEye];
        DispatchDesc dispatch{.eComputeShader = CS_MotionvectorCost,
                              .unGroupsX = m_unGridWidth / 8,
                              .unGroupsY = m_unGridHeight / 8};
        dispatch.pTextures[0] = eye.opticalFlowOutput;
        dispatch.pTextures[1] = eye.opticalFlowCost;
        dispatch.pUAVTextures[0] = pVectors;
        m_pRenderer->Dispatch(dispatch, "Motion Vector Cost");
        return true;
    }

    EtwWriteStringF("[MV] %d  Waiting %dms for motion estimation to complete (%s)", unSlot,
                    unWaitMs, pchEye);
    const bool bInTime =
        m_eEngine == MotionEstimationAPI_VideoEncoder
            ? NvEncode_WaitForMotionVectors(m_eyes[unEye].pEncoderBuffer.get(), unWaitMs)
        : m_eEngine == MotionEstimationAPI_LiquidVR ? LiquidVR::WaitForMotion(unEye, unWaitMs)
                                                    : true;
    if (!bInTime) {
        EtwWriteStringF("[MV] %d  Timed out waiting for motion estimation (%s)", unSlot, pchEye);
        return false;
    }
    void* pData = nullptr;
    uint32_t unRowPitch = 0;
    // Mapped only after the wait has succeeded, so that a timeout leaves the texture as it was.
    if (!m_pRenderer->MapTexture(pVectors, 0, &pData, &unRowPitch)) {
        EtwWriteStringF("[MV] %d  Failed to map motion smoothing vector texture (%s)", unSlot,
                        pchEye);
        return false;
    }
    uint32_t unGridWidth = m_unGridWidth, unGridHeight = m_unGridHeight;
    bool bFilled = false;
    if (m_eEngine == MotionEstimationAPI_VideoEncoder)
        bFilled = NvEncode_ReadMotionVectors(*m_eyes[unEye].pEncoderBuffer, pData, unRowPitch,
                                             unGridWidth, unGridHeight, slot.vectorScale[unEye]);
    else if (m_eEngine == MotionEstimationAPI_LiquidVR)
        bFilled = LiquidVR::ReadMotionVectors(unEye, pData, unRowPitch, unGridWidth, unGridHeight,
                                              slot.vectorScale[unEye]);
    // Reached whether or not the read succeeded, so that a failed read does not leave the texture
    // mapped.
    m_pRenderer->UnmapTexture(pVectors, &pData);
    EtwWriteStringF(bFilled ? "[MV] %d  Updated motion vector texture (%s)"
                            : "[MV] %d  Failed to get motion smoothing vector data (%s)",
                    unSlot, pchEye);
    return bFilled;
}

// The ring chooses the pair and works out the scales from its records. The vector and masked
// textures are added here, because the ring does not hold them; they are found by the slot numbers
// it returns.
std::optional<MotionVectorSelection_t> CMotionVectors::SelectMotionVectors(uint32_t unInputVsync,
                                                                           uint32_t unTargetVsync,
                                                                           bool bAllowEqual) const {
    std::optional<MotionVectorSelection_t> selection =
        m_ring.Select(unInputVsync, unTargetVsync, bAllowEqual, m_unInputWidth, m_unInputHeight,
                      m_unGridWidth, m_unGridHeight);
    if (!selection)
        return selection;
    for (uint32_t unEye = 0; unEye < k_unEyes; ++unEye) {
        MotionVectorSelection_t::Eye_t& eye = selection->eyes[unEye];
        eye.pInputVectors = GetMotionVectorTexture(selection->unInputSlot, unEye);
        eye.pReferenceVectors = GetMotionVectorTexture(selection->unReferenceSlot, unEye);
        // Both masked pictures come from the input's slot: 0 is the input's own, 1 the reference
        // moved to its pose.
        for (uint32_t k = 0; k < 2; ++k)
            eye.masked[k] = m_input.GetMaskedTexture(selection->unInputSlot, unEye, k);
    }
    return selection;
}

// The modulo keeps any eye number within the array, and any `unWhich` other than 0 gives the
// reference.
IVRRenderer::Texture* CMotionVectors::GetEstimationTexture(uint32_t unEye, uint32_t unWhich) const {
    const EyeResources_t& eye = m_eyes[unEye % k_unEyes];
    return unWhich == 0 ? eye.input.Get() : eye.reference.Get();
}

IVRRenderer::Texture* CMotionVectors::GetMotionVectorTexture(uint32_t unSlot,
                                                             uint32_t unEye) const {
    return m_motionVectors[unSlot % CMotionVectorRing::k_unSlots][unEye % k_unEyes];
}

// Only the numbers change here. The textures, the grid and the engine keep the old size, so the
// step takes effect through ReleaseResources and a new Create, which also fits it to the panel
// again. False at the smallest step, with nothing changed.
bool CMotionVectors::ReduceResolution() {
    if (m_unInputStep + 1 >= k_inputSizes.size())
        return false;
    ++m_unInputStep;
    m_unInputWidth = k_inputSizes[m_unInputStep][0];
    m_unInputHeight = k_inputSizes[m_unInputStep][1];
    return true;
}

float CMotionVectors::GetEstimationTime() const {
    return m_eEngine == MotionEstimationAPI_LiquidVR ? LiquidVR::GetMotionEstimationTime()
                                                     : k_flFixedEstimationTime;
}

// Lets CMotionVectorFilters compare the engines' costs on one scale: a mean difference of 3 grey
// levels is a cost of 3 from optical flow and of 768 from the encoder.
float CMotionVectors::GetCostPerGreyLevel() const {
    switch (m_eEngine) {
    case MotionEstimationAPI_OpticalFlow:
        return 1.0f; // The mean difference of the block's pixels.
    case MotionEstimationAPI_VideoEncoder:
        return 256.0f; // The differences summed over the 16 × 16 pixels of the macroblock.
    default:
        return 0.0f;
    }
}
