#include "driver_null/lens/lens.h"
#include "driver_null/outputs/frameoutput.h"
#include "os/library.h"
#include "rtpanel/panel/panelconnector.h"
#include "support/gpu/gpulog.h"
#include "support/headset/headsetpicture.h"
#include "support/privatesystem.h"
#include "tandril/driver.h"
#include "vrcommon/math/matrix44.h"

using namespace support;
using namespace vr;

namespace {

constexpr uint32_t k_unSide = 256; ///< Of an eye.

/// The test plays the server and the compositor.
class NullOutput : public PrivateSystem {
protected:
    template <typename Component>
    Component& Load(const char* pchFactory, const char* pchVersion) {
        auto library = os::CLibrary::Load(RuntimePath("drivers/null/bin/linux64/null_outputs.so"));
        CreateFrameOutput_t* pfnCreate = nullptr;
        library.value().Bind(pchFactory, pfnCreate);
        library->Leak();
        m_pOutput.reset(pfnCreate());
        return *static_cast<Component*>(m_pOutput->GetComponent(pchVersion));
    }

    gpu::CRef<gpu::ITexture> CreateGuardedTexture(uint32_t unWidth, uint32_t unHeight) {
        return m_pDevice->CreateTexture({.unWidth = unWidth,
                                         .unHeight = unHeight,
                                         .eFormat = gpu::EFormat::R8G8B8A8_UNorm,
                                         .unBindFlags = gpu::Bind_RenderTarget,
                                         .unMiscFlags = gpu::Misc_SharedKeyedMutex});
    }

    void Fill(gpu::ITexture& texture, const gpu::Color_t& color) {
        m_context.ClearRenderTarget(*m_pDevice->CreateRenderTargetView(texture), color);
    }

    CGpuLog m_gpuLog;
    const std::unique_ptr<CPanelConnector> m_pPlugged =
        CPanelConnector::PlugIn({.eLink = EPanelLink::Driver,
                                 .unWidth = 2 * k_unSide,
                                 .unHeight = k_unSide,
                                 .rates = {120}},
                                120);
    const gpu::CRef<gpu::IDevice> m_pDevice = gpu::CreateDevice();
    gpu::IContext& m_context = m_pDevice->GetImmediateContext();
    std::unique_ptr<IFrameOutput> m_pOutput;
};

class DriverDirect : public NullOutput {
protected:
    SwapTextureSet_t CreateSet(gpu::EFormat eFormat, uint32_t unSamples = 1, uint32_t unPid = 1) {
        const SwapTextureSetDesc_t desc{k_unSide, k_unSide, static_cast<uint32_t>(eFormat),
                                        unSamples};
        SwapTextureSet_t set{};
        m_component.CreateSwapTextureSet(unPid, &desc, &set);
        return set;
    }

    gpu::CRef<gpu::ITexture> Open(SharedTextureHandle_t ulTexture) {
        return m_pDevice->OpenSharedTexture(static_cast<gpu::SharedHandle_t>(ulTexture));
    }

    static DriverDirectEye_t MakeEye(gpu::ITexture& texture) {
        return {texture.GetSharedHandle(),
                0,
                {0, 0, 1, 1},
                BuildProjectionMatrix(-1, 1, -1, 1, 0.1f, 100)};
    }

    HeadsetPicture_t Present() {
        m_pSync->GetKeyedMutex()->AcquireSync(0, k_patience);
        m_pSync->GetKeyedMutex()->ReleaseSync(0);
        m_context.WaitForIdle();
        m_component.Present(m_pSync->GetSharedHandle());
        m_component.PostPresent(nullptr);
        return GetHeadsetPicture().value();
    }

