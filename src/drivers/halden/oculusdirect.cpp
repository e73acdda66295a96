/*
 * Passes the compositor's frames to the headset runtime and paces the compositor by the runtime's
 * clock. Client processes get swap chains whose images they reach by shared handle. SubmitLayer
 * turns those handles back into chains and queues a layer, Present ends the frame with the queued
 * layers, and PostPresent waits for the next frame, begins it and lets the compositor go on. The
 * sync texture taken in Present is held until PostPresent gives it back. Methods that hold both
 * the session and the chains take the session first, and this order must be kept.
 */
#include "drivers/halden/oculusdirect.h"

#include "drivers/halden/directlayers.h"
#include "drivers/halden/ovrruntime.h"
#include "drivers/halden/signalthread.h"
#include "drivers/haldenshared/eyeviewport.h"
#include "drivers/haldenshared/ovrruntimewindowthread.h"

#include "vrcommon/driverlog/driverlogrelay.h"
#include "vrcore/assert.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr uint32_t k_unMaxImagesPerSet = vr::SharedTextureSet_t::k_unTextureCount;
// The longest that Present waits for the compositor's sync texture before it goes on without it.
constexpr auto k_acquireTimeout = std::chrono::milliseconds(100);
/// The running start comes this long after the vsync before the frame, at most k_flMostLead.
constexpr double k_flLeadAfterVsync = 0.0005;
constexpr double k_flMostLead = 0.003;
constexpr uint32_t k_unWindowThreadJoinMs = 1000;

/// Reprojection bits of the frame timing record.
constexpr uint32_t k_unReprojectionAsynchronous = 0x4;
constexpr uint32_t k_unReprojectionMotion = 0x8;
constexpr uint32_t k_unThrottleShift = 8;
constexpr uint32_t k_unPredictionShift = 4;
// Both counts stop at 3, which fits in two bits, so the prediction field at bit 4 cannot run into
// the throttle field at bit 8.
constexpr int32_t k_nMostCountedFrames = 3;

} // namespace

COculusDirect::COculusDirect(COculusState& state, vr::ITrackHubDriverHost* pHost)
    : m_state(state), m_pHost(pHost) {}

COculusDirect::~COculusDirect() {
    Shutdown();
}

bool COculusDirect::Init() {
    m_frameTiming = {.unSize = sizeof(m_frameTiming)};
    m_pWindowThread = std::make_unique<COVRRuntimeWindowThread>();
    // The window thread is optional: if it does not start, the pointer is dropped, and the later
    // code tests for that.
    if (!m_pWindowThread->Start())
        m_pWindowThread.reset();
    for (OvrLayerEyeFovDepth_t& layer : m_layers)
        layer.header.nType = OvrLayerType_EyeFov;

    // The LUID is passed on only when an adapter that has it is found. Otherwise this stays empty
    // and the devices are created without naming an adapter.
    std::optional<uint64_t> ulAdapterLuid;
    for (const gpu::AdapterDesc_t& adapter : gpu::EnumerateAdapters()) {
        if (adapter.ulLuid == m_state.GetAdapterLuid()) {
            ulAdapterLuid = adapter.ulLuid;
            break;
        }
    }
    // Device A creates the swap chains and opens the sync texture, and both devices go to the
    // signal thread. Init fails if either cannot be created.
    if (!InitDirectMode(ulAdapterLuid, m_pDeviceA) || !InitDirectMode(ulAdapterLuid, m_pDeviceB))
        return false;
    StartSignalThread();
    return true;
}

bool COculusDirect::InitDirectMode(const std::optional<uint64_t>& ulAdapterLuid,
                                   gpu::CRef<gpu::IDevice>& pDevice) {
    gpu::EResult eResult = gpu::EResult::Ok;
    pDevice = gpu::CreateDevice({.ulAdapterLuid = ulAdapterLuid}, &eResult);
    if (!pDevice) {
        DriverLogf("InitDirectMode: Failed to create D3D11 device! (err=%u)\n",
                   static_cast<uint32_t>(eResult));
        return false;
    }
    return true;
}

// A signal thread that cannot start does not fail Init; WaitForRunningStart then skips the
// scheduling.
void COculusDirect::StartSignalThread() {
    m_pSignalThread = std::make_unique<CSignalThread>(*m_pDeviceA, *m_pDeviceB);
    if (!m_pSignalThread->Start()) {
        DriverLog("InitDirectMode: Failed to start signal thread!\n");
        m_pSignalThread.reset();
    }
}

