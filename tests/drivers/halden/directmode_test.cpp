// The headset's direct-mode component as the server's driver-direct thread drives it, over the
// stand-in runtime, its compositor and its panel. The test is the system's compositor: it makes
// texture sets, renders into them on a device of its own and holds the sync texture between frames.

#include "drivers/halden/oculusdirectmode.h"
#include "drivers/halden/ovrruntime.h"

#include "libovr/haldencontrol.h"
#include "support/headset/headsetpicture.h"
#include "support/privatefolders.h"

#include "vrcommon/math/matrix44.h"

#include "gpu/context.h"
#include "gpu/device.h"
#include "os/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace {

constexpr uint32_t k_unEyeSide = 128;
constexpr uint32_t k_unMarkSide = 16;
constexpr uint32_t k_unSrgbFormat = 29; ///< R8G8B8A8_UNORM_SRGB
constexpr float k_flFramePeriod = 1.0f / 90;
constexpr support::Rgba_t k_red{255, 0, 0, 255};
constexpr support::Rgba_t k_green{0, 255, 0, 255};
constexpr support::Rgba_t k_white{255, 255, 255, 255};
constexpr auto k_syncTimeout = std::chrono::seconds(2);
/// The runtime's clock runs this far ahead of the system's.
constexpr double k_dRuntimeClockLead = 10'000.0;

class HaldenDirectMode : public testing::Test {
protected:
    template <class Change>
    auto Control(Change&& change) {
        return m_control->With(std::forward<Change>(change));
    }

    void SetUp() override {
        ASSERT_TRUE(m_control);
        Control([](HaldenControl_t& control) {
            control.hmdDesc.resolution = {2 * k_unEyeSide, k_unEyeSide};
        });
        ASSERT_EQ(GetOvrRuntime().Load(), OvrSuccess);
        m_pApi = OvrApi();
        OvrInitParams_t params{};
        ASSERT_EQ(m_pApi->ovr_Initialize(&params), OvrSuccess);
        ASSERT_EQ(m_state.CreateSession(), vr::VRInitError_None);
        ASSERT_TRUE(m_directMode.Init());
        m_directMode.SetFrameTiming(k_flFramePeriod, k_flFramePeriod);

        m_pDevice = gpu::CreateDevice();
        ASSERT_TRUE(m_pDevice);
        m_pSyncTexture = m_pDevice->CreateTexture({.unWidth = 1,
                                                   .unHeight = 1,
                                                   .eFormat = gpu::EFormat::R8G8B8A8_UNorm,
                                                   .unBindFlags = gpu::Bind_ShaderResource,
                                                   .unMiscFlags = gpu::Misc_SharedKeyedMutex});
        ASSERT_TRUE(m_pSyncTexture);
        // The compositor holds the sync texture while it composes a frame.
        ASSERT_EQ(SyncMutex().AcquireSync(0, gpu::k_infinite), gpu::EResult::Ok);
        for (vr::SwapTextureSet_t& set : m_sets) {
            set = CreateSet(vr::SwapTextureSetDesc_t::PackSamples(1, 0));
            ASSERT_NE(set.rulTextures[0], 0u);
        }
    }

    void TearDown() override {
        m_directMode.Shutdown();
        m_state.DestroySession();
        if (m_pApi)
            m_pApi->ovr_Shutdown();
    }

    gpu::IKeyedMutex& SyncMutex() { return *m_pSyncTexture->GetKeyedMutex(); }

    vr::SwapTextureSet_t CreateSet(uint32_t unPackedSamples) {
        const vr::SwapTextureSetDesc_t desc{k_unEyeSide, k_unEyeSide, k_unSrgbFormat,
                                            unPackedSamples};
        vr::SwapTextureSet_t set{};
        m_directMode.CreateSwapTextureSet(k_unPid, &desc, &set);
        return set;
    }

