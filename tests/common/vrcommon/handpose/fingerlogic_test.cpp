/*
 * Feeds scripted buttons, stick, trigger, finger curls and grip force to the Onyxa hand logic and
 * checks the thumb state and how far bones turn in the poses it builds. A test makes one or more
 * logics, sets their inputs, runs the update in fixed cycles and then evaluates a pose through the
 * command list they share. Several tests compare two logics that differ in one input, so whatever
 * the two hands have in common cancels out.
 */
#include "handposefixture.h"
#include "vrcommon/handpose/handposelogic_onyxacontroller.h"
#include "vrcommon/handpose/handposetables.h"

using namespace support;

namespace {

using Logic = CHandPoseLogic_OnyxaController;

// The one must be 64 bits wide: the tests use bits 32 and 35, and shifting a plain int that far is
// undefined.
constexpr uint64_t Bit(int nBit) {
    return uint64_t{1} << nBit;
}

/// Each finger's bones past the metacarpal, to the tip.
constexpr struct {
    const char* pchName;
    // The end is exclusive, as MostTurned expects: the index covers bones 7 to 10, and the skipped
    // 11 is the next finger's metacarpal.
    int nFirst, nEnd;
} k_fingers[] = {{"index", 7, 11}, {"middle", 12, 16}, {"ring", 17, 21}, {"pinky", 22, 26}};

class FingerLogic : public HandPoses {
protected:
    // The vector holds pointers, so a returned reference stays valid when later calls make it
    // grow. Both hands are initialised with the right skeleton.
    Logic& MakeLogic(bool bRightHand = true) {
        m_logics.push_back(std::make_unique<Logic>(m_manager));
        m_logics.back()->Init(RightSkeleton(), bRightHand ? k_nHandRight : k_nHandLeft);
        return *m_logics.back();
    }
    // Evaluate clears the list after running it, so an index from one build must be evaluated
    // before the next pose is built.
    CAnimPose WithController(Logic& logic) {
        return Evaluate(logic.BuildPoseWithController(m_list));
    }
    CAnimPose WithoutController(Logic& logic) {
        return Evaluate(logic.BuildPoseWithoutController(m_list));
    }
    // Sets all four curls at once with the others at zero, so a second call replaces the first.
    // nFinger follows the order of k_fingers, 0 to 3.
    static void Curl(Logic& logic, int nFinger, float flCurl) {
        std::array<float, 4> curls{};
        curls[nFinger] = flCurl;
        logic.SetFingerCurls(curls[0], curls[1], curls[2], curls[3]);
    }

