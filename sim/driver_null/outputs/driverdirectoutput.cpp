// The output that takes the layers, in textures of its own, and distorts them itself.

#include "driver_null/outputs/layerrenderer.h"
#include "driver_null/outputs/paneloutput.h"
#include "tandril/driver.h"
#include "vrcommon/vrrenderer/textureformats.h"

#include <algorithm>

using namespace vr;

namespace {

constexpr uint32_t k_unSetSize = SharedTextureSet_t::k_unTextureCount;

// A frame runs through SubmitLayer for its layers, then Present, which draws what was collected,
// then PostPresent, which waits and sets the vsync that the next Present is measured against. The
// texture sets have a mutex; the layers and the timing have none, so the calls that touch them
// must come from one thread.
class CDriverDirectOutput final : public CPanelOutput, public IVRDriverDirectModeComponent {
public:
    explicit CDriverDirectOutput(std::unique_ptr<CTimedPanel> pPanel);

    bool IsValid() const { return m_renderer.IsValid(); }

    void* GetComponent(const char* pchVersion) override {
        // The conversion has to happen before the pointer becomes void*: with two base classes the
        // component's address can differ from the object's, and the receiver casts the void* back
        // to the component.
        IVRDriverDirectModeComponent* const pComponent = this;
        return FindOfferedInterface(pchVersion,
                                    {{IVRDriverDirectModeComponent_Version, pComponent}});
    }
    bool IsAskedForVsyncs() const override { return false; }

    void CreateSwapTextureSet(uint32_t unPid, const SwapTextureSetDesc_t* pDesc,
                              SwapTextureSet_t* pSet) override;
    void DestroySwapTextureSet(SharedTextureHandle_t ulTexture) override;
    void DestroyAllSwapTextureSets(uint32_t unPid) override;
    void GetNextSwapTextureSetIndex(const SharedTextureHandle_t (&rulTextures)[2],
                                    uint32_t (&runIndices)[2]) override;
    void SubmitLayer(const DriverDirectEye_t (&eyes)[2]) override;
    void Present(SharedTextureHandle_t ulSyncTexture) override;
    void PostPresent(const DriverDirectThrottling_t* pThrottling) override;
    void GetFrameTiming(DriverDirectFrameTiming_t* pTiming) override;

private:
    struct TextureSet_t {
        uint32_t unPid;
        std::array<gpu::CRef<gpu::ITexture>, k_unSetSize> textures;
    };

    struct SetMember_t {
        gpu::CRef<gpu::ITexture> pTexture; ///< Null for a handle that is none of ours.
        uint32_t unIndex = 0;
    };

    // Holds a reference to the texture until Present has drawn it, even if its set is destroyed in
    // between.
    struct LayerEye_t {
        EVREye eEye;
        DriverDirectEye_t layer;
        gpu::CRef<gpu::ITexture> pTexture;
    };

    static SetMember_t FindInSet(const TextureSet_t& set, SharedTextureHandle_t ulTexture);
    SetMember_t FindInAnySet(SharedTextureHandle_t ulTexture);

    std::mutex m_setsMutex;
    std::vector<TextureSet_t> m_sets;