// The period is in seconds and must be above 0 before the first PostPresent, because
// WaitForRunningStart divides by it.
void COculusDirect::SetFrameTiming(float flFramePeriod, float flVsyncToPhotons) {
    m_flFramePeriod = flFramePeriod;
    m_flVsyncToPhotons = flVsyncToPhotons;
}

std::string COculusDirect::GetLastErrorText() const {
    OvrErrorInfo_t info{};
    if (const LibOvrApi_t* pApi = OvrApi())
        pApi->ovr_GetLastErrorInfo(&info);
    // Ends the text even if the runtime filled the whole array. With no runtime bound, the zeroed
    // record gives an empty text.
    info.achErrorString[sizeof(info.achErrorString) - 1] = 0;
    return info.achErrorString;
}

vr::SwapTextureSet_t COculusDirect::CreateSwapTextureSet(uint32_t unPid,
                                                         const vr::SwapTextureSetDesc_t& desc) {
    vr::SwapTextureSet_t set{};
    const LibOvrApi_t* pApi = OvrApi();
    if (!pApi || !m_pDeviceA || !m_state.IsSessionReady())
        return set;
    const bool bNewProcess = m_swapChains.AddProcess(unPid);
    // A description with no counterpart in the runtime creates no chain, and the caller gets the
    // empty set.
    const std::optional<OvrTextureSwapChainDesc_t> chainDesc = ToOvrSwapChainDesc(desc);
    if (!chainDesc)
        return set;

    // Held to the end of the method, so that the chain is created, read and recorded within one
    // use of the session.
    const COculusState::CSessionUse session = m_state.UseSession();
    OvrTextureSwapChain_t chain = nullptr;
    const OvrResult_t nResult =
        pApi->ovr_CreateTextureSwapChainDX(session.Get(), m_pDeviceA.Get(), &*chainDesc, &chain);
    // A null chain counts as a failure even if the result reports success.
    if (OvrFailed(nResult) || !chain) {
        if (bNewProcess)
            DriverLogf("Unable to create texture set for pid %u: %s\n", unPid,
                       GetLastErrorText().c_str());
        else if (nResult == OvrError_DisplayLost)
            m_state.MarkFailed();
        return set;
    }

    // The length stays 0 if the call fails. Clamping at 0 before the unsigned conversion keeps a
    // negative length from becoming a huge count, and the upper bound is the size of the set's
    // handle array.
    int32_t nLength = 0;
    pApi->ovr_GetTextureSwapChainLength(session.Get(), chain, &nLength);
    const uint32_t unImages = std::min<uint32_t>(std::max(nLength, 0), k_unMaxImagesPerSet);
    for (uint32_t unImage = 0; unImage < unImages; ++unImage) {
        gpu::ITexture* pImage = nullptr;
        if (OvrFailed(pApi->ovr_GetTextureSwapChainBufferDX(
                session.Get(), chain, static_cast<int32_t>(unImage), &pImage)) ||
            !pImage)
            continue;
        // The client process opens the image by this handle. The pointer from the runtime carries
        // a reference of its own, which is released at once because the chain keeps the image
        // alive.
        set.rulTextures[unImage] = pImage->GetSharedHandle();
        pImage->Release();
    }
    // The whole length is recorded even when the set holds fewer images, since CommitUpTo bounds
    // its commits by the length of the chain.
    m_swapChains.AddChain(unPid, chain, std::max(nLength, 0), set.rulTextures);
    return set;
}

void COculusDirect::DestroySwapTextureSet(vr::SharedTextureHandle_t ulTexture) {
    // The chain leaves the records before the runtime destroys it, so that DropLayersOfGoneChains
    // can tell that a layer queued with it is stale. A handle that belongs to no recorded chain
    // ends here.
    const std::optional<OvrTextureSwapChain_t> chain = m_swapChains.TakeChainOf(ulTexture);
    if (!chain)
        return;
    const COculusState::CSessionUse session = m_state.UseSession();
    if (const LibOvrApi_t* pApi = OvrApi(); pApi && session)
        pApi->ovr_DestroyTextureSwapChain(session.Get(), *chain);
}

