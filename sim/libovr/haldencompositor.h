#pragma once

#include "gpu/device.h"
#include "libovr/haldenruntime.h"
#include "outside/libovrlegacy.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

/// The runtime's compositor: the swap chains of both APIs, whose images live on the caller's
/// device, the frame loop paced to the headset's vsyncs, and the frames that reach it. One per
/// process, for any thread.
class CHaldenCompositor {
public:
    static constexpr int32_t k_nSwapChainLength = 3;

    static CHaldenCompositor& Get();

    OvrResult_t CreateSwapChain(OvrSession_t session, gpu::IDevice* pDevice,
                                const OvrTextureSwapChainDesc_t* pDesc,
                                OvrTextureSwapChain_t* pChain);
    void DestroySwapChain(OvrSession_t session, OvrTextureSwapChain_t chain);
    OvrResult_t GetSwapChainLength(OvrSession_t session, OvrTextureSwapChain_t chain,
                                   int32_t* pnLength);
    OvrResult_t GetSwapChainCurrentIndex(OvrSession_t session, OvrTextureSwapChain_t chain,
                                         int32_t* pnIndex);
    OvrResult_t GetSwapChainDesc(OvrSession_t session, OvrTextureSwapChain_t chain,
                                 OvrTextureSwapChainDesc_t* pDesc);
    OvrResult_t GetSwapChainBuffer(OvrSession_t session, OvrTextureSwapChain_t chain,
                                   int32_t nIndex, gpu::ITexture** ppTexture);
    OvrResult_t CommitSwapChain(OvrSession_t session, OvrTextureSwapChain_t chain);

    OvrResult_t WaitToBeginFrame(OvrSession_t session, int64_t nFrameIndex);
    OvrResult_t BeginFrame(OvrSession_t session, int64_t nFrameIndex);
    OvrResult_t EndFrame(OvrSession_t session, int64_t nFrameIndex,
                         const OvrLayerHeader_t* const* ppLayers, uint32_t unLayerCount);
    double GetPredictedDisplayTime(OvrSession_t session, int64_t nFrameIndex);
    OvrResult_t GetPerfStats(OvrSession_t session, OvrPerfStats_t* pStats);

    // The older API.
    OvrResult_t CreateSwapTextureSet(OvrSession_t session, gpu::IDevice* pDevice,
                                     const gpu::TextureDesc_t* pDesc, uint32_t unFlags,
                                     OvrSwapTextureSet_t** ppSet);
    void DestroySwapTextureSet(OvrSession_t session, OvrSwapTextureSet_t* pSet);
    OvrResult_t SubmitFrame(OvrSession_t session, int64_t nFrameIndex,
                            const OvrLegacyLayerHeader_t* const* ppLayers, uint32_t unLayerCount);

    /// Forgets the session's swap chains and frames, as its end does.
    void EndSession(OvrSession_t session);

private:
    struct SwapChain_t {
        OvrSession_t session = nullptr;
        OvrTextureSwapChainDesc_t desc = {};
        std::vector<gpu::CRef<gpu::ITexture>> images;
        int32_t nCurrentIndex = 0;
        int32_t nCommittedIndex = -1; ///< None yet.
    };
    struct TextureSet_t {
        OvrSession_t session = nullptr;
        std::vector<gpu::CRef<gpu::ITexture>> images;
        std::vector<gpu::ITexture*> imagePointers;
        OvrSwapTextureSet_t set = {};
    };
    struct PendingFrame_t {
        int64_t nFrameIndex;
        double dPredictedDisplayTime;
    };

    CHaldenCompositor() = default;
    /// Under the mutex. Null unless the chain is live and the session's.
    SwapChain_t* FindSwapChain(OvrSession_t session, OvrTextureSwapChain_t chain);
    double GetFramePeriod();
    void NoteLiveSwapChains(int32_t nChange);
    void NotePerformance(int64_t nFrameIndex);
    /// A call on one swap chain: the commanded failure, else `access` on the chain under the
    /// mutex, else the chain is unknown.
    template <typename Access>
    OvrResult_t AccessSwapChain(OvrSession_t session, OvrTextureSwapChain_t chain,
                                EHaldenCall eCall, Access&& access);
    /// A call that fills `*pValue` with what `read` takes from one swap chain.
    template <typename Value, typename Read>
    OvrResult_t ReadSwapChain(OvrSession_t session, OvrTextureSwapChain_t chain, EHaldenCall eCall,
                              Value* pValue, const char* pchNoValue, Read&& read);
    /// Puts the eye layers of a frame on the panel and notes what it saw. `findImage` gives, under
    /// the mutex, a layer's image for an eye, or null, which fails the call with that result and
    /// text.
    template <typename Layer, typename Header, typename IsEyeLayer, typename FindImage>
    OvrResult_t ShowFrame(OvrSession_t session, EHaldenCall eCall, int64_t nFrameIndex,
                          const Header* const* ppLayers, uint32_t unLayerCount,
                          IsEyeLayer&& isEyeLayer, FindImage&& findImage, OvrResult_t nUnknownImage,
                          const char* pchUnknownImage);

    std::mutex m_mutex;
    std::map<uintptr_t, SwapChain_t> m_swapChains;
    uintptr_t m_uNextSwapChain = 1;
    std::map<OvrSwapTextureSet_t*, std::unique_ptr<TextureSet_t>> m_textureSets;

    /// The panel's vsync at which the last frame began.
    std::optional<uint64_t> m_optLastFrameVsync;
    std::deque<PendingFrame_t> m_pendingFrames;
    std::deque<OvrCompositorFrameStats_t> m_perfRecords;
};
