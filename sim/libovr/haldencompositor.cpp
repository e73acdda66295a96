/*
 * Keeps the swap chains and texture sets of the sessions, paces frames against the display's vsync
 * clock and passes submitted layers on to the display. An application creates a chain, draws into
 * its current image, commits it and names the chain in a layer of EndFrame; SubmitFrame does the
 * same for texture sets, and both run through ShowFrame. WaitToBeginFrame records when a frame
 * will be shown, which GetPredictedDisplayTime and the performance records read later. The chains,
 * sets and frame records are guarded by m_mutex, while the count of live chains and the log of
 * seen frames sit in the control block reached through the runtime.
 */
#include "libovr/haldencompositor.h"

#include "libovr/haldendisplay.h"
#include "os/clock.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

// The handle is a number dressed as a pointer. It serves as a map key and is not dereferenced, so
// a stale handle simply fails the lookup.
uintptr_t ChainId(OvrTextureSwapChain_t chain) {
    return reinterpret_cast<uintptr_t>(chain);
}

/// The runtime's formats with the typed format of the images; Unknown where it has none.
gpu::EFormat ToGpuFormat(int32_t nFormat) {
    // CreateSwapChain refuses a description whose format comes back Unknown, so a format has to be
    // listed here before a chain can use it.
    switch (nFormat) {
    case OvrFormat_R8G8B8A8_Unorm:
        return gpu::EFormat::R8G8B8A8_UNorm;
    case OvrFormat_R8G8B8A8_Unorm_Srgb:
        return gpu::EFormat::R8G8B8A8_UNorm_sRGB;
    case OvrFormat_B8G8R8A8_Unorm:
        return gpu::EFormat::B8G8R8A8_UNorm;
    case OvrFormat_B8G8R8A8_Unorm_Srgb:
        return gpu::EFormat::B8G8R8A8_UNorm_sRGB;
    case OvrFormat_B8G8R8X8_Unorm:
        return gpu::EFormat::B8G8R8X8_UNorm;
    case OvrFormat_B8G8R8X8_Unorm_Srgb:
        return gpu::EFormat::B8G8R8X8_UNorm_sRGB;
    case OvrFormat_R16G16B16A16_Float:
        return gpu::EFormat::R16G16B16A16_Float;
    case OvrFormat_D16_Unorm:
        return gpu::EFormat::D16_UNorm;
    case OvrFormat_D24_Unorm_S8_Uint:
        return gpu::EFormat::D24_UNorm_S8_UInt;
    case OvrFormat_D32_Float:
        return gpu::EFormat::D32_Float;
    case OvrFormat_D32_Float_S8X24_Uint:
        return gpu::EFormat::D32_Float_S8X24_UInt;
    default:
        return gpu::EFormat::Unknown;
    }
}

// All or nothing: if one texture fails, the result is empty and the references already collected
// release the earlier ones. Callers therefore test just for an empty vector.
std::vector<gpu::CRef<gpu::ITexture>> MakeImages(gpu::IDevice& device,
                                                 const gpu::TextureDesc_t& desc) {
    std::vector<gpu::CRef<gpu::ITexture>> images;
    for (int32_t nImage = 0; nImage < CHaldenCompositor::k_nSwapChainLength; ++nImage) {
        gpu::CRef<gpu::ITexture> pImage = device.CreateTexture(desc);
        if (!pImage)
            return {};
        images.push_back(std::move(pImage));
    }
    return images;
}

} // namespace

// The instance is built on the first call, and the language makes that initialisation safe when
// several threads arrive together.
CHaldenCompositor& CHaldenCompositor::Get() {
    static CHaldenCompositor s_compositor;
    return s_compositor;
}