// Empties the record of the process first, as for a single set, and does so even when there is no
// session left to destroy the chains in.
void COculusDirect::DestroyAllSwapTextureSets(uint32_t unPid) {
    const std::optional<std::vector<OvrTextureSwapChain_t>> chains =
        m_swapChains.TakeProcess(unPid);
    if (!chains)
        return;
    const COculusState::CSessionUse session = m_state.UseSession();
    const LibOvrApi_t* pApi = OvrApi();
    for (const OvrTextureSwapChain_t chain : *chains) {
        if (pApi && session)
            pApi->ovr_DestroyTextureSwapChain(session.Get(), chain);
        else
            DriverLogf("Unable to destroy %d swap textures due to invalid session\n",
                       static_cast<int32_t>(chains->size()));
    }
}

void COculusDirect::DestroyAllSwapTextureSetsOfAllProcesses() {
    // The loop ends because each pass takes a process out of the records, with or without a
    // session. A process that stayed recorded would be returned by GetAnyProcess again and again.
    while (const std::optional<uint32_t> unPid = m_swapChains.GetAnyProcess())
        DestroyAllSwapTextureSets(*unPid);
    VR_ASSERT_MSG(!m_swapChains.HasImages(), "m_pidCache.empty()");
}

// An eye whose chain is unknown, or whose index the runtime does not give, keeps index 0. With the
// left chain at image 2 and an unknown right handle the result is {2, 0}.
std::array<uint32_t, 2>
COculusDirect::GetNextSwapTextureSetIndex(const vr::SharedTextureHandle_t (&rulTextures)[2]) {
    std::array<uint32_t, 2> indices{};
    const LibOvrApi_t* pApi = OvrApi();
    if (!pApi || !m_state.IsSessionReady())
        return indices;
    const COculusState::CSessionUse session = m_state.UseSession();
    const COculusSwapChains::CFrameUse chains = m_swapChains.UseForFrame();
    for (size_t unEye = 0; unEye < indices.size(); ++unEye) {
        const OvrTextureSwapChain_t chain = chains.FindChain(rulTextures[unEye]);
        int32_t nIndex = 0;
        if (chain && session &&
            OvrSuccess == pApi->ovr_GetTextureSwapChainCurrentIndex(session.Get(), chain, &nIndex))
            indices[unEye] = static_cast<uint32_t>(std::max(nIndex, 0));
    }
    return indices;
}

