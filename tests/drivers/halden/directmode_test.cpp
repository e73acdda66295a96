// The headset's direct-mode component as the server's driver-direct thread drives it, over the
// stand-in runtime, its compositor and its panel. The test is the system's compositor: it makes
// texture sets, renders into them on a device of its own and holds the sync texture between frames.

#include "runtimeexpectations.h"
#include "support/halden/haldendirectrig.h"
#include "support/headset/headsetpicture.h"
#include "support/privatefolders.h"

#include "os/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>

namespace {

using support::CHaldenDirectRig;
constexpr auto k_unEyeSide = CHaldenDirectRig::k_unEyeSide;
constexpr auto k_unMarkSide = CHaldenDirectRig::k_unMarkSide;
constexpr auto k_flFramePeriod = CHaldenDirectRig::k_flFramePeriod;
constexpr auto k_red = CHaldenDirectRig::k_red;
constexpr auto k_green = CHaldenDirectRig::k_green;
constexpr auto k_white = CHaldenDirectRig::k_white;
/// The runtime's clock runs this far ahead of the system's.
constexpr double k_dRuntimeClockLead = 10'000.0;

class HaldenDirectMode : public testing::Test {
protected:
    support::CPrivateFolders m_folders;
    CHaldenDirectRig m_rig;
};

TEST_F(HaldenDirectMode, FramesArriveUprightOnThePanelInTheRuntimesFrameOrder) {
    uint8_t unFrameNumber = 1;
    uint64_t ulLastPicture = 0;
    for (const bool bBottomUp : {false, true}) {
        SCOPED_TRACE(bBottomUp ? "bottom up" : "top down");
        for (int nFrame = 0; nFrame < 3; ++nFrame) {
            m_rig.RenderAndSend(unFrameNumber, bBottomUp);
            ASSERT_TRUE(m_rig.RegainSync());
            if (unFrameNumber == 1) {
                // The first frame only begins the runtime's frame 0; the next ones end theirs.
                m_rig.Control([](const HaldenControl_t& control) {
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
    m_rig.Control([](const HaldenControl_t& control) {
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

// The compositor submits a frame's layer again when the next frame comes late, and may draw past
// the image that it was told to draw next. Either way the panel shows the image that the layer
// names, and the next image to draw is the one after it.
TEST_F(HaldenDirectMode, ThePanelShowsTheImageThatTheLayerNames) {
    const float flBesideMark = (k_unMarkSide + 0.5f) / k_unEyeSide;
    const float flInMark = 2.0f / k_unEyeSide;
    uint64_t ulPicture = 0;
    // The number on the panel once the runtime has ended one more frame.
    const auto nextShown = [&]() -> std::optional<int> {
        const auto picture = support::WaitForHeadsetPicture(
            [&](const auto& shown) { return shown.ulNumber > ulPicture; });
        if (!picture)
            return std::nullopt;
        ulPicture = picture->ulNumber;
        return picture->AtEye(1, flBesideMark, flInMark).r;
    };
    const auto send = [&](const std::array<vr::DriverDirectEye_t, 2>& eyes) {
        m_rig.SendFrame(eyes);
        return m_rig.RegainSync().has_value();
    };
    // The first frame only begins the runtime's frame 0.
    m_rig.RenderAndSend(1);
    ASSERT_TRUE(m_rig.RegainSync());
    const std::array<vr::DriverDirectEye_t, 2> second = m_rig.Eyes(false);
    m_rig.RenderAndSend(2);
    ASSERT_TRUE(m_rig.RegainSync());
    ASSERT_EQ(nextShown(), 2);
    const uint32_t unAfterSecond = m_rig.m_runNext[1];

    for (int nAgain = 0; nAgain < 4; ++nAgain) {
        SCOPED_TRACE(nAgain);
        ASSERT_TRUE(send(second));
        EXPECT_EQ(nextShown(), 2);
        EXPECT_EQ(m_rig.m_runNext[1], unAfterSecond);
    }

    // Drawn into the image after the next one, which it skipped.
    const uint32_t unAhead = (unAfterSecond + 1) % vr::SharedTextureSet_t::k_unTextureCount;
    for (size_t unEye = 0; unEye < m_rig.m_sets.size(); ++unEye)
        m_rig.Render(m_rig.m_sets[unEye], unAhead, unEye ? k_green : k_red, false, 3);
    std::array<vr::DriverDirectEye_t, 2> ahead = m_rig.Eyes(false);
    for (size_t unEye = 0; unEye < ahead.size(); ++unEye)
        ahead[unEye].ulColorTexture = m_rig.m_sets[unEye].rulTextures[unAhead];
    ASSERT_TRUE(send(ahead));
    EXPECT_EQ(nextShown(), 3);
    EXPECT_EQ(m_rig.m_runNext[1], (unAhead + 1) % vr::SharedTextureSet_t::k_unTextureCount);

    m_rig.RenderAndSend(4);
    ASSERT_TRUE(m_rig.RegainSync());
    EXPECT_EQ(nextShown(), 4);
}

TEST_F(HaldenDirectMode, FrameTimingFollowsTheRuntimeAndTheSyncTextureComesBackAtTheRunningStart) {
    // A frame that this test renders too slowly for its vsync, as a sanitizer's build does on a
    // loaded machine, is shown once more, and says so; the record is read until a frame that kept
    // the pace gives it.
    constexpr int k_nMostFrames = 60;
    uint8_t unFrameNumber = 1;
    for (const support::FrameTimingCase_t& c : support::k_frameTimingCases) {
        SCOPED_TRACE(c.pchName);
        m_rig.Control([&](HaldenControl_t& control) {
            control.bHalfRate = c.bHalfRate;
            control.bMotionReprojection = c.bMotionReprojection;
        });
        vr::DriverDirectFrameTiming_t timing{.unSize = sizeof(timing)};
        // How long after its frame began the sync texture came back, at the earliest: this
        // thread may wake late on a loaded machine, but a driver that waited for the wrong vsync
        // would be late every time.
        std::optional<int64_t> nEarliestRegain;
        for (int nFrame = 0; nFrame < k_nMostFrames; ++nFrame) {
            m_rig.RenderAndSend(unFrameNumber++);
            const std::optional<int64_t> nRegained = m_rig.RegainSync();
            ASSERT_TRUE(nRegained);
            m_rig.m_directMode.GetFrameTiming(&timing);
            const bool bPaced = timing.unReprojectionFlags == c.unFlags &&
                                timing.unNumFramePresents == c.unPresents;
            if (nFrame >= 3 && bPaced)
                break;
            if (!c.bHalfRate || m_rig.BegunFrameIndex() < 1)
                continue;
            // At half rate the runtime's frame begins two vsyncs before it is shown, the vsync
            // before it lies at its start, and so the compositor gets the sync texture back half
            // a millisecond after that start.
            const double dShown = m_rig.m_pApi->ovr_GetPredictedDisplayTime(
                m_rig.m_state.UseSession().Get(), m_rig.BegunFrameIndex());
            const double dBegun = dShown - k_dRuntimeClockLead - 2.0 * k_flFramePeriod;
            const auto nBegunTicks = static_cast<int64_t>(dBegun * os::k_nTicksPerSecond);
            EXPECT_GE(*nRegained, nBegunTicks + 450'000);
            nEarliestRegain =
                std::min(nEarliestRegain.value_or(INT64_MAX), *nRegained - nBegunTicks);
        }
        if (nEarliestRegain) {
            EXPECT_LT(*nEarliestRegain, 2 * os::k_nTicksPerSecond / 90);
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
        m_rig.Control([](const HaldenControl_t& control) { return control.nLiveSwapChains; });
    for (const Case_t& c : k_cases) {
        SCOPED_TRACE(c.pchName);
        const vr::SwapTextureSet_t set = m_rig.CreateSet(c.unPackedSamples);
        for (const vr::SharedTextureHandle_t ulTexture : set.rulTextures)
            EXPECT_EQ(ulTexture, 0u);
    }
    EXPECT_EQ(m_rig.Control([](const HaldenControl_t& control) { return control.nLiveSwapChains; }),
              nLiveBefore);
    // An array of one is a plain texture.
    EXPECT_NE(m_rig.CreateSet(vr::SwapTextureSetDesc_t::PackSamples(1, 1)).rulTextures[0], 0u);
}

TEST_F(HaldenDirectMode, UnknownTexturesAndLayersWhoseSetWentReachNoFrame) {
    m_rig.RenderAndSend(1);
    ASSERT_TRUE(m_rig.RegainSync());

    // A handle that names no image is no layer, and has no next image.
    std::array<vr::DriverDirectEye_t, 2> eyes = m_rig.Eyes(false);
    eyes[1].ulColorTexture = 0xdead;
    const vr::SharedTextureHandle_t rulUnknown[2] = {0xdead, 0xbeef};
    uint32_t runIndices[2] = {7, 7};
    m_rig.m_directMode.GetNextSwapTextureSetIndex(rulUnknown, runIndices);
    EXPECT_EQ(runIndices[0], 0u);
    EXPECT_EQ(runIndices[1], 0u);
    m_rig.SendFrame(eyes);
    ASSERT_TRUE(m_rig.RegainSync());
    m_rig.Control([](const HaldenControl_t& control) {
        EXPECT_EQ(control.frames.unCount, 0u) << "a frame without layers is not ended";
    });

    // A set destroyed between its layer and the present leaves the frame with the other layer.
    const vr::SwapTextureSet_t gone = m_rig.CreateSet(vr::SwapTextureSetDesc_t::PackSamples(1, 0));
    m_rig.Render(gone, 0, k_white, false, 0);
    const vr::DriverDirectEye_t goneEyes[2] = {
        {.ulColorTexture = gone.rulTextures[0], .bounds = {0, 0, 1, 1}},
        {.ulColorTexture = gone.rulTextures[0], .bounds = {0, 0, 1, 1}}};
    m_rig.Render(m_rig.m_sets[0], m_rig.m_runNext[0], k_red, false, 2);
    m_rig.Render(m_rig.m_sets[1], m_rig.m_runNext[1], k_green, false, 2);
    const std::array<vr::DriverDirectEye_t, 2> scene = m_rig.Eyes(false);
    const vr::DriverDirectEye_t sceneEyes[2] = {scene[0], scene[1]};
    m_rig.m_directMode.SubmitLayer(sceneEyes);
    m_rig.m_directMode.SubmitLayer(goneEyes);
    m_rig.m_directMode.DestroySwapTextureSet(gone.rulTextures[2]);
    ASSERT_EQ(m_rig.SyncMutex().ReleaseSync(0), gpu::EResult::Ok);
    m_rig.m_directMode.Present(m_rig.m_pSyncTexture->GetSharedHandle());
    m_rig.m_directMode.PostPresent(nullptr);
    ASSERT_TRUE(m_rig.RegainSync());
    m_rig.Control([](const HaldenControl_t& control) {
        ASSERT_EQ(control.frames.unCount, 1u);
        EXPECT_EQ(control.frames.Find(0)->unLayerCount, 1u);
    });
}

TEST_F(HaldenDirectMode, TheSyncTextureComesBackWhenTheRuntimesFrameFailsToBegin) {
    m_rig.RenderAndSend(1);
    ASSERT_TRUE(m_rig.RegainSync());
    m_rig.Control([](HaldenControl_t& control) {
        control.Failure(EHaldenCall::BeginFrame).nResult = HaldenError_Failed;
    });
    m_rig.RenderAndSend(2);
    EXPECT_TRUE(m_rig.RegainSync());
    EXPECT_TRUE(m_rig.m_state.IsSessionReady())
        << "only a lost display or session fails the session";
}

TEST_F(HaldenDirectMode, ALostDisplayFailsTheSessionAndItsSetsCanAllGo) {
    m_rig.RenderAndSend(1);
    ASSERT_TRUE(m_rig.RegainSync());
    m_rig.Control([](HaldenControl_t& control) { control.sessionStatus.bDisplayLost = true; });
    m_rig.RenderAndSend(2);
    ASSERT_TRUE(m_rig.RegainSync());
    EXPECT_FALSE(m_rig.m_state.IsSessionReady());
    // Frames wait for the session to come back; new sets too.
    EXPECT_EQ(m_rig.CreateSet(vr::SwapTextureSetDesc_t::PackSamples(1, 0)).rulTextures[0], 0u);
    m_rig.RenderAndSend(3);
    EXPECT_TRUE(m_rig.RegainSync());

    m_rig.m_directMode.DestroyAllSwapTextureSetsOfAllProcesses();
    EXPECT_EQ(m_rig.Control([](const HaldenControl_t& control) { return control.nLiveSwapChains; }),
              0);
}

} // namespace