// The output handle is cleared as soon as the pointers are known to be usable, so later failures
// leave it null. A commanded failure is reported before the description is examined.
OvrResult_t CHaldenCompositor::CreateSwapChain(OvrSession_t session, gpu::IDevice* pDevice,
                                               const OvrTextureSwapChainDesc_t* pDesc,
                                               OvrTextureSwapChain_t* pChain) {
    CHaldenRuntime& runtime = CHaldenRuntime::Get();
    if (!pChain || !pDevice || !pDesc)
        return runtime.Fail(HaldenError_InvalidArgument, "No device, description or chain");
    *pChain = nullptr;
    if (const OvrResult_t nResult = runtime.CheckDisplay(session))
        return nResult;
    if (const OvrResult_t nFailure = runtime.CommandedFailure(EHaldenCall::CreateTextureSwapChain))
        return nFailure;
    const gpu::EFormat eFormat = ToGpuFormat(pDesc->nFormat);
    // The sizes are signed in the description and cast to unsigned below. Without these checks a
    // width of -1 would become 4294967295.
    if (pDesc->nType != OvrTexture_2D || eFormat == gpu::EFormat::Unknown || pDesc->nWidth <= 0 ||
        pDesc->nHeight <= 0 || pDesc->nArraySize < 1 || pDesc->nMipLevels < 1 ||
        pDesc->nSampleCount < 1)
        return runtime.Fail(HaldenError_InvalidArgument, "Unsupported swap chain description");

    // Of the caller's bind flags just the depth one matters: it swaps the render target binding
    // for a depth binding. The images are made shareable because ShowFrame gives the display their
    // shared handles.
    const bool bDepth = pDesc->unBindFlags & OvrTextureBind_DX_DepthStencil;
    gpu::TextureDesc_t desc{
        .unWidth = static_cast<uint32_t>(pDesc->nWidth),
        .unHeight = static_cast<uint32_t>(pDesc->nHeight),
        .unMipLevels = static_cast<uint32_t>(pDesc->nMipLevels),
        .unArraySize = static_cast<uint32_t>(pDesc->nArraySize),
        .eFormat = eFormat,
        .unSampleCount = static_cast<uint32_t>(pDesc->nSampleCount),
        .unBindFlags =
            gpu::Bind_ShaderResource | (bDepth ? gpu::Bind_DepthStencil : gpu::Bind_RenderTarget),
        .unMiscFlags = gpu::Misc_Shared,
    };
    // Only the images take the format family. The stored description keeps the typed format the
    // caller asked for, and GetSwapChainDesc returns that.
    if (pDesc->unMiscFlags & OvrTextureMisc_DX_Typeless)
        desc.eFormat = gpu::GetFormatInfo(eFormat)->eFamily;
    // Done before m_mutex is taken, so slow device work does not hold up other threads' frame
    // calls.
    std::vector<gpu::CRef<gpu::ITexture>> images = MakeImages(*pDevice, desc);
    if (images.empty())
        return runtime.Fail(HaldenError_Failed, "The device could not make the images");

    {
        const std::lock_guard lock(m_mutex);
        // Ids count upwards and are not handed out again after a chain is destroyed, so an old
        // handle does not come to mean a newer chain.
        const uintptr_t uChain = m_uNextSwapChain++;
        m_swapChains[uChain] = {session, *pDesc, std::move(images)};
        *pChain = reinterpret_cast<OvrTextureSwapChain_t>(uChain);
    }
    NoteLiveSwapChains(1);
    return OvrSuccess;
}

// The live count drops only if a chain was really erased; the early return keeps a repeated
// destroy from counting twice. Textures that a caller got from GetSwapChainBuffer have their own
// references and outlive the chain.
void CHaldenCompositor::DestroySwapChain(OvrSession_t session, OvrTextureSwapChain_t chain) {
    {
        const std::lock_guard lock(m_mutex);
        if (!FindSwapChain(session, chain))
            return;
        m_swapChains.erase(ChainId(chain));
    }
    NoteLiveSwapChains(-1);
}

// The caller must hold m_mutex, and may use the returned pointer only while holding it, because
// DestroySwapChain can erase the entry afterwards. A chain of another session is treated as if it
// did not exist.
CHaldenCompositor::SwapChain_t* CHaldenCompositor::FindSwapChain(OvrSession_t session,
                                                                 OvrTextureSwapChain_t chain) {
    const auto found = m_swapChains.find(ChainId(chain));
    if (found == m_swapChains.end() || found->second.session != session)
        return nullptr;
    return &found->second;
}

// The common path of the calls that work on one existing chain. A commanded failure comes first
// and so hides an unknown chain. The access function runs with m_mutex held and must not call a
// method that takes the lock again.
template <typename Access>
OvrResult_t CHaldenCompositor::AccessSwapChain(OvrSession_t session, OvrTextureSwapChain_t chain,
                                               EHaldenCall eCall, Access&& access) {
    CHaldenRuntime& runtime = CHaldenRuntime::Get();
    if (const OvrResult_t nFailure = runtime.CommandedFailure(eCall))
        return nFailure;
    const std::lock_guard lock(m_mutex);
    SwapChain_t* pChain = FindSwapChain(session, chain);
    if (!pChain)
        return runtime.Fail(HaldenError_UnknownSwapChain, "Unknown swap chain");
    return access(*pChain);
}

