/*
 * Takes the scene mixer client through frames against a scripted compositor and checks what each
 * call leaves in the shared block, which State() gives access to. A test sets the compositor's
 * side there, such as the focus holder or the presented vsync, and then begins a frame by waiting
 * for poses. That wait is also where the focus is taken, so submitting without it is refused.
 * Submitting both eyes, in either order, publishes the frame, and a handoff or the start of the
 * next frame finishes it.
 */
#include "system/compositorclient/scriptedframes.h"
#include "tandril/internal/appcoreinternal.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/matrix44.h"

#include <cmath>

using namespace support;
using namespace vr;

namespace {

TANDRIL_ACCESSOR(IAppCoreInternal, Root)

constexpr HmdMatrix34_t k_somewhere = Matrix34_FromTranslation({{1, 2, 3}});

TEST_F(ScriptedFrames, TheSecondEyeDescribesTheFrameAndTheHandoffFinishesIt) {
    // Both events are polled with a timeout of 0, so each check tells whether the signal had been
    // given by that point.
    const auto pNewFrame = k_newFrameEvent.Open(), pFinish = k_finishFrameEvent.Open();
    State()->unNextFrameId = 70;
    State()->unPresentedVsyncId = 500;
    // The predicted vsync is the presented one plus this count: 500 + 2 = 502 in the slot below.
    State()->unFramesPredicted = 2;
    State()->ulPresentFenceTarget = 9;
    State()->renderPoses[0] = {.xfDeviceToAbsoluteTracking = k_somewhere, .bPoseIsValid = true};

    TrackedDevicePose_t head{};
    ASSERT_EQ(Mixer().WaitGetPoses(&head, 1, nullptr, 0), SceneMixerError_None);
    EXPECT_EQ(Matrix34_GetTranslation(head.xfDeviceToAbsoluteTracking).v[2], 3);

    const VRTextureBounds_t half{0.5f, 0, 1, 1};
    // The right eye goes first to show that it is the second submit, not a certain eye, that
    // announces the frame.
    ASSERT_EQ(Submit(Eye_Right, &half), SceneMixerError_None);
    EXPECT_FALSE(pNewFrame->Wait(0));
    // This eye brings its own pose, which must replace the one from the block; the right eye
    // brought none and keeps the block's.
    const TextureWithPose_t posed{m_texture, k_identityMatrix34};
    ASSERT_EQ(Mixer().Submit(Eye_Left, &posed, nullptr, Submit_TextureWithPose),
              SceneMixerError_None);
    EXPECT_TRUE(pNewFrame->Wait(0));
    EXPECT_FALSE(pFinish->Wait(0));

    // The first frame lands in slot 1 and the next submitted one in slot 0.
    const SubmissionSlot_t slot = State()->submitSlots[1];
    EXPECT_EQ(std::tuple(slot.unFrameId, slot.unSubmitVsyncId, slot.unPredictedVsyncId,
                         slot.ulPresentFenceValue),
              std::tuple(70u, 500u, 502u, 9u));
    EXPECT_THAT(slot.textures, testing::Each(12));
    // The left eye passed null bounds, which are stored as the full texture.
    EXPECT_THAT(slot.bounds, testing::ElementsAre(k_fullTextureBounds, half));
    EXPECT_TRUE(Matrix34_IsNear(slot.renderPoses[Eye_Left].xfDeviceToAbsoluteTracking,
                                k_identityMatrix34, 0));
    EXPECT_TRUE(
        Matrix34_IsNear(slot.renderPoses[Eye_Right].xfDeviceToAbsoluteTracking, k_somewhere, 0));

    // A handoff that the application leaves out is made up for, unless it has promised it.
    for (const auto eMode :
         {SceneMixerTimingMode_ExplicitWithHandoff, SceneMixerTimingMode_Implicit}) {
        Mixer().SelectTimingMode(eMode);
        ASSERT_EQ(BeginFrame(), SceneMixerError_None);
        EXPECT_EQ(pFinish->Wait(0), eMode == SceneMixerTimingMode_Implicit);
    }
    Submit(Eye_Left), Submit(Eye_Right);
    const SubmissionSlot_t next = State()->submitSlots[0];
    // The two BeginFrame calls in the loop used ids 71 and 72. Frame 71 was never submitted, so
    // the GPU timing refers back to 70.
    EXPECT_EQ(std::pair(next.unFrameId, next.unGpuTimingFrameId), std::pair(72u, 70u));
}

TEST_F(ScriptedFrames, WrongSubmitsAreRefusedAndSpoilNothing) {
    EXPECT_EQ(Submit(Eye_Left), SceneMixerError_DoNotHaveFocus);
    ASSERT_EQ(BeginFrame(), SceneMixerError_None);

    // In turn: no width, no height, an edge beyond 100, and a value that is not a number. Negative
    // edges and exactly 100 are fine, as the widest bounds below show.
    const VRTextureBounds_t invalid[] = {
        {0.5f, 0, 0.5f, 1}, {0, 1, 1, 1}, {0, 0, 100.5f, 1}, {0, NAN, 1, 1}};
    for (const VRTextureBounds_t& bounds : invalid)
        EXPECT_EQ(Submit(Eye_Left, &bounds), SceneMixerError_InvalidBounds);
    EXPECT_EQ(Submit(EVREye(2)), SceneMixerError_IndexOutOfRange);
    EXPECT_EQ(Mixer().Submit(Eye_Left, nullptr), SceneMixerError_InvalidTexture);
    const Texture_t handle{&m_set, TextureType_DXGISharedHandle};
    EXPECT_EQ(Mixer().Submit(Eye_Left, &handle), SceneMixerError_TextureUsesUnsupportedFormat);
    // A zero handle at the current index counts as no texture. Moving to index 0 afterwards
    // selects an entry that is still good.
    m_set.rulColor[m_set.unIndex] = 0;
    EXPECT_EQ(Submit(Eye_Left), SceneMixerError_InvalidTexture);
    EXPECT_EQ(Mixer().SubmitExplicitTimingData(), SceneMixerError_RequestFailed);

    m_set.unIndex = 0;
    const VRTextureBounds_t widest{-100, -100, 100, 100};
    // None of the refusals above used up the left eye, so this submit is its first.
    EXPECT_EQ(Submit(Eye_Left, &widest), SceneMixerError_None);
    EXPECT_EQ(Submit(Eye_Left), SceneMixerError_AlreadySubmitted);
    // The repeated left eye must not pass for the missing right one and complete the frame.
    EXPECT_FALSE(State()->unStateFlags & CompositorState_NewFrame);

    ASSERT_EQ(Become(VRApplication_Overlay), VRInitError_None);
    EXPECT_EQ(BeginFrame(), SceneMixerError_IsNotSceneApplication);
    EXPECT_EQ(Submit(Eye_Left), SceneMixerError_IsNotSceneApplication);
}

TEST_F(ScriptedFrames, TheFocusIsTakenWhenItIsFreeAndOnceWhenItIsStale) {
    const uint32_t unSelf = os::GetCurrentProcessId(), unOther = unSelf + 1;
    // The steps build on one another. A stale holder is overridden in the second step, but the
    // same holder in the third is left alone, because the focus is taken from it just once. A
    // capture flag blocks taking the focus even when nobody holds it.
    const struct {
        uint32_t unHolder;
        bool bJustCaptured, bGetsIt;
    } steps[] = {{unOther, true, false},
                 {unOther, false, true},
                 {unOther, false, false},
                 {0, true, false},
                 {0, false, true}};
    for (const auto& [unHolder, bJustCaptured, bGetsIt] : steps) {
        // A step that succeeds writes this process's id here, so the holder is set afresh each
        // time.
        State()->unSceneFocusProcessId = unHolder;
        State()->unStateFlags = bJustCaptured ? CompositorState_SceneFocusCaptured : 0;
        const ESceneMixerError eExpected =
            bGetsIt ? SceneMixerError_None : SceneMixerError_DoNotHaveFocus;
        EXPECT_EQ(BeginFrame(), eExpected);
        EXPECT_EQ(Submit(Eye_Left), eExpected);
        EXPECT_EQ(Mixer().GetSceneFocusProcessId(), bGetsIt ? unSelf : unHolder);
    }

    Mixer().SetRenderingSuspended(true);
    EXPECT_EQ(BeginFrame(), SceneMixerError_DoNotHaveFocus);
    // Suspension stops new frames, but the one begun in the last step, with its left eye in, may
    // still be completed.
    EXPECT_EQ(Submit(Eye_Right), SceneMixerError_None);
    EXPECT_EQ(State()->unStateFlags,
              CompositorState_SceneFocusCaptured | CompositorState_RenderingSuspended);
}

TEST_F(ScriptedFrames, RenderPosesAreForTheVsyncThatWasSimulated) {
    // The game poses are for the vsync after the first frame's, whose number is about to wrap.
    const struct {
        uint32_t unVsyncsLater, unThrottled;
        int32_t nCorrection;
    } cases[] = {{1, 0, 0}, {2, 0, -1}, {5, 0, -4}, {6, 0, 0}, {0, 0, 0}, {0, 1, 1}};
    for (const auto& [unVsyncsLater, unThrottled, nCorrection] : cases) {
        // first + 1 is the largest 32-bit value and first + 2 wraps to 0, so the comparison has to
        // work on wrapped differences. Adding the negative correction wraps in the same way.
        const uint32_t unFirst = UINT32_MAX - 1;
        State()->unPresentedVsyncId = unFirst;
        State()->unFramesThrottled = 0;
        ASSERT_EQ(BeginFrame(), SceneMixerError_None);
        uint32_t unRender = 0, unGame = 0;
        Mixer().TakePoseVsyncIds(&unRender, &unGame);
        ASSERT_EQ(unGame, unFirst + 1);

        State()->unPresentedVsyncId = unFirst + unVsyncsLater;
        State()->unFramesThrottled = unThrottled;
        TrackedDevicePose_t head{};
        Mixer().WaitGetPoses(&head, 1, nullptr, 0);
        Mixer().TakePoseVsyncIds(&unRender, nullptr);
        EXPECT_EQ(unRender, unFirst + unVsyncsLater + nCorrection) << unVsyncsLater;
        // An uncorrected wait hands out the block's own pose, which this test never made valid.
        if (nCorrection == 0) {
            EXPECT_FALSE(head.bPoseIsValid) << "The block's own pose is none";
        }
    }
}

TEST_F(ScriptedFrames, ADepthProjectionAndATextureSetReachTheBlock) {
    ASSERT_EQ(BeginFrame(), SceneMixerError_None);
    TextureWithExtendedValues_t eye{{{m_texture, k_somewhere}}};
    // The type matters for the depth row, since OpenGL clip space runs from -1 to 1.
    eye.eType = TextureType_OpenGL;
    eye.depth.matProjection = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 3, -4}, {0, 0, 1, 0}}};
    const SharedTextureHandle_t rulSet[] = {21, 22};
    const auto submit = [&](uint32_t unIndex, EVRSubmitFlags eFlags) {
        return Root()->SubmitTextureSetInfo(unIndex, 2, rulSet, &eye, &eye, nullptr, nullptr,
                                            eFlags, 0);
    };
    // Index 2 is past the end of a set of two, and without the extended-values flag the call is
    // refused as well.
    EXPECT_FALSE(submit(2, Submit_TextureWithExtendedValues));
    EXPECT_FALSE(submit(1, Submit_Default));
    ASSERT_TRUE(submit(1, Submit_TextureWithExtendedValues));

    EXPECT_TRUE(k_newTextureSetStateEvent.Open()->Wait(0));
    const auto pState = State();
    EXPECT_EQ(pState->textureSet.textures[pState->textureSet.unIndex], 22u);
    // The stored matrix is transposed: the translation's z is at row 3, column 2, where the 3x4
    // pose has it at row 2, column 3.
    EXPECT_EQ(pState->textureSet.textureIndex.entries[0].eyes[1].matEyeToWorld.m[3][2], 3);
    // Flipping the z axis turns the depth row (3, -4) into (-3, -4) and the w row (1, 0) into (-1,
    // 0). Mapping the range to 0..1 averages the two: (-3 - 1) / 2 = -2 and (-4 + 0) / 2 = -2.
    EXPECT_THAT(pState->eyeSubmit.projections[0].m[2], testing::ElementsAre(0, 0, -2, -2));
    EXPECT_EQ(pState->eyeSubmit.projections[0].m[3][2], -1);
}

TEST_F(ScriptedFrames, SteppingThroughFramesEndsWithTheCompositor) {
    State()->nPoseWaitTimeoutMs = CompositorSharedState_t::k_nSingleFrameStepping;
    // Nobody is left to release the next step, so the wait has to end by itself.
    m_compositor.reset();
    EXPECT_EQ(BeginFrame(), SceneMixerError_None);
}

} // namespace