    // As a member of the derived class this is destroyed before the fixture's m_manager, which
    // each logic was constructed with.
    std::vector<std::unique_ptr<Logic>> m_logics;
};

TEST_F(FingerLogic, EachFingersCurlClosesThatFingerAlone) {
    for (int nFinger = 0; nFinger < 4; ++nFinger) {
        Logic& open = MakeLogic();
        Logic& curled = MakeLogic();
        Curl(curled, nFinger, 1);
        Run(open, 0.3f);
        Run(curled, 0.3f);
        for (const bool bWithController : {true, false}) {
            const CAnimPose a = bWithController ? WithController(open) : WithoutController(open);
            const CAnimPose b =
                bWithController ? WithController(curled) : WithoutController(curled);
            for (int nOther = 0; nOther < 4; ++nOther) {
                const double flTurn =
                    MostTurned(a, b, k_fingers[nOther].nFirst, k_fingers[nOther].nEnd);
                // Without the controller the other fingers' curl opens the index a little.
                const bool bIndexFollows = !bWithController && nOther == 0;
                if (nOther == nFinger) {
                    // Angles are in radians: the curled finger must turn by more than 0.4, about
                    // 23 degrees, while the others get only a rounding allowance.
                    EXPECT_GT(flTurn, 0.4) << k_fingers[nFinger].pchName << bWithController;
                } else if (!bIndexFollows) {
                    EXPECT_LT(flTurn, 1e-3) << k_fingers[nFinger].pchName << " moved "
                                            << k_fingers[nOther].pchName << bWithController;
                }
            }
        }
    }
}

TEST_F(FingerLogic, ButtonsAndSticksChooseTheThumbsState) {
    // Some rows pin down precedence. With bit 32 touched, a stick pushed to 0.7 still gives the
    // trackpad state, and a click on bit 2 wins over that same touch.
    const struct {
        uint64_t ulTouched, ulClicked;
        float flStickX;
        int nState;
    } cases[] = {
        {0, 0, 0, Logic::ThumbState_Lifted},
        {Bit(32), 0, 0.7f, Logic::ThumbState_Trackpad},
        {0, 0, 0.7f, Logic::ThumbState_Thumbstick},
        {Bit(35), 0, 0, Logic::ThumbState_Thumbstick},
        {Bit(1) | Bit(2), 0, 0, Logic::ThumbState_GripAndMenuTouched},
        {0, Bit(1) | Bit(2), 0, Logic::ThumbState_GripAndMenuClicked},
        {0, Bit(1), 0, Logic::ThumbState_MenuClicked},
        {Bit(32), Bit(2), 0, Logic::ThumbState_GripClicked},
        {0, Bit(0), 0, Logic::ThumbState_SystemClicked},
        {Bit(0), 0, 0, Logic::ThumbState_SystemTouched},
    };
    for (const auto& c : cases) {
        Logic& logic = MakeLogic();
        // Clicked bits are added to the touched mask, so the row that clicks bits 1 and 2 passes 6
        // for both masks. The new logic per row keeps earlier states out, and a single cycle must
        // be enough to change state.
        logic.SetButtonMasks(c.ulTouched | c.ulClicked, c.ulClicked);
        logic.SetThumbstick(c.flStickX, 0);
        logic.Update(k_flCycle);
        EXPECT_EQ(logic.GetThumbState(), c.nState) << c.ulTouched << "/" << c.ulClicked;
    }
}

TEST_F(FingerLogic, ALiftedThumbBlendsBackToTheOpenHandAndLandsWithoutSwinging) {
    // One thumb stays lifted; the other was on the stick, and is lifted again.
    Logic& untouched = MakeLogic();
    Logic& logic = MakeLogic();
    logic.SetButtonMasks(Bit(35), 0);
    logic.SetThumbstick(1, 1);
    Run(untouched, 0.3f);
    Run(logic, 0.3f);
    const auto thumb = [&](Logic& hand) { return WithoutController(hand); };
    // The stick must first move the thumb visibly, or the later check that both thumbs agree again
    // would prove nothing.
    EXPECT_GT(MostTurned(thumb(logic), thumb(untouched), HandBone_ThumbMetacarpal,
                         HandBone_IndexMetacarpal),
              0.05);
    logic.SetButtonMasks(0, 0);
    logic.SetThumbstick(0, 0);
    Run(untouched, 1);
    Run(logic, 1);
    EXPECT_EQ(logic.GetThumbState(), Logic::ThumbState_Lifted);
    EXPECT_NEAR(logic.GetThumbLifted(), 1, 1e-3);
    EXPECT_LT(MostTurned(thumb(logic), thumb(untouched), HandBone_ThumbMetacarpal,
                         HandBone_IndexMetacarpal),
              2e-3);
    const CAnimPose open = Frame(Animation(k_pchHandPosesFile), 0);

    // After a while off the controls the thumb is at once where the stick puts it.
    logic.SetButtonMasks(Bit(35), 0);
    logic.SetThumbstick(1, -0.5f);
    logic.Update(k_flCycle);
    EXPECT_FLOAT_EQ(logic.GetThumbPosition()[0], 1);
    EXPECT_FLOAT_EQ(logic.GetThumbPosition()[1], -0.5f);
    // Then it springs, rather than jumps, to the next place.
    logic.SetThumbstick(-1, 0.5f);
    // One cycle of 0.01 seconds leaves x between 0.2 and 1, so it has set off towards -1 but is
    // nowhere near it.
    logic.Update(k_flCycle);
    EXPECT_GT(logic.GetThumbPosition()[0], 0.2f);
    EXPECT_LT(logic.GetThumbPosition()[0], 1);
    Run(logic, 0.2f);
    EXPECT_LT(logic.GetThumbLifted(), 0.01f);
    EXPECT_GT(MostTurned(WithoutController(logic), open, HandBone_ThumbMetacarpal,
                         HandBone_IndexMetacarpal),
              0.05);
}

// The stored value is (raw - 0.25) / 0.75, clamped to 0 and 1: 0.625 gives 0.375 / 0.75 = 0.5, and
// a raw 2 gives 1.
TEST_F(FingerLogic, TheTriggerCountsFromAQuarterOfItsTravelAndBendsTheIndexOntoItsTarget) {
    Logic& logic = MakeLogic();
    for (const auto& [flRaw, flStored] : std::initializer_list<std::pair<float, float>>{
             {0.1f, 0}, {0.25f, 0}, {0.625f, 0.5f}, {1, 1}, {2, 1}}) {
        logic.SetTrigger(flRaw);
        EXPECT_NEAR(logic.GetTrigger(), flStored, 1e-6) << flRaw;
    }
    logic.SetTrigger(0.625f);
    Run(logic, 0.1f);
    EXPECT_LT(ModelDistance(WithController(logic), 9, k_nIndexTargetBone), 0.001);
}

TEST_F(FingerLogic, TheGripForceSqueezesOnlyBeyondAThirdAndFullyFromSevenTenths) {
    // Every force gets a new logic and the pose is returned by value, so no result depends on a
    // force tried earlier.
    const auto squeezed = [&](float flForce) {
        Logic& logic = MakeLogic();
        logic.SetGripForce(flForce);
        Run(logic, 0.1f);
        return WithController(logic);
    };
    const CAnimPose none = squeezed(0), full = squeezed(1);
    // Runs from bone 12 up to, but not including, 26: the middle, ring and pinky fingers, with the
    // ring and pinky metacarpals in between.
    const auto from = k_fingers[1].nFirst, to = k_fingers[3].nEnd;
    // Stops the test if a full squeeze hardly moves the hand, since the closeness checks below
    // would then pass for every force.
    ASSERT_GT(MostTurned(none, full, from, to), 0.1);
    EXPECT_LT(MostTurned(none, squeezed(0.3f), from, to), 2e-3);
    EXPECT_LT(MostTurned(full, squeezed(0.7f), from, to), 2e-3);
    // A force of 0.5 lies between the two limits and must differ from both ends, which shows a
    // gradual squeeze and not a switch.
    EXPECT_GT(MostTurned(none, squeezed(0.5f), from, to), 0.02);
    EXPECT_GT(MostTurned(full, squeezed(0.5f), from, to), 0.02);
}

} // namespace