// Adds an output pointer to AccessSwapChain. A null pointer is refused before anything else, and
// the value is written only on success, so a failed read leaves the caller's variable as it was.
template <typename Value, typename Read>
OvrResult_t CHaldenCompositor::ReadSwapChain(OvrSession_t session, OvrTextureSwapChain_t chain,
                                             EHaldenCall eCall, Value* pValue,
                                             const char* pchNoValue, Read&& read) {
    if (!pValue)
        return CHaldenRuntime::Get().Fail(HaldenError_InvalidArgument, pchNoValue);
    return AccessSwapChain(session, chain, eCall, [&](const SwapChain_t& swapChain) {
        *pValue = read(swapChain);
        return OvrSuccess;
    });
}

OvrResult_t CHaldenCompositor::GetSwapChainLength(OvrSession_t session, OvrTextureSwapChain_t chain,
                                                  int32_t* pnLength) {
    return ReadSwapChain(
        session, chain, EHaldenCall::GetTextureSwapChainLength, pnLength, "No length to fill",
        [](const SwapChain_t& swapChain) { return static_cast<int32_t>(swapChain.images.size()); });
}

OvrResult_t CHaldenCompositor::GetSwapChainCurrentIndex(OvrSession_t session,
                                                        OvrTextureSwapChain_t chain,
                                                        int32_t* pnIndex) {
    // This is the image to draw into next, not the one that EndFrame shows, which is
    // nCommittedIndex.
    return ReadSwapChain(session, chain, EHaldenCall::GetTextureSwapChainCurrentIndex, pnIndex,
                         "No index to fill",
                         [](const SwapChain_t& swapChain) { return swapChain.nCurrentIndex; });
}

OvrResult_t CHaldenCompositor::GetSwapChainDesc(OvrSession_t session, OvrTextureSwapChain_t chain,
                                                OvrTextureSwapChainDesc_t* pDesc) {
    return ReadSwapChain(session, chain, EHaldenCall::GetTextureSwapChainDesc, pDesc,
                         "No description to fill",
                         [](const SwapChain_t& swapChain) { return swapChain.desc; });
}

OvrResult_t CHaldenCompositor::GetSwapChainBuffer(OvrSession_t session, OvrTextureSwapChain_t chain,
                                                  int32_t nIndex, gpu::ITexture** ppTexture) {
    if (!ppTexture)
        return CHaldenRuntime::Get().Fail(HaldenError_InvalidArgument, "No texture to fill");
    *ppTexture = nullptr;
    return AccessSwapChain(
        session, chain, EHaldenCall::GetTextureSwapChainBuffer,
        [&](const SwapChain_t& swapChain) -> OvrResult_t {
            // The cast keeps the comparison signed; nIndex is checked at both ends because it
            // comes straight from the caller.
            if (nIndex < 0 || nIndex >= static_cast<int32_t>(swapChain.images.size()))
                return CHaldenRuntime::Get().Fail(HaldenError_InvalidArgument, "No such image");
            // Copying the CRef adds a reference and Detach passes that one to the caller.
            // Detaching the stored element instead would take away the chain's own reference.
            gpu::CRef<gpu::ITexture> pImage = swapChain.images[nIndex];
            *ppTexture = pImage.Detach();
            return OvrSuccess;
        });
}

OvrResult_t CHaldenCompositor::CommitSwapChain(OvrSession_t session, OvrTextureSwapChain_t chain) {
    return AccessSwapChain(
        session, chain, EHaldenCall::CommitTextureSwapChain, [](SwapChain_t& swapChain) {
            // The image just drawn becomes the one to show, and drawing moves to the next,
            // wrapping at the end: with three images and current index 2, the committed index
            // becomes 2 and the current one 0.
            swapChain.nCommittedIndex = swapChain.nCurrentIndex;
            swapChain.nCurrentIndex =
                (swapChain.nCurrentIndex + 1) % static_cast<int32_t>(swapChain.images.size());
            return OvrSuccess;
        });
}

