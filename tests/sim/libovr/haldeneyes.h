#pragma once

#include "haldenstandin.h"

#include "gpu/device.h"
#include "outside/libovr.h"

#include <array>

/// A session of the current API on a device of the test's own, with a swap chain for each eye.
class CHaldenEyes : public CHaldenStandIn<LibOvrApi_t> {
protected:
    /// Plain colour images to render into, one level and one sample each.
    static OvrTextureSwapChainDesc_t EyeChainDesc(int32_t nFormat, int32_t nWidth, int32_t nHeight,
                                                  uint32_t unMiscFlags = 0) {
        return {.nType = OvrTexture_2D,
                .nFormat = nFormat,
                .nArraySize = 1,
                .nWidth = nWidth,
                .nHeight = nHeight,
                .nMipLevels = 1,
                .nSampleCount = 1,
                .unMiscFlags = unMiscFlags,
                .unBindFlags = OvrTextureBind_DX_RenderTarget};
    }

    /// Null, and a failure of the test, when the runtime refuses.
    OvrTextureSwapChain_t CreateChain(const OvrTextureSwapChainDesc_t& desc) {
        OvrTextureSwapChain_t chain = nullptr;
        EXPECT_EQ(m_pApi->ovr_CreateTextureSwapChainDX(m_session, m_pDevice.Get(), &desc, &chain),
                  OvrSuccess);
        return chain;
    }

    /// Makes the device and the session, then each eye's chain of that description.
    void StartWithEyes(const OvrTextureSwapChainDesc_t& desc) {
        m_pDevice = gpu::CreateDevice();
        ASSERT_TRUE(m_pDevice);
        m_session = Start();
        for (OvrTextureSwapChain_t& chain : m_eyes) {
            chain = CreateChain(desc);
            ASSERT_NE(chain, nullptr);
        }
    }

    gpu::CRef<gpu::IDevice> m_pDevice;
    OvrSession_t m_session = nullptr;
    std::array<OvrTextureSwapChain_t, OvrEye_Count> m_eyes{};
};