uint32_t
COculusDirect::SubmitLayer(const vr::DriverDirectEye_t (&eyes)[2],
                           const std::array<OvrEyeRenderDesc_t, OvrEye_Count>& eyeRenderDescs) {
    const LibOvrApi_t* pApi = OvrApi();
    if (!pApi || !m_state.IsSessionReady())
        return 0;
    // With all slots taken, the returned value lies just outside the valid layer indices.
    if (m_unLayerCount >= k_unMaxLayers)
        return k_unMaxLayers;

    // Both stay held to the end of the method, because the chain handles found here are stored in
    // the layer and used in the calls below.
    const COculusState::CSessionUse session = m_state.UseSession();
    const COculusSwapChains::CFrameUse chains = m_swapChains.UseForFrame();
    if (!session)
        return 0;
    // The next free slot is filled in place. The count is raised only by the last statement, so an
    // early return leaves the slot free and its partial content unused.
    OvrLayerEyeFovDepth_t& layer = m_layers[m_unLayerCount];
    std::array<COculusSwapChains::Image_t, OvrEye_Count> colorImages{};
    std::array<std::optional<COculusSwapChains::Image_t>, OvrEye_Count> depthImages;
    for (int32_t nEye = 0; nEye < OvrEye_Count; ++nEye) {
        const std::optional<COculusSwapChains::Image_t> image =
            chains.FindImage(eyes[nEye].ulColorTexture);
        if (!image)
            return 0;
        colorImages[nEye] = *image;
        layer.colorTexture[nEye] = image->chain;
    }
    const OvrHmdDesc_t hmdDesc = m_state.GetHmdDesc();
    for (int32_t nEye = 0; nEye < OvrEye_Count; ++nEye) {
        layer.fov[nEye] =
            ProjectionToFovPort(eyes[nEye].matProjection, hmdDesc.defaultEyeFov[nEye]);
        // Depth is optional, unlike colour: an unknown handle leaves a null texture. The layer is
        // sent with depth only if both eyes have it, so one missing texture makes it a colour
        // layer.
        depthImages[nEye] = chains.FindImage(eyes[nEye].ulDepthTexture);
        layer.depthTexture[nEye] = depthImages[nEye] ? depthImages[nEye]->chain : nullptr;
    }
    const vr::HmdMatrix44_t& matLeft = eyes[OvrEye_Left].matProjection;
    // One depth projection serves both eyes and is taken from the left matrix. These three entries
    // relate view depth to the values in the depth texture.
    layer.projectionDesc = {matLeft.m[2][2], matLeft.m[2][3], matLeft.m[3][2]};
    layer.header.nType = layer.depthTexture[0] && layer.depthTexture[1] ? OvrLayerType_EyeFovDepth
                                                                        : OvrLayerType_EyeFov;

    // Committing starts only after both colour images were found, so a layer that is rejected
    // above has handed no image to the runtime.
    for (int32_t nEye = 0; nEye < OvrEye_Count; ++nEye) {
        if (OvrFailed(CommitUpTo(session, chains, colorImages[nEye])))
            DriverLogf("ovr_CommitTextureSwapChain(%d) failed: %s\n", nEye,
                       GetLastErrorText().c_str());
        if (depthImages[nEye])
            CommitUpTo(session, chains, *depthImages[nEye]);
        // The bounds are relative to the texture, so the chain's size in pixels is needed to get
        // the viewport.
        OvrTextureSwapChainDesc_t chainDesc{};
        pApi->ovr_GetTextureSwapChainDesc(session.Get(), layer.colorTexture[nEye], &chainDesc);
        const OvrEyeViewport_t viewport =
            BoundsToViewport(eyes[nEye].bounds, chainDesc.nWidth, chainDesc.nHeight);
        layer.viewport[nEye] = viewport.rect;
        layer.header.unFlags =
            viewport.bOriginAtBottomLeft ? uint32_t{OvrLayerFlag_TextureOriginAtBottomLeft} : 0u;
        for (int32_t nPoseEye = 0; nPoseEye < OvrEye_Count; ++nPoseEye)
            layer.renderPose[nPoseEye] =
                ComposeEyePose(eyes[nEye].xfHeadPose, eyeRenderDescs[nPoseEye].hmdToEyePose);
    }
    // The time that the last WaitForRunningStart read from the runtime's clock; the runtime uses
    // it to measure the layer's latency.
    layer.dSensorSampleTime = m_dFrameStartTime;

    // The runtime takes an array of header pointers. Each entry points into m_layers, so it has to
    // be set again whenever a layer changes its slot.
    m_layerPointers[m_unLayerCount] = &layer.header;
    return m_unLayerCount++;
}

// In a chain of 3 whose image 0 was committed last, a layer that names image 2 takes two commits:
// the first hands over image 1, the second image 2, and the loop stops. Naming image 0 again takes
// none. The chain's length bounds the loop, so an index that does not come up cannot keep it
// running.
OvrResult_t COculusDirect::CommitUpTo(const COculusState::CSessionUse& session,
                                      const COculusSwapChains::CFrameUse& chains,
                                      const COculusSwapChains::Image_t& image) {
    const LibOvrApi_t& api = *OvrApi();
    // Each commit hands the runtime the chain's current image and moves on to the next. A layer
    // that the compositor submits again, for a frame that came late, names the image that the
    // runtime has already; one more commit would show the next image, which holds an older frame.
    for (int32_t nCommit = 0; nCommit < chains.GetLength(image.chain) &&
                              chains.GetCommittedIndex(image.chain) != image.nIndex;
         ++nCommit) {
        // Read before the commit, because the commit moves the current index on.
        int32_t nCurrent = -1;
        if (OvrFailed(
                api.ovr_GetTextureSwapChainCurrentIndex(session.Get(), image.chain, &nCurrent)))
            nCurrent = -1;
        if (const OvrResult_t nResult = api.ovr_CommitTextureSwapChain(session.Get(), image.chain);
            OvrFailed(nResult)) {
            // -1 matches no image, so the next submission commits again instead of relying on a
            // state that is not known.
            chains.NoteCommitted(image.chain, -1);
            return nResult;
        }
        chains.NoteCommitted(image.chain, nCurrent);
        // Without the current index the runtime took some image; which, nobody can tell.
        if (nCurrent < 0)
            break;
    }
    return OvrSuccess;
}