    /// Fills an image of the set with the colour, a white mark in the corner that lies top left
    /// once the image is upright, and the frame number in the red of the pixel beside the mark.
    void Render(const vr::SwapTextureSet_t& set, uint32_t unImage, support::Rgba_t colour,
                bool bBottomUp, uint8_t unFrameNumber) {
        std::vector<support::Rgba_t> pixels(k_unEyeSide * k_unEyeSide, colour);
        for (uint32_t y = 0; y < k_unMarkSide; ++y) {
            const uint32_t unRow = bBottomUp ? k_unEyeSide - 1 - y : y;
            std::fill_n(pixels.begin() + unRow * k_unEyeSide, k_unMarkSide, k_white);
            pixels[unRow * k_unEyeSide + k_unMarkSide] = {unFrameNumber, 0, 255, 255};
        }
        const gpu::CRef<gpu::ITexture> pImage = m_pDevice->OpenSharedTexture(
            static_cast<gpu::SharedHandle_t>(set.rulTextures[unImage]));
        ASSERT_TRUE(pImage);
        gpu::IContext& context = m_pDevice->GetImmediateContext();
        context.UpdateTexture(*pImage, 0, nullptr, pixels.data(), 0);
        context.WaitForIdle();
    }

    std::array<vr::DriverDirectEye_t, 2> Eyes(bool bBottomUp) const {
        std::array<vr::DriverDirectEye_t, 2> eyes{};
        for (size_t unEye = 0; unEye < eyes.size(); ++unEye) {
            eyes[unEye].ulColorTexture = m_sets[unEye].rulTextures[m_runNext[unEye]];
            eyes[unEye].bounds =
                bBottomUp ? vr::VRTextureBounds_t{0, 1, 1, 0} : vr::VRTextureBounds_t{0, 0, 1, 1};
            // Up 1.0 and down 0.8, as the system's display reports it: top = -down.
            eyes[unEye].matProjection = BuildProjectionMatrix(-1, 1, -0.8f, 1.0f, 0.1f, 100);
            eyes[unEye].xfHeadPose = {{{1, 0, 0, 0}, {0, 1, 0, 1.6f}, {0, 0, 1, 0}}};
        }
        return eyes;
    }

    /// One frame as the driver-direct thread sends it, after the eyes were rendered.
    void SendFrame(const std::array<vr::DriverDirectEye_t, 2>& eyes) {
        const vr::DriverDirectEye_t layer[2] = {eyes[0], eyes[1]};
        m_directMode.SubmitLayer(layer);
        ASSERT_EQ(SyncMutex().ReleaseSync(0), gpu::EResult::Ok);
        m_directMode.Present(m_pSyncTexture->GetSharedHandle());
        m_directMode.PostPresent(nullptr);
        const vr::SharedTextureHandle_t rulShown[2] = {eyes[0].ulColorTexture,
                                                       eyes[1].ulColorTexture};
        m_directMode.GetNextSwapTextureSetIndex(rulShown, m_runNext);
    }

    /// The compositor takes the sync texture back; the moment it has it.
    std::optional<int64_t> RegainSync() {
        if (SyncMutex().AcquireSync(0, k_syncTimeout) != gpu::EResult::Ok)
            return std::nullopt;
        return os::GetTicks();
    }

    void RenderAndSend(uint8_t unFrameNumber, bool bBottomUp = false) {
        Render(m_sets[0], m_runNext[0], k_red, bBottomUp, unFrameNumber);
        Render(m_sets[1], m_runNext[1], k_green, bBottomUp, unFrameNumber);
        SendFrame(Eyes(bBottomUp));
    }

    /// The runtime's frame that the last PostPresent began: one past the last that it ended.
    int64_t BegunFrameIndex() {
        return Control([](const HaldenControl_t& control) {
            return static_cast<int64_t>(control.frames.unCount);
        });
    }

    static constexpr uint32_t k_unPid = 4242;