// In seconds: a rate of 90 gives about 0.0111. Half rate is not considered here, so this is the
// panel's period and not necessarily the application's.
double CHaldenCompositor::GetFramePeriod() {
    return 1.0 / CHaldenDisplay::Get().GetClock().GetRate();
}

// Picks the vsync at which the frame begins, records when it will be shown, then sleeps until it
// begins. If the next vsync is 101 and the last frame began at 100, full rate begins at 101 and
// shows at 102, while half rate begins at 102 and shows at 104.
OvrResult_t CHaldenCompositor::WaitToBeginFrame(OvrSession_t session, int64_t nFrameIndex) {
    CHaldenRuntime& runtime = CHaldenRuntime::Get();
    if (const OvrResult_t nResult = runtime.CheckDisplay(session))
        return nResult;
    if (const OvrResult_t nFailure = runtime.CommandedFailure(EHaldenCall::WaitToBeginFrame))
        return nFailure;
    const bool bHalfRate =
        runtime.WithControl([](const HaldenControl_t& control) { return control.bHalfRate != 0; });
    const uint64_t ulVsyncsPerFrame = bHalfRate ? 2 : 1;

    // A frame begins at a vsync of the panel, one frame's vsyncs after the previous one began,
    // and is shown one frame's vsyncs later.
    const CVsyncClock clock = CHaldenDisplay::Get().GetClock();
    Vsync_t begin;
    {
        const std::lock_guard lock(m_mutex);
        uint64_t ulVsync = clock.GetNext().ulCounter;
        // The maximum keeps two calls within one period from getting the same vsync. A late
        // application starts again from the next vsync and does not work through the ones it
        // missed.
        if (m_optLastFrameVsync)
            ulVsync = std::max(ulVsync, *m_optLastFrameVsync + ulVsyncsPerFrame);
        m_optLastFrameVsync = ulVsync;
        begin = clock.Get(ulVsync);
        const Vsync_t shown = clock.Get(ulVsync + ulVsyncsPerFrame);
        m_pendingFrames.push_back({nFrameIndex, CHaldenRuntime::ToRuntimeTime(shown.nTicks)});
        // Bounds the list when frames are waited for but never looked up. The oldest go first, and
        // GetPredictedDisplayTime falls back to an estimate for them.
        while (m_pendingFrames.size() > 8)
            m_pendingFrames.pop_front();
    }
    // Sleeps after m_mutex is released; holding it would block the other compositor calls for up
    // to a frame or more.
    os::SleepUntilTicks(begin.nTicks);
    return OvrSuccess;
}

// Keeps no state: it checks the session and gives any commanded failure. The frame's timing was
// already settled in WaitToBeginFrame.
OvrResult_t CHaldenCompositor::BeginFrame(OvrSession_t session, int64_t) {
    CHaldenRuntime& runtime = CHaldenRuntime::Get();
    if (const OvrResult_t nResult = runtime.CheckSession(session))
        return nResult;
    return runtime.CommandedFailure(EHaldenCall::BeginFrame);
}

double CHaldenCompositor::GetPredictedDisplayTime(OvrSession_t session, int64_t nFrameIndex) {
    if (!CHaldenRuntime::Get().IsLive(session))
        return 0;
    {
        const std::lock_guard lock(m_mutex);
        // A frame that has been waited for gets the time fixed then, so repeated queries agree
        // while its record is kept.
        for (const PendingFrame_t& frame : m_pendingFrames) {
            if (frame.nFrameIndex == nFrameIndex)
                return frame.dPredictedDisplayTime;
        }
    }
    // For an index without a record, assumes a frame that begins at the next vsync and is shown
    // one later, as WaitToBeginFrame would plan it at full rate.
    const CVsyncClock clock = CHaldenDisplay::Get().GetClock();
    return CHaldenRuntime::ToRuntimeTime(clock.Get(clock.GetNext().ulCounter + 1).nTicks);
}