void COculusDirect::Present(vr::SharedTextureHandle_t ulSyncTexture) {
    VR_TRACE_SCOPE("COculusDirect::Present", "nIndex=%lli", static_cast<long long>(m_nFrameIndex));
    const LibOvrApi_t* pApi = OvrApi();
    if (!pApi || m_unLayerCount == 0 || !m_state.IsSessionReady())
        return;
    // The sync texture is taken even when there is no frame to end yet; PostPresent gives it back
    // in either case.
    AcquireSync(m_syncTexture.Open(*m_pDeviceA, ulSyncTexture));
    // EndFrame needs a frame that was begun, and a negative index stands for none. PostPresent
    // moves the index on and begins the next frame.
    if (m_nFrameIndex < 0)
        return;

    // The check for gone chains and EndFrame share one use of the session and the chains, so keep
    // them together in this block.
    OvrResult_t nResult;
    {
        const COculusState::CSessionUse session = m_state.UseSession();
        const COculusSwapChains::CFrameUse chains = m_swapChains.UseForFrame();
        DropLayersOfGoneChains(chains);
        nResult = pApi->ovr_EndFrame(session.Get(), m_nFrameIndex, nullptr, m_layerPointers.data(),
                                     m_unLayerCount);
    }
    if (OvrFailed(nResult)) {
        DriverLogf("ovr_EndFrame(%d) failed: %s\n", static_cast<int32_t>(m_nFrameIndex),
                   GetLastErrorText().c_str());
        return;
    }
    // The window thread is kept only until a frame has been ended successfully. The stop is
    // requested without waiting, and the thread is dropped here or in a later Present once it is
    // no longer active, so the frame is not held up.
    if (m_pWindowThread) {
        m_pWindowThread->RequestStop();
        if (!m_pWindowThread->IsActive())
            m_pWindowThread.reset();
    }
}

// Chains may be destroyed after SubmitLayer queued them, and the runtime must not be given those.
// The kept layers move down to fill the gaps: if layer 1 of 0, 1 and 2 lost a colour chain, layer
// 2 is copied to slot 1 and the count becomes 2.
void COculusDirect::DropLayersOfGoneChains(const COculusSwapChains::CFrameUse& chains) {
    uint32_t unKept = 0;
    for (uint32_t unLayer = 0; unLayer < m_unLayerCount; ++unLayer) {
        OvrLayerEyeFovDepth_t& layer = m_layers[unLayer];
        if (!chains.Contains(layer.colorTexture[0]) || !chains.Contains(layer.colorTexture[1]))
            continue;
        // Losing either depth chain costs the layer its depth but not its colour. The type has to
        // follow, since it tells the runtime which fields to read.
        if (!chains.Contains(layer.depthTexture[0]) || !chains.Contains(layer.depthTexture[1])) {
            layer.depthTexture[0] = layer.depthTexture[1] = nullptr;
            layer.header.nType = OvrLayerType_EyeFov;
        }
        if (unKept != unLayer)
            m_layers[unKept] = layer;
        m_layerPointers[unKept] = &m_layers[unKept].header;
        ++unKept;
    }
    m_unLayerCount = unKept;
}

void COculusDirect::AcquireSync(gpu::ITexture* pSyncTexture) {
    // Without a keyed mutex there is nothing to wait for. A mutex that is still held is not
    // acquired a second time; ReleaseSync has to clear it first.
    gpu::IKeyedMutex* pKeyedMutex = pSyncTexture ? pSyncTexture->GetKeyedMutex() : nullptr;
    if (!pKeyedMutex || m_pHeldKeyedMutex)
        return;
    VR_TRACE_SCOPE("COculusDirect::AcquireSync", "%s", "");
    // Acquired with key 0, the same key that ReleaseSync releases it with.
    const gpu::EResult eResult = pKeyedMutex->AcquireSync(0, k_acquireTimeout);
    switch (eResult) {
    case gpu::EResult::Ok:
        break;
    case gpu::EResult::Abandoned:
        EtwWriteString("[OculusDirect] !!!! AcquireSync FAILED with WAIT_ABANDONED");
        break;
    // After a timeout or a failure nothing is recorded as held, so Present goes on without the
    // mutex and ReleaseSync has nothing to give back.
    case gpu::EResult::Timeout:
        EtwWriteString("[OculusDirect] !!!! AcquireSync FAILED with WAIT_TIMEOUT");
        return;
    case gpu::EResult::Failed:
        EtwWriteString("[OculusDirect] !!!! AcquireSync FAILED with E_FAIL");
        return;
    default:
        EtwWriteString("[OculusDirect] !!!! AcquireSync FAILED with unknown hr");
        return;
    }
    // Abandoned hands the mutex over all the same.
    m_pHeldKeyedMutex = pKeyedMutex;
    m_pHeldSyncTexture = pSyncTexture;
}

