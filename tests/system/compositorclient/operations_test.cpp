/*
 * Covers the mixer calls around the frame loop: connecting, reconnecting, reading timing records
 * and overriding the skybox and stage. Replacing m_compositor sets the answer that the next
 * connect will get, so it comes before Become or ForceReconnect. Results are read from the return
 * values and the shared blocks.
 */
#include "system/compositorclient/scriptedframes.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

using namespace support;
using namespace vr;

namespace {

TEST_F(ScriptedFrames, ARefusedConnectFailsTheStart) {
    // An empty answer stands for a reply without a usable result. The last case shows that earlier
    // failures do not prevent a later start.
    const std::pair<std::optional<ESceneMixerError>, EVRInitError> cases[] = {
        {SceneMixerError_IncompatibleVersion, VRInitError_IPC_CompositorInitFailed},
        {std::nullopt, VRInitError_IPC_CompositorInvalidConnectResponse},
        {SceneMixerError_None, VRInitError_None}};
    for (const auto& [eAnswer, eExpected] : cases) {
        m_compositor.emplace(eAnswer);
        EXPECT_EQ(Become(VRApplication_Overlay), eExpected);
    }
}

TEST_F(ScriptedFrames, AReconnectDropsTheFrameInHandAndGoesOn) {
    ASSERT_EQ(BeginFrame(), SceneMixerError_None);
    ASSERT_EQ(Submit(Eye_Left), SceneMixerError_None);

    m_compositor.emplace(SceneMixerError_IncompatibleVersion);
    Mixer().ForceReconnect();
    EXPECT_EQ(Submit(Eye_Right), SceneMixerError_DoNotHaveFocus);
    EXPECT_EQ(BeginFrame(), SceneMixerError_DoNotHaveFocus);
    // The handoff is called while there is no connection, and must not upset the reconnect that
    // follows.
    Mixer().PostPresentHandoff();

    m_compositor.emplace();
    Mixer().ForceReconnect();
    EXPECT_EQ(Submit(Eye_Right), SceneMixerError_None);
    // The left eye went with the old connection, so the right eye alone does not make a frame.
    EXPECT_FALSE(State()->unStateFlags & CompositorState_NewFrame);
}

TEST_F(ScriptedFrames, TimingRecordsAreCutToTheCallersSize) {
    {
        const auto pState = State();
        auto& ring = pState->frameTimings.local;
        for (uint32_t unFrame = 1; unFrame <= 200; ++unFrame)
            ring.At(ring.unNewestIndex = unFrame) = {192, unFrame, 1};
    }
    const struct {
        uint32_t unSize, unFramesAgo, unFrameIndex, unPresents;
    } cases[] = {{192, 0, 200, 1}, {192, 500, 73, 1}, {8, 3, 197, 0}, {4, 0, 0, 0}, {0, 0, 0, 0}};
    for (const auto& [unSize, unFramesAgo, unFrameIndex, unPresents] : cases) {
        FrameTiming_t timing{unSize};
        EXPECT_TRUE(Mixer().CopyFrameTimingRecord(&timing, unFramesAgo));
        EXPECT_EQ(std::tuple(timing.unSize, timing.unFrameIndex, timing.unNumFramePresents),
                  std::tuple(unSize, unFrameIndex, unPresents));
    }
}

TEST_F(ScriptedFrames, TheSkyboxAndTheStageGoIntoTheSystemLayersBlock) {
    CSharedBlock<SystemLayerSharedState_t> layer;
    ASSERT_TRUE(layer.Init());
    const auto skybox = [&] { return layer.Lock()->ulSkyboxOverrideTextures; };

    std::vector<Texture_t> faces(8, m_texture);
    EXPECT_EQ(Mixer().SetSkyboxOverride(faces.data(), 8), SceneMixerError_None);
    EXPECT_THAT(skybox(), testing::Each(12));
    // From here a stored face would read 11, so finding 12 everywhere proves that the refused call
    // wrote nothing, not even the two good faces before the bad one.
    m_set.unIndex = 0;
    faces[2].eType = TextureType_DXGISharedHandle;
    EXPECT_EQ(Mixer().SetSkyboxOverride(faces.data(), 6),
              SceneMixerError_TextureUsesUnsupportedFormat);
    EXPECT_THAT(skybox(), testing::Each(12));
    // With a count of 2 the bad third face is not looked at, and the unused entries become 0.
    EXPECT_EQ(Mixer().SetSkyboxOverride(faces.data(), 2), SceneMixerError_None);
    EXPECT_THAT(skybox(), testing::ElementsAre(11, 11, 0, 0, 0, 0));
    Mixer().ClearSkyboxOverride();
    EXPECT_THAT(skybox(), testing::Each(0));

    EXPECT_EQ(Mixer().SetStageOverride(nullptr), SceneMixerError_RequestFailed);
    // A path that is too long is cut to 259 characters and accepted. It then stays, as a second
    // override is refused.
    EXPECT_EQ(Mixer().SetStageOverride(std::string(300, 'a').c_str()), SceneMixerError_None);
    EXPECT_EQ(Mixer().SetStageOverride("b"), SceneMixerError_AlreadySet);
    EXPECT_EQ(layer.Lock()->stage.rchPath.data(), std::string(259, 'a'));
}

} // namespace