OvrResult_t CHaldenCompositor::EndFrame(OvrSession_t session, int64_t nFrameIndex,
                                        const OvrLayerHeader_t* const* ppLayers,
                                        uint32_t unLayerCount) {
    // Both accepted types are read as OvrLayerEyeFovDepth_t, so ShowFrame must keep to fields that
    // a plain EyeFov layer has too. The depth textures are not looked up.
    const OvrResult_t nResult = ShowFrame<OvrLayerEyeFovDepth_t>(
        session, EHaldenCall::EndFrame, nFrameIndex, ppLayers, unLayerCount,
        [](int32_t nType) {
            return nType == OvrLayerType_EyeFov || nType == OvrLayerType_EyeFovDepth;
        },
        [&](const OvrLayerEyeFovDepth_t& layer, int32_t nEye) -> gpu::ITexture* {
            // ShowFrame calls this with m_mutex held, as FindSwapChain requires. A negative
            // committed index means that nothing has been committed yet, and the frame is refused.
            const SwapChain_t* pChain = FindSwapChain(session, layer.colorTexture[nEye]);
            return pChain && pChain->nCommittedIndex >= 0
                       ? pChain->images[pChain->nCommittedIndex].Get()
                       : nullptr;
        },
        HaldenError_UnknownSwapChain, "A layer's swap chain is unknown or uncommitted");
    // Refused frames leave no performance record.
    if (nResult == OvrSuccess)
        NotePerformance(nFrameIndex);
    return nResult;
}

// Shared by EndFrame and SubmitFrame, which supply the layer struct, the accepted types and the
// way to find an eye's image. Layers are gathered first, and the frame is logged and shown after
// all have passed, so one bad layer leaves both the log and the display untouched.
template <typename Layer, typename Header, typename IsEyeLayer, typename FindImage>
OvrResult_t CHaldenCompositor::ShowFrame(OvrSession_t session, EHaldenCall eCall,
                                         int64_t nFrameIndex, const Header* const* ppLayers,
                                         uint32_t unLayerCount, IsEyeLayer&& isEyeLayer,
                                         FindImage&& findImage, OvrResult_t nUnknownImage,
                                         const char* pchUnknownImage) {
    CHaldenRuntime& runtime = CHaldenRuntime::Get();
    if (const OvrResult_t nResult = runtime.CheckDisplay(session))
        return nResult;
    if (unLayerCount && !ppLayers)
        return runtime.Fail(HaldenError_InvalidArgument, "No layers");
    if (const OvrResult_t nFailure = runtime.CommandedFailure(eCall))
        return nFailure;

    HaldenSeenFrame_t seen{.nFrameIndex = nFrameIndex};
    std::vector<CHaldenDisplay::EyeImage_t> images;
    {
        const std::lock_guard lock(m_mutex);
        for (uint32_t unLayer = 0; unLayer < unLayerCount; ++unLayer) {
            const Header* pHeader = ppLayers[unLayer];
            // A null entry is an unused slot and not an error; it adds neither images nor a
            // record.
            if (!pHeader)
                continue;
            // The type has to be accepted before the cast below, since it is what tells that the
            // header begins a Layer.
            if (!isEyeLayer(pHeader->nType))
                return runtime.Fail(HaldenError_InvalidArgument, "Unknown layer type");
            const auto& layer = *reinterpret_cast<const Layer*>(pHeader);
            for (int32_t nEye = 0; nEye < OvrEye_Count; ++nEye) {
                gpu::ITexture* pImage = findImage(layer, nEye);
                if (!pImage)
                    return runtime.Fail(nUnknownImage, pchUnknownImage);
                // Images are added layer by layer, so the display receives them in the order in
                // which the caller listed the layers.
                images.push_back(
                    {nEye, pImage->GetSharedHandle(), layer.viewport[nEye],
                     (pHeader->unFlags & OvrLayerFlag_TextureOriginAtBottomLeft) != 0});
            }
            // The record has a fixed number of slots. Layers beyond it are still checked and
            // shown, but are not logged, and unLayerCount counts the logged ones.
            if (seen.unLayerCount == seen.layers.size())
                continue;
            HaldenSeenLayer_t& record = seen.layers[seen.unLayerCount++];
            record = {pHeader->nType, pHeader->unFlags};
            std::ranges::copy(layer.viewport, record.viewport);
            std::ranges::copy(layer.fov, record.fov);
            std::ranges::copy(layer.renderPose, record.renderPose);
            // Decided at compile time for each Layer type, so one without this field still
            // compiles and leaves the record's value at its default.
            if constexpr (requires { layer.dSensorSampleTime; })
                record.dSensorSampleTime = layer.dSensorSampleTime;
        }
    }
    // Runs after m_mutex is released. A frame with no layers also gets here: it is logged and the
    // display is given an empty list.
    runtime.WithControl([&](HaldenControl_t& control) { control.frames.Add(seen); });
    CHaldenDisplay::Get().Show(images);
    return OvrSuccess;
}