void COculusDirect::PostPresent() {
    VR_TRACE_SCOPE("COculusDirect::PostPresent", "nIndex=%lli",
                   static_cast<long long>(m_nFrameIndex));
    const LibOvrApi_t* pApi = OvrApi();
    if (!pApi || m_unLayerCount == 0 || !m_state.IsSessionReady()) {
        ReleaseSync();
        // The layers were this frame's; the next one queues its own.
        m_unLayerCount = 0;
        return;
    }
    m_unLayerCount = 0;
    // The wait comes before BeginFrame because it moves m_nFrameIndex to the frame that is to
    // begin. It also sets the start time that the next SubmitLayer stores in its layer.
    WaitForRunningStart();

    // The use of the session ends with this block, because ReleaseSync below takes the session
    // itself.
    OvrResult_t nResult;
    {
        const COculusState::CSessionUse session = m_state.UseSession();
        nResult = pApi->ovr_BeginFrame(session.Get(), m_nFrameIndex);
    }
    if (OvrFailed(nResult)) {
        DriverLogf("ovr_BeginFrame(%d) failed: [%d] %s\n", static_cast<int32_t>(m_nFrameIndex),
                   nResult, GetLastErrorText().c_str());
        m_state.UpdateSessionStatus();
        // The compositor waits for its sync texture whether the frame began or not.
        ReleaseSync();
        return;
    }
    // Held from Present until here, the sync texture keeps the compositor from going on before the
    // runtime has begun the frame.
    ReleaseSync();
    FillFrameTiming();
}

// One throttled frame, 3 frames ahead and no motion reprojection give 1 mispresented frame, 2
// presents and the flags 0x4 + 0x100 + 0x10 = 0x114; with motion reprojection the flags are 0x11c.
// This runs only after a successful BeginFrame, so a failed one leaves the previous record in
// place.
void COculusDirect::FillFrameTiming() {
    const int32_t nThrottle = m_frameInfo.nFramesToThrottleApp;
    m_frameTiming.unNumMisPresented = static_cast<uint32_t>(nThrottle);
    m_frameTiming.unNumFramePresents = static_cast<uint32_t>(nThrottle + 1);
    uint32_t unFlags = k_unReprojectionAsynchronous;
    if (m_frameInfo.bMotionReprojectionActive)
        unFlags |= k_unReprojectionMotion;
    uint32_t unThrottleField = 0, unPredictionField = 0;
    if (nThrottle >= 1)
        unThrottleField = static_cast<uint32_t>(std::min(nThrottle, k_nMostCountedFrames));
    // WaitForRunningStart puts the distance at 2 or more, so 2 counts as the normal distance and
    // only the excess is recorded: 3 gives 1, and 5 or more give 3.
    if (m_frameInfo.nFramesAhead > 2)
        unPredictionField =
            static_cast<uint32_t>(std::min(m_frameInfo.nFramesAhead - 2, k_nMostCountedFrames));
    unFlags += unThrottleField << k_unThrottleShift;
    unFlags += unPredictionField << k_unPredictionShift;
    m_frameTiming.unReprojectionFlags = unFlags;
    EtwWriteStringF("[OculusDirect] PostPresent:%lli th=%d pr=%d(%d)",
                    static_cast<long long>(m_nFrameIndex), static_cast<int>(unThrottleField),
                    static_cast<int>(unPredictionField), m_frameInfo.nFramesAhead);
}