    // The submitting thread's.
    CLayerRenderer m_renderer;
    std::vector<LayerEye_t> m_layers;
    uint64_t m_ulDueVsync = 0; ///< The one after the frame's start; 0 before the first frame.
    DriverDirectFrameTiming_t m_timing{};
};

// The base class has taken pPanel by the time the renderer is built, so the size is read through
// m_pPanel. The surfaces must exist already, which OpenPanel sees to.
CDriverDirectOutput::CDriverDirectOutput(std::unique_ptr<CTimedPanel> pPanel)
    : CPanelOutput(std::move(pPanel)),
      m_renderer(m_pPanel->GetDevice(), m_pPanel->GetCurrentSurface().GetDesc().unWidth,
                 m_pPanel->GetCurrentSurface().GetDesc().unHeight) {}

void CDriverDirectOutput::CreateSwapTextureSet(uint32_t unPid, const SwapTextureSetDesc_t* pDesc,
                                               SwapTextureSet_t* pSet) {
    const auto eFormat = static_cast<gpu::EFormat>(pDesc->unFormat);
    const uint32_t unTarget =
        IsDXGIDepthFormat(eFormat) ? gpu::Bind_DepthStencil : gpu::Bind_RenderTarget;
    TextureSet_t set{unPid};
    for (gpu::CRef<gpu::ITexture>& pTexture : set.textures) {
        // The sample count field carries two numbers: the low bits hold the samples, the bits
        // above them the array size. A zero in either part becomes 1, so a value with nothing in
        // its upper bits makes a single slice.
        pTexture = m_pPanel->GetDevice().CreateTexture(
            {.unWidth = pDesc->unWidth,
             .unHeight = pDesc->unHeight,
             .unArraySize = std::max(pDesc->unSampleCount >> pDesc->k_unSampleBits, 1u),
             .eFormat = eFormat,
             .unSampleCount = std::max(pDesc->unSampleCount & pDesc->k_unSampleMask, 1u),
             .unBindFlags = gpu::Bind_ShaderResource | unTarget,
             .unMiscFlags = gpu::Misc_Shared});
        // The textures made so far go with the local set, and pSet stays unwritten.
        if (!pTexture)
            return;
    }
    // Has to come before the local set is moved into m_sets, after which its textures can no
    // longer be relied on.
    std::ranges::transform(set.textures, pSet->rulTextures,
                           [](const auto& pTexture) { return pTexture->GetSharedHandle(); });
    const std::scoped_lock lock(m_setsMutex);
    m_sets.push_back(std::move(set));
}

void CDriverDirectOutput::DestroySwapTextureSet(SharedTextureHandle_t ulTexture) {
    const std::scoped_lock lock(m_setsMutex);
    // The handle of any one texture takes the whole set with it.
    std::erase_if(m_sets, [&](const auto& set) { return !!FindInSet(set, ulTexture).pTexture; });
}

void CDriverDirectOutput::DestroyAllSwapTextureSets(uint32_t unPid) {
    const std::scoped_lock lock(m_setsMutex);
    std::erase_if(m_sets, [&](const TextureSet_t& set) { return set.unPid == unPid; });
}

void CDriverDirectOutput::GetNextSwapTextureSetIndex(const SharedTextureHandle_t (&rulTextures)[2],
                                                     uint32_t (&runIndices)[2]) {
    // The last index wraps round to 0. A handle that is in no set counts as index 0.
    for (const EVREye eEye : {Eye_Left, Eye_Right})
        runIndices[eEye] = (FindInAnySet(rulTextures[eEye]).unIndex + 1) % k_unSetSize;
}

void CDriverDirectOutput::SubmitLayer(const DriverDirectEye_t (&eyes)[2]) {
    for (const EVREye eEye : {Eye_Left, Eye_Right}) {
        if (auto pTexture = FindInAnySet(eyes[eEye].ulColorTexture).pTexture)
            m_layers.push_back({eEye, eyes[eEye], std::move(pTexture)});
    }
}

void CDriverDirectOutput::Present(SharedTextureHandle_t ulSyncTexture) {
    const std::optional<uint64_t> ulVsync = DrawAndPresent(
        OpenTexture(ulSyncTexture).Get(), [&](gpu::IContext& context, gpu::ITexture& surface) {
            m_renderer.Begin(context, surface);
            // In the order of submission, so that a later layer is blended over an earlier one.
            for (const LayerEye_t& eye : m_layers)
                m_renderer.Draw(context, eye.eEye, eye.layer, *eye.pTexture);
            context.ClearState();
        });
    // Also done after a frame that was dropped for want of the mutex, whose layers would otherwise
    // be drawn with the next.
    m_layers.clear();

    // With vsync 101 due, a picture that goes out at 103 is late: one mispresent and two dropped
    // frames. Without a result, or before the first PostPresent, nothing counts as late.
    const bool bLate = ulVsync && m_ulDueVsync != 0 && *ulVsync > m_ulDueVsync;
    m_timing.unNumFramePresents = ulVsync ? 1 : 0;
    m_timing.unNumMisPresented = bLate ? 1 : 0;
    m_timing.unNumDroppedFrames = bLate ? static_cast<uint32_t>(*ulVsync - m_ulDueVsync) : 0;
}

void CDriverDirectOutput::PostPresent(const DriverDirectThrottling_t* pThrottling) {
    const uint32_t unRepeats = pThrottling ? pThrottling->unFramesToThrottle : 0;
    // If the wait ends at vsync 100, the next picture is due at 101.
    m_ulDueVsync = m_pPanel->WaitForPresent(unRepeats).ulCounter + 1;
    // Present has set this to 1 or 0. With two repeats a presented frame counts 3 and a dropped
    // one stays at 0, so this must run once after each Present.
    m_timing.unNumFramePresents *= 1 + unRepeats;
}

void CDriverDirectOutput::GetFrameTiming(DriverDirectFrameTiming_t* pTiming) {
    // Keeps the size that the caller filled in, since the whole structure is overwritten.
    m_timing.unSize = pTiming->unSize;
    *pTiming = m_timing;
}

CDriverDirectOutput::SetMember_t CDriverDirectOutput::FindInSet(const TextureSet_t& set,
                                                                SharedTextureHandle_t ulTexture) {
    for (uint32_t i = 0; i < k_unSetSize; ++i) {
        if (set.textures[i]->GetSharedHandle() == ulTexture)
            return {set.textures[i], i};
    }
    return {};
}

CDriverDirectOutput::SetMember_t
CDriverDirectOutput::FindInAnySet(SharedTextureHandle_t ulTexture) {
    const std::scoped_lock lock(m_setsMutex);
    for (const TextureSet_t& set : m_sets) {
        // The result carries its own reference, so it stays good after the lock is released.
        if (SetMember_t member = FindInSet(set, ulTexture); member.pTexture)
            return member;
    }
    return {};
}

} // namespace

IFrameOutput* CreateDriverDirectOutput() {
    auto pPanel = CPanelOutput::OpenPanel();
    auto pOutput = pPanel ? std::make_unique<CDriverDirectOutput>(std::move(pPanel)) : nullptr;
    return pOutput && pOutput->IsValid() ? pOutput.release() : nullptr;
}