// Adds one record for a frame that was just shown. The period and the control flag are read before
// m_mutex is taken, which keeps that lock short.
void CHaldenCompositor::NotePerformance(int64_t nFrameIndex) {
    const double dPeriod = GetFramePeriod();
    const bool bMotionReprojection = CHaldenRuntime::Get().WithControl(
        [](const HaldenControl_t& control) { return control.bMotionReprojection != 0; });
    const std::lock_guard lock(m_mutex);
    // The frame began this long before the vsync from which the compositor shows it.
    double dQueueAhead = 0;
    // With a period of 0.010, a predicted time of 5.020 and the clock at 5.004, the frame was
    // 0.006 ahead. A late frame is held at 0, and so is one without a pending record.
    for (const PendingFrame_t& frame : m_pendingFrames) {
        if (frame.nFrameIndex == nFrameIndex)
            dQueueAhead =
                std::max(0.0, frame.dPredictedDisplayTime - dPeriod - CHaldenRuntime::Now());
    }
    // Newest first, so trimming from the back drops the oldest record and keeps the copy in
    // GetPerfStats within k_unMaxFrameStats entries.
    m_perfRecords.push_front({
        .flAppQueueAheadTime = static_cast<float>(dQueueAhead),
        .bMotionReprojectionActive = bMotionReprojection,
    });
    while (m_perfRecords.size() > OvrPerfStats_t::k_unMaxFrameStats)
        m_perfRecords.pop_back();
}

OvrResult_t CHaldenCompositor::GetPerfStats(OvrSession_t session, OvrPerfStats_t* pStats) {
    CHaldenRuntime& runtime = CHaldenRuntime::Get();
    if (!pStats)
        return runtime.Fail(HaldenError_InvalidArgument, "No statistics to fill");
    *pStats = {};
    // The statistics are already zeroed at this point, so a caller that ignores a failure reads a
    // count of 0.
    if (const OvrResult_t nResult = runtime.CheckSession(session))
        return nResult;
    if (const OvrResult_t nFailure = runtime.CommandedFailure(EHaldenCall::GetPerfStats))
        return nFailure;
    const std::lock_guard lock(m_mutex);
    pStats->nFrameStatsCount = static_cast<int32_t>(m_perfRecords.size());
    std::ranges::copy(m_perfRecords, pStats->frameStats);
    // Each record is reported once; the next call starts with the frames shown after this one.
    m_perfRecords.clear();
    return OvrSuccess;
}

// The counterpart of CreateSwapChain for texture sets. The caller gets a pointer to a struct
// inside the stored TextureSet_t, and that pointer is also the map key. Sets count as live swap
// chains as well.
OvrResult_t CHaldenCompositor::CreateSwapTextureSet(OvrSession_t session, gpu::IDevice* pDevice,
                                                    const gpu::TextureDesc_t* pDesc,
                                                    uint32_t unFlags, OvrSwapTextureSet_t** ppSet) {
    CHaldenRuntime& runtime = CHaldenRuntime::Get();
    if (!ppSet || !pDevice || !pDesc)
        return runtime.Fail(HaldenError_InvalidArgument, "No device, description or set");
    *ppSet = nullptr;
    if (const OvrResult_t nResult = runtime.CheckDisplay(session))
        return nResult;
    if (const OvrResult_t nFailure = runtime.CommandedFailure(EHaldenCall::CreateSwapTextureSet))
        return nFailure;
    const gpu::FormatInfo_t* pFormat = gpu::GetFormatInfo(pDesc->eFormat);
    // Only the format and an empty size are refused here. The other fields go to the device as
    // they are, and a refusal there surfaces as the failure to make the images.
    if (!pFormat || pDesc->unWidth == 0 || pDesc->unHeight == 0)
        return runtime.Fail(HaldenError_InvalidArgument, "Unsupported texture description");

    gpu::TextureDesc_t desc = *pDesc;
    // Adds the shared flag to the caller's own flags, where CreateSwapChain sets the flags afresh.
    desc.unMiscFlags |= gpu::Misc_Shared;
    if (unFlags & OvrLegacySwapTextureSet_Typeless)
        desc.eFormat = pFormat->eFamily;
    // Allocated on the heap so that the address of its set, which the caller keeps, does not
    // change when the map grows or the pointer moves.
    auto pSet = std::make_unique<TextureSet_t>();
    pSet->session = session;
    pSet->images = MakeImages(*pDevice, desc);
    if (pSet->images.empty())
        return runtime.Fail(HaldenError_Failed, "The device could not make the images");
    // These raw pointers are borrowed: the references in images keep the textures alive, so both
    // lists must live and die together.
    for (const gpu::CRef<gpu::ITexture>& pImage : pSet->images)
        pSet->imagePointers.push_back(pImage.Get());
    pSet->set = {pSet->imagePointers.data(), static_cast<int32_t>(pSet->imagePointers.size()), 0};
    *ppSet = &pSet->set;
    {
        const std::lock_guard lock(m_mutex);
        // std::move is just a cast here. Ownership leaves pSet during the assignment, after the
        // key has been read from it.
        m_textureSets[&pSet->set] = std::move(pSet);
    }
    NoteLiveSwapChains(1);
    return OvrSuccess;
}