void COculusDirect::ReleaseSync() {
    // Nothing is held when Present returned before the acquire or when the acquire failed.
    if (!m_pHeldKeyedMutex)
        return;
    gpu::IContext& context = m_pDeviceA->GetImmediateContext();
    if (const LibOvrApi_t* pApi = OvrApi()) {
        const COculusState::CSessionUse session = m_state.UseSession();
        const COculusSwapChains::CFrameUse chains = m_swapChains.UseForFrame();
        // The copies order the sync texture after the layers' images, so that the compositor
        // reuses neither before the runtime has read them.
        for (uint32_t unLayer = 0; session && unLayer < m_unLayerCount; ++unLayer) {
            for (const OvrTextureSwapChain_t chain : m_layers[unLayer].colorTexture) {
                int32_t nIndex = 0;
                gpu::ITexture* pImage = nullptr;
                if (!chains.Contains(chain) ||
                    OvrFailed(
                        pApi->ovr_GetTextureSwapChainCurrentIndex(session.Get(), chain, &nIndex)) ||
                    OvrFailed(pApi->ovr_GetTextureSwapChainBufferDX(session.Get(), chain, nIndex,
                                                                    &pImage)) ||
                    !pImage)
                    continue;
                const gpu::Box_t texel{0, 0, 1, 1};
                context.CopyTextureRegion(*m_pHeldSyncTexture, 0, 0, 0, *pImage, 0, &texel);
                pImage->Release();
            }
        }
    }
    // Submits the recorded GPU work before the mutex goes; otherwise it could still be waiting in
    // this context when the other side takes the texture.
    context.Flush();
    gpu::EResult eResult;
    {
        VR_TRACE_SCOPE("COculusDirect::ReleaseSync", "%s", "");
        eResult = m_pHeldKeyedMutex->ReleaseSync(0);
    }
    if (eResult == gpu::EResult::Failed)
        EtwWriteString("[OculusDirect] !!!! ReleaseSync FAILED with E_FAIL");
    else if (eResult != gpu::EResult::Ok)
        EtwWriteString("[OculusDirect] !!!! ReleaseSync FAILED with unknown hr");
    // Cleared whatever the result was, so that the next Present can acquire again.
    m_pHeldKeyedMutex = nullptr;
    m_pHeldSyncTexture = nullptr;
}

void COculusDirect::WaitForRunningStart() {
    // The index moves on even if the wait fails, and BeginFrame and the next EndFrame both use the
    // new value.
    ++m_nFrameIndex;
    // Reset first, because ReadPerfStats sets these two only when the runtime has statistics;
    // otherwise the previous frame's values would stay.
    m_frameInfo.flAppQueueAheadTime = 0;
    m_frameInfo.bMotionReprojectionActive = false;
    const LibOvrApi_t* pApi = OvrApi();
    const COculusState::CSessionUse session = m_state.UseSession();
    {
        VR_TRACE_SCOPE("COculusDirect::WaitForRunningStart", "nIndex=%lli",
                       static_cast<long long>(m_nFrameIndex));
        const OvrResult_t nResult = pApi->ovr_WaitToBeginFrame(session.Get(), m_nFrameIndex);
        if (OvrFailed(nResult)) {
            DriverLogf("ovr_WaitToBeginFrame(%d) failed: %s\n", static_cast<int32_t>(m_nFrameIndex),
                       GetLastErrorText().c_str());
            // After these two errors the session is of no more use, so the state is marked as
            // failed and the timing is skipped. After other errors the method still goes on to
            // read the times.
            if (nResult == OvrError_InvalidSession || nResult == OvrError_DisplayLost) {
                m_state.MarkFailed();
                return;
            }
        }
    }

    // Kept before it is overwritten: the distance between the two display times tells below how
    // many frames went by.
    const double dPreviousDisplayTime = m_dPredictedDisplayTime;
    m_dPredictedDisplayTime = pApi->ovr_GetPredictedDisplayTime(session.Get(), m_nFrameIndex);
    m_dFrameStartTime = pApi->ovr_GetTimeInSeconds();
    // Read right after the runtime's clock, so that flT0 stands for the same moment as
    // m_dFrameStartTime on the clock that the signal thread's target is given in.
    const double flT0 = GetSecondsSinceStart();

    // With a period of 0.010 s and a display time 0.032 s away, the frame is 3 periods ahead and
    // the offset is 0.002 s. At 0.015 s the quotient 1 is raised to 2, which makes the offset
    // negative: 0.015 - 0.020 = -0.005.
    const double dAhead = m_dPredictedDisplayTime - m_dFrameStartTime;
    m_frameInfo.nFramesAhead = std::max(2, static_cast<int32_t>(dAhead / m_flFramePeriod));
    m_frameInfo.flVsyncOffset =
        static_cast<float>(dAhead - m_frameInfo.nFramesAhead * m_flFramePeriod);
    if (m_pHost)
        m_pHost->VsyncEvent(m_frameInfo.flVsyncOffset);

    // Display times 0.030 s apart at a period of 0.010 s are 3 frames, which gives a throttle
    // count of 2; consecutive frames give 0. Rounding absorbs small jitter. The first frame has no
    // earlier time to compare with.
    if (dPreviousDisplayTime > 0) {
        const double dFrames =
            std::round((m_dPredictedDisplayTime - dPreviousDisplayTime) / m_flFramePeriod);
        m_frameInfo.nFramesToThrottleApp = std::max(0, static_cast<int32_t>(dFrames) - 1);
    } else {
        VR_ASSERT_MSG(m_frameInfo.nFramesToThrottleApp == 0,
                      "m_frameInfo.nFramesToThrottleApp == 0");
    }
    // The session is passed on and not taken again, since this thread already holds it.
    ReadPerfStats(session);

    // An offset of 0.002 s puts the target 0.0025 s after flT0, and from an offset of 0.0025 s on
    // the limit of 0.003 s applies. A target that has already passed is not scheduled, as with the
    // offset of -0.005 s.
    if (m_pSignalThread) {
        const double flTarget =
            flT0 + std::min(m_frameInfo.flVsyncOffset + k_flLeadAfterVsync, k_flMostLead);
        if (GetSecondsSinceStart() < flTarget)
            m_pSignalThread->Schedule(flTarget);
    }
    // The display time is traced as its part within the second, in milliseconds: 12.345 s appears
    // as 345.00.
    EtwWriteStringF("[OculusDirect] Vsync: %.2f(%.2f) th=%d pf=%d qa=%.2fms pt=%.2f asw=%d",
                    m_frameInfo.flVsyncOffset * 1000.0, dAhead * 1000.0,
                    m_frameInfo.nFramesToThrottleApp, m_frameInfo.nFramesAhead,
                    m_frameInfo.flAppQueueAheadTime * 1000.0,
                    std::fmod(m_dPredictedDisplayTime, 1.0) * 1000.0,
                    m_frameInfo.bMotionReprojectionActive ? 1 : 0);
}