    IVRDriverDirectModeComponent& m_component = Load<IVRDriverDirectModeComponent>(
        "CreateDriverDirectOutput", IVRDriverDirectModeComponent_Version);
    const gpu::CRef<gpu::ITexture> m_pSync = CreateGuardedTexture(1, 1);
};

TEST_F(NullOutput, TheVirtualDisplayShowsEachFrameAndHandsItBack) {
    auto& display = Load<IVRVirtualDisplay>("CreateVirtualDisplay", IVRVirtualDisplay_Version);
    const auto pFrame = CreateGuardedTexture(2 * k_unSide, k_unSide);
    uint64_t ulLastVsync = 0;
    for (const Rgba_t color : {k_red, k_green, k_blue, k_red}) {
        ASSERT_EQ(pFrame->GetKeyedMutex()->AcquireSync(0, k_patience), gpu::EResult::Ok);
        Fill(*pFrame, color.ToColor());
        pFrame->GetKeyedMutex()->ReleaseSync(0);
        m_context.WaitForIdle();
        for (const SharedTextureHandle_t ulFrame : {pFrame->GetSharedHandle(), 0u}) {
            const VirtualDisplayPresent_t present{ulFrame};
            display.Present(&present, sizeof(present));
        }
        display.WaitForPresent();
        EXPECT_TRUE(GetHeadsetPicture().value().IsAll(color));

        float flSeconds = 0;
        uint64_t ulVsync = 0;
        EXPECT_TRUE(display.GetTimeSinceLastVsync(&flSeconds, &ulVsync));
        EXPECT_GT(ulVsync, std::exchange(ulLastVsync, ulVsync));
    }
}

TEST_F(DriverDirect, PutsEachColourWhereTheLensNeedsIt) {
    // White to the right of and above a corner point.
    constexpr DistortionCoordinate_t k_corner{0.875f, 0.25f};
    Pixels pixels;
    for (uint32_t y = 0; y < k_unSide; ++y) {
        for (uint32_t x = 0; x < k_unSide; ++x)
            pixels.push_back(x >= k_corner.u * k_unSide && y < k_corner.v * k_unSide ? k_white
                                                                                     : k_black);
    }
    const auto pTexture = Open(CreateSet(gpu::EFormat::R8G8B8A8_Typeless).rulTextures[1]);
    m_context.UpdateTexture(*pTexture, 0, nullptr, pixels.data(), 0);

    // The right eye shows the texture's upper right quarter in its view's upper right quarter.
    DriverDirectEye_t quarter = MakeEye(*pTexture);
    quarter.bounds = {0.5f, 0, 1, 0.5f};
    quarter.matProjection = BuildProjectionMatrix(0, 1, 0, 1, 0.1f, 100);
    m_component.SubmitLayer({MakeEye(*pTexture), quarter});
    const HeadsetPicture_t picture = Present();

    const CLens lens(k_unSide, k_unSide);
    for (const int nEye : {0, 1}) {
        for (const auto& [eChannel, pChannel] : {std::pair{DistortionChannel_Red, &Rgba_t::r},
                                                 {DistortionChannel_Green, &Rgba_t::g},
                                                 {DistortionChannel_Blue, &Rgba_t::b}}) {
            const auto edge = lens.Undistort(eChannel, {k_corner.u, k_corner.v / 2});
            constexpr float k_flPixel = 1.0f / k_unSide;
            EXPECT_LT(picture.AtEye(nEye, edge.u - k_flPixel, edge.v).*pChannel, 100);
            EXPECT_GT(picture.AtEye(nEye, edge.u + k_flPixel, edge.v).*pChannel, 155);
            EXPECT_EQ(picture.AtEye(nEye, edge.u + k_flPixel, 1 - edge.v).*pChannel, 0);
        }
    }
}

TEST_F(DriverDirect, BlendsLayersOfEveryFormatInThePanelsColourSpace) {
    const struct {
        gpu::EFormat eFormat;
        uint32_t unSamples;
        uint8_t unShown; ///< For a half of red.
    } k_cases[] = {
        {gpu::EFormat::B8G8R8A8_UNorm, 1, 128},
        {gpu::EFormat::R8G8B8A8_UNorm_sRGB, 1, 188},
        {gpu::EFormat::R8G8B8A8_UNorm, 4, 128},
        {gpu::EFormat::R16G16B16A16_Float, 1, 188},
    };
    const auto pScene = Open(CreateSet(gpu::EFormat::R8G8B8A8_UNorm).rulTextures[0]);
    Fill(*pScene, k_blue.ToColor());
    for (const auto& [eFormat, unSamples, unShown] : k_cases) {
        const auto pOverlay = Open(CreateSet(eFormat, unSamples).rulTextures[0]);
        Fill(*pOverlay, {0.5f, 0, 0, 0.5f});
        m_component.SubmitLayer({MakeEye(*pScene), MakeEye(*pScene)});
        m_component.SubmitLayer({MakeEye(*pOverlay), {}});
        const HeadsetPicture_t picture = Present();
        EXPECT_TRUE(picture.AtEye(0).IsNear({unShown, 0, 128, 255}, 2)) << picture.AtEye(0);
        EXPECT_EQ(picture.AtEye(1), k_blue);
    }
}

TEST_F(DriverDirect, SetsTurnAndGoWithTheirOwners) {
    const SwapTextureSet_t first = CreateSet(gpu::EFormat::R8G8B8A8_UNorm, 1, 1);
    const SwapTextureSet_t depth = CreateSet(gpu::EFormat::R32_Typeless, 1, 1);
    const SwapTextureSet_t other = CreateSet(gpu::EFormat::R8G8B8A8_UNorm, 1, 2);
    EXPECT_EQ(CreateSet(gpu::EFormat::Unknown).rulTextures[0], 0u);

    uint32_t runNext[2] = {};
    m_component.GetNextSwapTextureSetIndex({first.rulTextures[1], other.rulTextures[2]}, runNext);
    EXPECT_EQ(runNext[0], 2u);
    EXPECT_EQ(runNext[1], 0u);

    m_component.DestroySwapTextureSet(first.rulTextures[2]);
    EXPECT_FALSE(Open(first.rulTextures[0]));
    EXPECT_TRUE(Open(depth.rulTextures[0]));
    m_component.DestroyAllSwapTextureSets(1);
    EXPECT_FALSE(Open(depth.rulTextures[1]));
    EXPECT_TRUE(Open(other.rulTextures[0]));
    m_gpuLog.TakeErrors();
}

} // namespace