void CHaldenCompositor::DestroySwapTextureSet(OvrSession_t session, OvrSwapTextureSet_t* pSet) {
    {
        const std::lock_guard lock(m_mutex);
        // The caller's pointer is used as a key and not followed, so a set that was already
        // destroyed is simply not found.
        const auto found = m_textureSets.find(pSet);
        if (found == m_textureSets.end() || found->second->session != session)
            return;
        m_textureSets.erase(found);
    }
    NoteLiveSwapChains(-1);
}

OvrResult_t CHaldenCompositor::SubmitFrame(OvrSession_t session, int64_t nFrameIndex,
                                           const OvrLegacyLayerHeader_t* const* ppLayers,
                                           uint32_t unLayerCount) {
    // Accepts plain EyeFov layers only and, unlike EndFrame, adds no performance record.
    return ShowFrame<OvrLegacyLayerEyeFov_t>(
        session, EHaldenCall::SubmitFrame, nFrameIndex, ppLayers, unLayerCount,
        [](int32_t nType) { return nType == OvrLayerType_EyeFov; },
        [&](const OvrLegacyLayerEyeFov_t& layer, int32_t nEye) -> gpu::ITexture* {
            OvrSwapTextureSet_t* pSet = layer.colorTexture[nEye];
            // The lookup has to come before pSet is read: a pointer that is not in the map may not
            // point to a set at all.
            const auto found = m_textureSets.find(pSet);
            // The caller writes the current index, so it is checked against what was made.
            if (found == m_textureSets.end() || found->second->session != session ||
                pSet->nCurrentIndex < 0 ||
                pSet->nCurrentIndex >= static_cast<int32_t>(found->second->images.size()))
                return nullptr;
            // Taken from the compositor's own list, not from the pointer array that the caller can
            // reach through the set.
            return found->second->images[pSet->nCurrentIndex].Get();
        },
        HaldenError_InvalidArgument, "A layer's texture set is unknown or has no such image");
}

// Drops what the session still owns. Pending frames, performance records and the last vsync carry
// no session, so they are cleared whole, and the next WaitToBeginFrame starts from the clock's
// next vsync.
void CHaldenCompositor::EndSession(OvrSession_t session) {
    int32_t nEnded = 0;
    {
        const std::lock_guard lock(m_mutex);
        nEnded += static_cast<int32_t>(std::erase_if(m_swapChains, [session](const auto& entry) {
            return entry.second.session == session;
        }));
        nEnded += static_cast<int32_t>(std::erase_if(m_textureSets, [session](const auto& entry) {
            return entry.second->session == session;
        }));
        m_pendingFrames.clear();
        m_perfRecords.clear();
        m_optLastFrameVsync.reset();
    }
    // One update covers chains and sets together; it is 0 when the session had already destroyed
    // them all.
    NoteLiveSwapChains(-nEnded);
}

// Takes a difference, not a total, so the count stays right only if creation and removal each
// report exactly once. The callers do so after releasing m_mutex.
void CHaldenCompositor::NoteLiveSwapChains(int32_t nChange) {
    CHaldenRuntime::Get().WithControl(
        [nChange](HaldenControl_t& control) { control.nLiveSwapChains += nChange; });
}
