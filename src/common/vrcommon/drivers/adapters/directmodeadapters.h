#pragma once

#include "tandril/legacy/driverdirect.h"
#include "vrcommon/legacy/versionadapter.h"

#include <algorithm>

/// The latest direct-mode component on top of a Driver with the operations of that version.
template <class Driver, int nVersion>
class CEarlierDirectMode final : public CVersionAdapter<vr::IVRDriverDirectModeComponent, Driver> {
public:
    using Handle = vr::SharedTextureHandle_t;
    using CEarlierDirectMode::CVersionAdapter::CVersionAdapter;

    void CreateSwapTextureSet(uint32_t unPid, const vr::SwapTextureSetDesc_t* pDesc,
                              vr::SwapTextureSet_t* pSet) override {
        if constexpr (nVersion >= 7) {
            m_target.CreateSwapTextureSet(unPid, pDesc, pSet);
        } else {
            vr::SwapTextureSet_006_t set{};
            if constexpr (nVersion >= 5)
                m_target.CreateSwapTextureSet(unPid, pDesc, &set);
            else
                m_target.CreateSwapTextureSet(unPid, pDesc->unFormat, pDesc->unWidth,
                                              pDesc->unHeight, &set);
            std::ranges::copy(set.rulTextures, pSet->rulTextures);
            pSet->unFlags = 0;
        }
    }

    void DestroySwapTextureSet(Handle ulTexture) override {
        m_target.DestroySwapTextureSet(ulTexture);
    }
    void DestroyAllSwapTextureSets(uint32_t unPid) override {
        m_target.DestroyAllSwapTextureSets(unPid);
    }
    void GetNextSwapTextureSetIndex(const Handle (&rulTextures)[2],
                                    uint32_t (&runIndices)[2]) override {
        m_target.GetNextSwapTextureSetIndex(rulTextures, runIndices);
    }

    /// A layer with one pose gets the right eye's.
    void SubmitLayer(const vr::DriverDirectEye_t (&eyes)[2]) override {
        const auto& [left, right] = eyes;
        if constexpr (nVersion >= 6) {
            const vr::DriverDirectEye_008_t posed[2] = {{WithoutPose(left), left.xfHeadPose},
                                                        {WithoutPose(right), right.xfHeadPose}};
            m_target.SubmitLayer(posed);
        } else if constexpr (nVersion == 5) {
            m_target.SubmitLayer({WithoutPose(left), WithoutPose(right)}, &right.xfHeadPose);
        } else {
            m_target.SubmitLayer({left.ulColorTexture, right.ulColorTexture},
                                 {left.bounds, right.bounds}, &right.xfHeadPose);
        }
    }

    void Present(Handle ulSyncTexture) override { m_target.Present(ulSyncTexture); }

    void PostPresent([[maybe_unused]] const vr::DriverDirectThrottling_t* pThrottling) override {
        if constexpr (nVersion >= 8)
            m_target.PostPresent(pThrottling);
        else if constexpr (nVersion >= 3)
            m_target.PostPresent();
    }

    void GetFrameTiming([[maybe_unused]] vr::DriverDirectFrameTiming_t* pTiming) override {
        if constexpr (nVersion >= 4)
            m_target.GetFrameTiming(pTiming);
    }

private:
    using CEarlierDirectMode::CVersionAdapter::m_target;

    static vr::DriverDirectEye_005_t WithoutPose(const vr::DriverDirectEye_t& eye) {
        return {eye.ulColorTexture, eye.ulDepthTexture, eye.bounds, eye.matProjection};
    }
};