    support::CPrivateFolders m_folders;
    std::optional<CHaldenControl> m_control = CHaldenControl::Open();
    const LibOvrApi_t* m_pApi = nullptr;
    COculusState m_state;
    COculusDirectMode m_directMode{m_state, nullptr};
    gpu::CRef<gpu::IDevice> m_pDevice;
    gpu::CRef<gpu::ITexture> m_pSyncTexture;
    std::array<vr::SwapTextureSet_t, 2> m_sets{};
    uint32_t m_runNext[2] = {};
};

TEST_F(HaldenDirectMode, FramesArriveUprightOnThePanelInTheRuntimesFrameOrder) {
    uint8_t unFrameNumber = 1;
    uint64_t ulLastPicture = 0;
    for (const bool bBottomUp : {false, true}) {
        SCOPED_TRACE(bBottomUp ? "bottom up" : "top down");
        for (int nFrame = 0; nFrame < 3; ++nFrame) {
            RenderAndSend(unFrameNumber, bBottomUp);
            ASSERT_TRUE(RegainSync());
            if (unFrameNumber == 1) {
                // The first frame only begins the runtime's frame 0; the next ones end theirs.
                Control([](const HaldenControl_t& control) {
                    EXPECT_EQ(control.frames.unCount, 0u) << "nothing submitted at -1";
                });
                ++unFrameNumber;
                continue;
            }
            const float flBesideMark = (k_unMarkSide + 0.5f) / k_unEyeSide;
            const float flInMark = 2.0f / k_unEyeSide;
            const auto picture = support::WaitForHeadsetPicture([&](const auto& shown) {
                return shown.AtEye(0, flBesideMark, flInMark).r == unFrameNumber;
            });
            ASSERT_TRUE(picture);
            for (int nEye = 0; nEye < 2; ++nEye) {
                const support::Rgba_t colour = nEye ? k_green : k_red;
                EXPECT_EQ(picture->AtEye(nEye), colour);
                EXPECT_EQ(picture->AtEye(nEye, flInMark, flInMark), k_white);
                EXPECT_EQ(picture->AtEye(nEye, flInMark, 1 - flInMark), colour);
                EXPECT_EQ(picture->AtEye(nEye, 1 - flInMark, flInMark), colour);
                EXPECT_EQ(picture->AtEye(nEye, flBesideMark, flInMark).r, unFrameNumber);
            }
            EXPECT_GE(picture->ulNumber, ulLastPicture) << "numbers never go back";
            ulLastPicture = picture->ulNumber;
            ++unFrameNumber;
        }
    }
    Control([](const HaldenControl_t& control) {
        ASSERT_EQ(control.frames.unCount, 5u);
        for (uint32_t unFrame = 0; unFrame < control.frames.unCount; ++unFrame)
            EXPECT_EQ(control.frames.Find(unFrame)->nFrameIndex, unFrame);
        const HaldenSeenLayer_t& last = control.frames.Find(4)->layers[0];
        EXPECT_EQ(last.unFlags, OvrLayerFlag_TextureOriginAtBottomLeft);
        EXPECT_EQ(last.viewport[1].nWidth, static_cast<int32_t>(k_unEyeSide));
        // The field of view keeps its asymmetry: up 1.0, down 0.8.
        EXPECT_NEAR(last.fov[0].flUpTan, 1.0f, 1e-4f);
        EXPECT_NEAR(last.fov[0].flDownTan, 0.8f, 1e-4f);
        // The render poses are the head's with each eye's offset.
        EXPECT_NEAR(last.renderPose[0].position.x, -0.032f, 1e-5f);
        EXPECT_NEAR(last.renderPose[1].position.x, 0.032f, 1e-5f);
        EXPECT_NEAR(last.renderPose[1].position.y, 1.6f, 1e-5f);
    });
}