void COculusDirect::ReadPerfStats(const COculusState::CSessionUse& session) {
    OvrPerfStats_t stats{};
    const OvrResult_t nResult = OvrApi()->ovr_GetPerfStats(session.Get(), &stats);
    if (OvrFailed(nResult)) {
        DriverLogf("ovr_GetPerfStats(%d) failed: %s\n", static_cast<int32_t>(m_nFrameIndex),
                   GetLastErrorText().c_str());
        return;
    }
    // Entry 0 is the most recent frame. Without entries, or after a failed call, the values stay
    // as WaitForRunningStart reset them.
    if (stats.nFrameStatsCount >= 1) {
        m_frameInfo.flAppQueueAheadTime = stats.frameStats[0].flAppQueueAheadTime;
        m_frameInfo.bMotionReprojectionActive = stats.frameStats[0].bMotionReprojectionActive;
    }
}

void COculusDirect::GetFrameTiming(vr::DriverDirectFrameTiming_t* pTiming) const {
    if (!pTiming)
        return;
    // These five fields are the ones written; anything else in the caller's record keeps what it
    // held.
    pTiming->unSize = m_frameTiming.unSize;
    pTiming->unNumFramePresents = m_frameTiming.unNumFramePresents;
    pTiming->unNumMisPresented = m_frameTiming.unNumMisPresented;
    pTiming->unNumDroppedFrames = m_frameTiming.unNumDroppedFrames;
    pTiming->unReprojectionFlags = m_frameTiming.unReprojectionFlags;
}

void COculusDirect::Shutdown() {
    // The held pointers refer to the sync texture, so they are cleared before it is released. The
    // destructor calls this too, and after an earlier Shutdown it finds the pointers already null.
    m_pHeldKeyedMutex = nullptr;
    m_pHeldSyncTexture = nullptr;
    m_syncTexture.Release();
    // The signal thread was given references to both devices, so it has to stop before they are
    // released.
    if (m_pSignalThread) {
        m_pSignalThread->Stop();
        m_pSignalThread.reset();
    }
    m_pDeviceA = nullptr;
    m_pDeviceB = nullptr;
    // Present may have dropped the thread already. If it has not, the wait for its end is limited
    // to k_unWindowThreadJoinMs, one second.
    if (m_pWindowThread) {
        m_pWindowThread->RequestStop();
        m_pWindowThread->Join(k_unWindowThreadJoinMs);
        m_pWindowThread.reset();
    }
}
