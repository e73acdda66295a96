/*
 * Tests the building blocks of hand poses: scalar curves, springs, the cross-fading state blender,
 * reference counting and the pose makers. The blender is fed with fake makers and judged by its
 * weights, returned indices and call counts, so its command lists are never evaluated. The pose
 * maker tests load real animations through the fixture, evaluate what a maker adds to the list and
 * compare the result with single frames of the same file.
 */
#include "handposefixture.h"
#include "vrcommon/handpose/binaryblendposemaker.h"
#include "vrcommon/handpose/blendmatrix3x3posemaker.h"
#include "vrcommon/handpose/handposemath.h"
#include "vrcommon/handpose/passthroughposemaker.h"
#include "vrcommon/handpose/stateposeblender.h"
#include "vrcommon/handpose/staticposemaker.h"

#include <cmath>
#include <limits>

using namespace support;

namespace {

// Comparisons with NaN are false, so a clamp can easily let it through. Remap must turn it into
// the first output value and SetWeight into 0.
constexpr float k_flNaN = std::numeric_limits<float>::quiet_NaN();

TEST(HandPoseMath, RemapBiasGainAndButtonStateFollowTheirCurves) {
    const struct {
        // The rows cover the edges as well as the middle. 0.7 in [0.4, 1] is 0.3 / 0.6 = 0.5, the
        // empty range [1, 1] gives the first output instead of dividing by zero, and the reversed
        // range [1, 0] maps 0.5 to 5 of 10.
        float flX, flIn0, flIn1, flOut0, flOut1, flExpected;
    } remaps[] = {
        {0.2f, 0.4f, 1, 0, 1, 0},  {0.7f, 0.4f, 1, 0, 1, 0.5f}, {3, 0.4f, 1, 0, 1, 1},
        {0.7f, 1, 1, 0, 1, 0},     {k_flNaN, 0, 1, 2, 4, 2},    {0.5f, 0, 1, 3, 3, 3},
        {0, -1, 1, 0.2f, 1, 0.6f}, {0.5f, 1, 0, 0, 10, 5},
    };
    for (const auto& r : remaps) {
        EXPECT_NEAR(Remap(r.flX, r.flIn0, r.flIn1, r.flOut0, r.flOut1), r.flExpected, 1e-6)
            << r.flX << " in [" << r.flIn0 << ", " << r.flIn1 << "]";
    }

    EXPECT_NEAR(Gain(0.5f, 0.2f), 0.5f, 1e-6);
    // Bias maps 0.5 to its second argument, so a second argument of 0.5 leaves the input as it is.
    // The blender tests rely on this to predict weights.
    EXPECT_NEAR(Bias(0.5f, 0.25f), 0.25f, 1e-6);
    EXPECT_NEAR(Bias(1, 0.9f), 1, 1e-6);
    EXPECT_NEAR(Bias(0.3f, 0.5f), 0.3f, 1e-6);
    EXPECT_LT(Gain(0.25f, 0.2f), 0.25f); // Slow at both ends, fast in the middle.
    EXPECT_GT(Gain(0.75f, 0.2f), 0.75f);

    // Bit 35 lies beyond 32 bits, so a mask cut to 32 bits anywhere on the way would lose the
    // button.
    const uint64_t ulHigh = uint64_t{1} << 35;
    EXPECT_EQ(ButtonState(ulHigh, 0, 35), ButtonState_Touched);
    EXPECT_EQ(ButtonState(ulHigh, ulHigh, 35), ButtonState_Clicked);
    // A click counts even when the touched mask lacks the bit.
    EXPECT_EQ(ButtonState(0, ulHigh, 35), ButtonState_Clicked);
    EXPECT_EQ(ButtonState(ulHigh, ulHigh, 3), ButtonState_None);
}

TEST(HandPoseMath, SpringsSettleOnTheirTargetWithoutOvershootAndStandStillWithoutTime) {
    Spring_t spring{0.25f, 0};
    // With no time passed the value must be exactly the old one, hence the equality check. The
    // next call lets time pass, but with a last argument so small that the spring stays put as
    // well.
    SpringDamp(spring, 1, 0, 40);
    EXPECT_EQ(spring.flValue, 0.25f);
    SpringDamp(spring, 1, 0.01f, 0.00001f);
    EXPECT_EQ(spring.flValue, 0.25f);

    float flPrevious = spring.flValue;
    // A hundred steps of 0.01 make one second. Never falling and never passing 1 on the way is
    // what rules out overshoot and ringing.
    for (int i = 0; i < 100; ++i) {
        SpringDamp(spring, 1, 0.01f, 40);
        EXPECT_GE(spring.flValue, flPrevious);
        EXPECT_LE(spring.flValue, 1 + 1e-6f);
        flPrevious = spring.flValue;
    }
    EXPECT_NEAR(spring.flValue, 1, 1e-3);

    // One step of ten seconds at 1000, with a starting velocity, would make simple step-by-step
    // integration diverge. The spring must land on its target even so.
    Spring_t far{-3, 5};
    SpringDamp(far, 2, 10, 1000);
    EXPECT_NEAR(far.flValue, 2, 1e-6);

    Spring4_t four;
    SpringDamp4(four, {1, -1, 0.5f, 0}, 10, 1000);
    EXPECT_NEAR(four.value[0], 1, 1e-6);
    EXPECT_NEAR(four.value[1], -1, 1e-6);
    // The velocity is made nonzero first, so that the snap is seen to clear it. A velocity left
    // over would carry the value away on the next step.
    four.velocity = {3, 3, 3, 3};
    SnapSpring4(four, {0.2f, 0.3f, 0, 0});
    EXPECT_EQ(four.value[0], 0.2f);
    EXPECT_EQ(four.velocity[0], 0);
}

/// A maker that says which state drew the pose by the frame it samples.
class FrameMaker : public IStatePoseMaker {
public:
    explicit FrameMaker(int nFrame) : m_nFrame(nFrame) {}
    CAnimCommandList::Index MakePose(CAnimCommandList& list, CAnimCommandList::Index) override {
        ++nCalls;
        // The sample has no animation behind it, which is enough as long as the list is only
        // filled and never run.
        return list.AddSample(nullptr, m_nFrame);
    }
    int nCalls = 0;

private:
    int m_nFrame;
};

TEST(StatePoseBlender, CrossFadesToTheStateSetAndDropsStatesThatFadedOut) {
    StatePoseBlender blender;
    CAnimCommandList list;
    // With no states the input index comes back unchanged, even though the list has no command 7.
    EXPECT_EQ(blender.MakePose(list, 7), 7); // Nothing to draw.

    CRefPtr<FrameMaker> pFirst = new FrameMaker(0), pSecond = new FrameMaker(1);
    // Indices are handed out from 0 in the order of adding, and the first state is current without
    // a call to SetState.
    EXPECT_EQ(blender.AddState(0.1f, {StateEasing_t::Gain, 0.2f}, pFirst), 0);
    EXPECT_EQ(blender.AddState(0.2f, {StateEasing_t::Gain, 0.2f}, pSecond), 1);
    EXPECT_EQ(blender.GetCurrentState(), 0);
    // One reference is held by the local pointer and one by the blender.
    EXPECT_EQ(pFirst->GetRefCount(), 2u);

    // One state: its maker's pose itself.
    const CAnimCommandList::Index only = blender.MakePose(list, CAnimCommandList::k_noInput);
    // Index 0 is the first command of an empty list, so the result is the maker's own sample with
    // no blend on top.
    EXPECT_EQ(only, 0);
    EXPECT_EQ(pSecond->nCalls, 0);

    blender.SetState(1);
    // 0.1 of 0.2 seconds is a progress of 0.5, which Gain leaves at 0.5, so both states weigh one
    // half.
    blender.Advance(0.1f); // Half of the second state's transition.
    EXPECT_NEAR(blender.GetStateWeight(1), Gain(0.5f, 0.2f), 1e-6);
    EXPECT_NEAR(blender.GetStateWeight(0), 1 - Gain(0.5f, 0.2f), 1e-6);
    list.Clear();
    blender.MakePose(list, CAnimCommandList::k_noInput);
    // The first maker was already called once when it was the only state, and both are called
    // while the fade lasts.
    EXPECT_EQ(pFirst->nCalls, 2);
    EXPECT_EQ(pSecond->nCalls, 1);

    blender.Advance(0.1f);
    EXPECT_NEAR(blender.GetStateWeight(1), 1, 1e-6);
    // An exact zero, because the finished fade covers the older state completely.
    EXPECT_EQ(blender.GetStateWeight(0), 0);
}

TEST(StatePoseBlender, SettingTheCurrentStateAgainFadesItInAnew) {
    StatePoseBlender blender;
    blender.AddState(0.1f, {StateEasing_t::Bias, 0.9f}, new FrameMaker(0));
    blender.AddState(0.1f, {StateEasing_t::Bias, 0.9f}, new FrameMaker(1));
    // Half of the 0.1 second transition gives Bias(0.5, 0.9) = 0.9, so state 1 weighs 0.9 and
    // state 0 weighs 0.1.
    blender.SetState(1);
    blender.Advance(0.05f);
    const float flHalfWay = blender.GetStateWeight(1);

    blender.SetState(1);
    EXPECT_NEAR(blender.GetStateWeight(1), flHalfWay, 1e-6); // The old entry still counts.
    blender.Advance(0.05f);
    // The new entry is half way in and takes 0.9, leaving 0.1 for the older entries. These share
    // it as they stood when SetState was called again, so state 0 gets 0.1 * 0.1 = 0.01.
    const float flNewEntry = Bias(0.5f, 0.9f);
    EXPECT_NEAR(blender.GetStateWeight(0) + blender.GetStateWeight(1), 1, 1e-5);
    EXPECT_NEAR(blender.GetStateWeight(0),
                (1 - flNewEntry) * (1 - flHalfWay) / ((1 - flHalfWay) + flHalfWay), 1e-5);
    blender.Advance(0.05f);
    EXPECT_NEAR(blender.GetStateWeight(1), 1, 1e-6);
    EXPECT_EQ(blender.GetStateWeight(0), 0);
}

TEST(StatePoseBlender, BlendsAtMostSixStates) {
    StatePoseBlender blender;
    std::vector<CRefPtr<FrameMaker>> makers;
    for (int nState = 0; nState < 8; ++nState) {
        makers.push_back(new FrameMaker(nState));
        blender.AddState(0.002f, {}, makers.back()); // Each fade halves the others.
    }
    // Every fade stops half way, so none finishes and hides the older states. Without a limit the
    // newest would weigh 1/2, the one before it 1/4 and the two oldest 1/128 each, and all eight
    // would be drawn.
    for (int nState = 1; nState < 8; ++nState) {
        blender.SetState(nState);
        blender.Advance(0.001f);
    }
    CAnimCommandList list;
    blender.MakePose(list, CAnimCommandList::k_noInput);
    int nDrawn = 0;
    for (const auto& pMaker : makers)
        nDrawn += pMaker->nCalls;
    EXPECT_EQ(nDrawn, 6);
}

TEST(RefCount, TheLastHolderDeletesTheObject) {
    // Reports its own destruction through a flag that lives outside the inner scope, so the flag
    // can still be read once the object is gone.
    struct Watched : CRefCount {
        explicit Watched(bool& bGone) : m_bGone(bGone) {}
        ~Watched() override { m_bGone = true; }
        bool& m_bGone;
    };
    bool bGone = false;
    {
        CRefPtr<Watched> pFirst = new Watched(bGone);
        CRefPtr<Watched> pSecond = pFirst;
        EXPECT_EQ(pFirst->GetRefCount(), 2u);
        // pSecond still holds the object here. Only the end of the scope releases the last
        // reference.
        pFirst = nullptr;
        EXPECT_FALSE(bGone);
    }
    EXPECT_TRUE(bGone);
}

class PoseMakers : public HandPoses {};

TEST_F(PoseMakers, TheGridBlendsItsFramesBilinearlyAndClampsItsPosition) {
    const CKeyframedDataResource& poses = Animation("touch_poses_right.glb", "halden");
    // Rows run from y = -1 to 1 and columns from x = -1 to 1: frame 19 is at (-1, -1), 13 in the
    // centre and 21 at (1, 1).
    BlendMatrix3x3PoseMaker grid(&poses, {{{19, 17, 18}, {16, 13, 15}, {22, 20, 21}}});
    // The axes are clamped separately, so 2 becomes 1 and -3 becomes -1.
    grid.SetPosition(2, -3);
    EXPECT_EQ(grid.GetX(), 1);
    EXPECT_EQ(grid.GetY(), -1);

    const struct {
        float flX, flY;
        int nFrame;
    } corners[] = {{0, 0, 13}, {-1, -1, 19}, {1, 1, 21}, {1, -1, 18}, {-1, 1, 22}, {0, 1, 20}};
    for (const auto& corner : corners) {
        grid.SetPosition(corner.flX, corner.flY);
        // MakePose has to be called again for each position, because Evaluate empties the list.
        const CAnimPose drawn = Evaluate(grid.MakePose(m_list, CAnimCommandList::k_noInput));
        EXPECT_LT(MostTurned(drawn, Frame(poses, corner.nFrame), 0, HandBone_Count), 2e-3)
            << corner.flX << ", " << corner.flY;
    }

    // Half way between the centre and the right, each bone half way between the two frames.
    grid.SetPosition(0.5f, 0);
    const CAnimPose half = Evaluate(grid.MakePose(m_list, CAnimCommandList::k_noInput));
    const CAnimPose centre = Frame(poses, 13), right = Frame(poses, 15);
    const int nThumb = HandBone_ThumbMetacarpal;
    // Needs two frames that really differ, or half the angle between them would be too small to
    // tell a blend from either frame.
    ASSERT_GT(BoneAngle(centre, right, nThumb), 0.05);
    EXPECT_NEAR(BoneAngle(centre, half, nThumb), BoneAngle(centre, right, nThumb) / 2, 1e-3);
}

TEST_F(PoseMakers, BinaryStaticAndPassThroughMakersDrawWhatTheySay) {
    const CKeyframedDataResource& poses = Animation(k_pchHandPosesFile);
    BinaryBlendPoseMaker blend(&poses, HandPoseFrame_Open, &poses, HandPoseFrame_Fist);
    // A weight in range must be stored unaltered, and NaN must end up as 0, the open hand, instead
    // of reaching the blend.
    for (const auto& [flWeight, flStored] : std::initializer_list<std::pair<float, float>>{
             {-1, 0}, {k_flNaN, 0}, {3, 1}, {0.4f, 0.4f}}) {
        blend.SetWeight(flWeight);
        EXPECT_EQ(blend.GetWeight(), flStored) << flWeight;
    }
    blend.SetWeight(1);
    const CAnimPose fist = Frame(poses, HandPoseFrame_Fist);
    // The list holds no command 255, so the pose has to come from the maker's own frames alone.
    EXPECT_LT(MostTurned(Evaluate(blend.MakePose(m_list, 255)), fist, 0, HandBone_Count), 2e-3);

    StaticPoseMaker still(&poses, HandPoseFrame_Fist);
    EXPECT_LT(MostTurned(Evaluate(still.MakePose(m_list, 255)), fist, 0, HandBone_Count), 2e-3);

    PassThroughPoseMaker through;
    // The index is handed back without being looked up, so it need not exist in the list.
    EXPECT_EQ(through.MakePose(m_list, 42), 42);
}

} // namespace