TEST_F(HaldenDirectMode, FrameTimingFollowsTheRuntimeAndTheSyncTextureComesBackAtTheRunningStart) {
    struct Case_t {
        const char* pchName;
        bool bHalfRate;
        bool bMotionReprojection;
        uint32_t unFlags;
        uint32_t unPresents;
    };
    const Case_t k_cases[] = {{"half rate", true, false, 0x104, 2},
                              {"motion reprojection", false, true, 0xC, 1}};
    // A frame that this test renders too slowly for its vsync, as a sanitizer's build does on a
    // loaded machine, is shown once more, and says so; the record is read until a frame that kept
    // the pace gives it.
    constexpr int k_nMostFrames = 60;
    uint8_t unFrameNumber = 1;
    for (const Case_t& c : k_cases) {
        SCOPED_TRACE(c.pchName);
        Control([&](HaldenControl_t& control) {
            control.bHalfRate = c.bHalfRate;
            control.bMotionReprojection = c.bMotionReprojection;
        });
        vr::DriverDirectFrameTiming_t timing{.unSize = sizeof(timing)};
        for (int nFrame = 0; nFrame < k_nMostFrames; ++nFrame) {
            RenderAndSend(unFrameNumber++);
            const std::optional<int64_t> nRegained = RegainSync();
            ASSERT_TRUE(nRegained);
            m_directMode.GetFrameTiming(&timing);
            const bool bPaced = timing.unReprojectionFlags == c.unFlags &&
                                timing.unNumFramePresents == c.unPresents;
            if (nFrame >= 3 && bPaced)
                break;
            if (!c.bHalfRate || BegunFrameIndex() < 1)
                continue;
            // At half rate the runtime's frame begins two vsyncs before it is shown, the vsync
            // before it lies at its start, and so the compositor gets the sync texture back half
            // a millisecond after that start.
            const double dShown =
                m_pApi->ovr_GetPredictedDisplayTime(m_state.UseSession().Get(), BegunFrameIndex());
            const double dBegun = dShown - k_dRuntimeClockLead - 2.0 * k_flFramePeriod;
            const auto nBegunTicks = static_cast<int64_t>(dBegun * os::k_nTicksPerSecond);
            EXPECT_GE(*nRegained, nBegunTicks + 450'000);
            EXPECT_LT(*nRegained, nBegunTicks + 2 * os::k_nTicksPerSecond / 90);
        }
        EXPECT_EQ(timing.unSize, sizeof(timing));
        EXPECT_EQ(timing.unReprojectionFlags, c.unFlags);
        EXPECT_EQ(timing.unNumFramePresents, c.unPresents);
        EXPECT_EQ(timing.unNumMisPresented, c.unPresents - 1);
        EXPECT_EQ(timing.unNumDroppedFrames, 0u);
    }
}

TEST_F(HaldenDirectMode, SetsThatTheRuntimeCannotHoldAreRefusedWithoutHandles) {
    struct Case_t {
        const char* pchName;
        uint32_t unPackedSamples;
    };
    const Case_t k_cases[] = {
        {"an array of two", vr::SwapTextureSetDesc_t::PackSamples(1, 2)},
        {"no samples", vr::SwapTextureSetDesc_t::PackSamples(0, 0)},
    };
    const int32_t nLiveBefore =
        Control([](const HaldenControl_t& control) { return control.nLiveSwapChains; });
    for (const Case_t& c : k_cases) {
        SCOPED_TRACE(c.pchName);
        const vr::SwapTextureSet_t set = CreateSet(c.unPackedSamples);
        for (const vr::SharedTextureHandle_t ulTexture : set.rulTextures)
            EXPECT_EQ(ulTexture, 0u);
    }
    EXPECT_EQ(Control([](const HaldenControl_t& control) { return control.nLiveSwapChains; }),
              nLiveBefore);
    // An array of one is a plain texture.
    EXPECT_NE(CreateSet(vr::SwapTextureSetDesc_t::PackSamples(1, 1)).rulTextures[0], 0u);
}

TEST_F(HaldenDirectMode, UnknownTexturesAndLayersWhoseSetWentReachNoFrame) {
    RenderAndSend(1);
    ASSERT_TRUE(RegainSync());

    // A handle that names no image is no layer, and has no next image.
    std::array<vr::DriverDirectEye_t, 2> eyes = Eyes(false);
    eyes[1].ulColorTexture = 0xdead;
    const vr::SharedTextureHandle_t rulUnknown[2] = {0xdead, 0xbeef};
    uint32_t runIndices[2] = {7, 7};
    m_directMode.GetNextSwapTextureSetIndex(rulUnknown, runIndices);
    EXPECT_EQ(runIndices[0], 0u);
    EXPECT_EQ(runIndices[1], 0u);
    SendFrame(eyes);
    ASSERT_TRUE(RegainSync());
    Control([](const HaldenControl_t& control) {
        EXPECT_EQ(control.frames.unCount, 0u) << "a frame without layers is not ended";
    });

    // A set destroyed between its layer and the present leaves the frame with the other layer.
    const vr::SwapTextureSet_t gone = CreateSet(vr::SwapTextureSetDesc_t::PackSamples(1, 0));
    Render(gone, 0, k_white, false, 0);
    const vr::DriverDirectEye_t goneEyes[2] = {
        {.ulColorTexture = gone.rulTextures[0], .bounds = {0, 0, 1, 1}},
        {.ulColorTexture = gone.rulTextures[0], .bounds = {0, 0, 1, 1}}};
    Render(m_sets[0], m_runNext[0], k_red, false, 2);
    Render(m_sets[1], m_runNext[1], k_green, false, 2);
    const std::array<vr::DriverDirectEye_t, 2> scene = Eyes(false);
    const vr::DriverDirectEye_t sceneEyes[2] = {scene[0], scene[1]};
    m_directMode.SubmitLayer(sceneEyes);
    m_directMode.SubmitLayer(goneEyes);
    m_directMode.DestroySwapTextureSet(gone.rulTextures[2]);
    ASSERT_EQ(SyncMutex().ReleaseSync(0), gpu::EResult::Ok);
    m_directMode.Present(m_pSyncTexture->GetSharedHandle());
    m_directMode.PostPresent(nullptr);
    ASSERT_TRUE(RegainSync());
    Control([](const HaldenControl_t& control) {
        ASSERT_EQ(control.frames.unCount, 1u);
        EXPECT_EQ(control.frames.Find(0)->unLayerCount, 1u);
    });
}

TEST_F(HaldenDirectMode, TheSyncTextureComesBackWhenTheRuntimesFrameFailsToBegin) {
    RenderAndSend(1);
    ASSERT_TRUE(RegainSync());
    Control([](HaldenControl_t& control) {
        control.Failure(EHaldenCall::BeginFrame).nResult = HaldenError_Failed;
    });
    RenderAndSend(2);
    EXPECT_TRUE(RegainSync());
    EXPECT_TRUE(m_state.IsSessionReady()) << "only a lost display or session fails the session";
}

TEST_F(HaldenDirectMode, ALostDisplayFailsTheSessionAndItsSetsCanAllGo) {
    RenderAndSend(1);
    ASSERT_TRUE(RegainSync());
    Control([](HaldenControl_t& control) { control.sessionStatus.bDisplayLost = true; });
    RenderAndSend(2);
    ASSERT_TRUE(RegainSync());
    EXPECT_FALSE(m_state.IsSessionReady());
    // Frames wait for the session to come back; new sets too.
    EXPECT_EQ(CreateSet(vr::SwapTextureSetDesc_t::PackSamples(1, 0)).rulTextures[0], 0u);
    RenderAndSend(3);
    EXPECT_TRUE(RegainSync());

    m_directMode.DestroyAllSwapTextureSetsOfAllProcesses();
    EXPECT_EQ(Control([](const HaldenControl_t& control) { return control.nLiveSwapChains; }), 0);
}

} // namespace
