/*
 * Drives the Touch controller's hand logic with buttons, stick, trigger and grip, and checks the
 * two thumb states it keeps, its trigger values and the poses it builds with and without the
 * controller. Inputs are set first, the update then runs in fixed cycles so that fades and springs
 * can settle, and the pose is evaluated last. Fingertips are measured against target bones that
 * are part of the same pose, while thumbs are compared with animation frames or with a second
 * logic.
 */
#include "handposefixture.h"
#include "vrcommon/handpose/handposelogic_oculustouch.h"
#include "vrcommon/handpose/handposetables.h"

using namespace support;

namespace {

using Logic = CHandPoseLogic_OculusTouch;

// The index metacarpal is the exclusive end of the range, so it is not measured itself.
constexpr int k_nThumbFirst = HandBone_ThumbMetacarpal, k_nThumbEnd = HandBone_IndexMetacarpal;
constexpr int k_nIndexTip = 9, k_nMiddleTip = 14;
constexpr double k_flMillimetre = 0.001;

class TouchLogic : public HandPoses {
protected:
    // Both hands get the right skeleton. A left hand's pose is only mirrored when it is evaluated.
    Logic& MakeLogic(bool bRightHand = true) {
        m_logics.push_back(std::make_unique<Logic>(m_manager));
        m_logics.back()->Init(RightSkeleton(), bRightHand ? k_nHandRight : k_nHandLeft);
        return *m_logics.back();
    }
    const CKeyframedDataResource& ControllerPoses() {
        return Animation("touch_poses_right.glb", "halden");
    }
    // bRightHand must match the hand given to MakeLogic. With false, Evaluate adds a pass-through
    // command and uses the left skeleton's pool.
    CAnimPose WithController(Logic& logic, bool bRightHand = true) {
        return Evaluate(logic.BuildPoseWithController(m_list), bRightHand);
    }
    CAnimPose WithoutController(Logic& logic) {
        return Evaluate(logic.BuildPoseWithoutController(m_list));
    }

    // Destroyed before the fixture's m_manager, which the logics were constructed with.
    std::vector<std::unique_ptr<Logic>> m_logics;
};

TEST_F(TouchLogic, ButtonsChooseTheThumbsStatesInOrder) {
    const struct {
        uint32_t unClicked, unTouched;
        float flStickX;
        // The two states are chosen separately and may disagree. A menu click with the thumb rest
        // touched gives the menu state with the controller, but the thumb rest state without it.
        int nWithController, nWithoutController;
    } cases[] = {
        {0, 0, 0, Logic::WithController_ThumbLifted, Logic::WithoutController_Relaxed},
        {0, Logic::Touched_ThumbRest, 0, Logic::WithController_ThumbRest,
         Logic::WithoutController_ThumbRest},
        {Logic::Clicked_LowerButton | Logic::Clicked_UpperButton, 0, 0,
         Logic::WithController_BothClicked, Logic::WithoutController_UpperButton},
        {Logic::Clicked_LowerButton, Logic::Touched_UpperButton | Logic::Touched_LowerButton, 0,
         Logic::WithController_LowerClickedUpperTouched, Logic::WithoutController_UpperButton},
        {Logic::Clicked_LowerButton, Logic::Touched_LowerButton, 0,
         Logic::WithController_LowerClicked, Logic::WithoutController_LowerButton},
        {0, Logic::Touched_UpperButton, 0, Logic::WithController_UpperTouched,
         Logic::WithoutController_UpperButton},
        {Logic::Clicked_Menu, Logic::Touched_ThumbRest, 0, Logic::WithController_Menu,
         Logic::WithoutController_ThumbRest},
        {0, 0, 0.3f, Logic::WithController_Stick, Logic::WithoutController_Stick},
        {0, Logic::Touched_Thumbstick, 0, Logic::WithController_Stick,
         Logic::WithoutController_Stick},
    };
    for (const auto& c : cases) {
        // A new logic per row, updated once, so the state can depend only on the inputs of that
        // row.
        Logic& logic = MakeLogic();
        logic.SetButtons(c.unClicked, c.unTouched);
        logic.SetJoystick(c.flStickX, 0);
        logic.Update(k_flCycle);
        EXPECT_EQ(logic.GetWithControllerState(), c.nWithController)
            << c.unClicked << "/" << c.unTouched;
        EXPECT_EQ(logic.GetWithoutControllerState(), c.nWithoutController)
            << c.unClicked << "/" << c.unTouched;
    }

    // Letting go of the lower button with the upper one still touched.
    Logic& logic = MakeLogic();
    logic.SetButtons(Logic::Clicked_LowerButton, Logic::Touched_UpperButton);
    logic.Update(k_flCycle);
    // The state must follow the buttons as they are now and not stay with the click that has
    // ended.
    logic.SetButtons(0, Logic::Touched_UpperButton);
    logic.Update(k_flCycle);
    EXPECT_EQ(logic.GetWithControllerState(), Logic::WithController_UpperTouched);
}

TEST_F(TouchLogic, TouchingOnlyTheThumbRestBringsTheThumbThereWithinAFifthOfASecond) {
    Logic& logic = MakeLogic();
    logic.SetButtons(0, Logic::Touched_ThumbRest);
    // The two runs bracket the fade: after 0.1 seconds the thumb is still more than 0.01 radians
    // from the rest frame, and after 0.2 in total it is within 0.001.
    Run(logic, 0.1f);
    const CAnimPose rest = Frame(ControllerPoses(), 12);
    EXPECT_GT(MostTurned(WithController(logic), rest, k_nThumbFirst, k_nThumbEnd), 0.01);
    Run(logic, 0.1f);
    EXPECT_LT(MostTurned(WithController(logic), rest, k_nThumbFirst, k_nThumbEnd), 1e-3);
}

TEST_F(TouchLogic, TheTriggerBendsTheIndexOntoItsTargetAndTheGripTheMiddleFinger) {
    Logic& logic = MakeLogic();
    // Taken before any input or update, as the reference for an index that is off the trigger.
    const CAnimPose lifted = WithController(logic);
    const CAnimPose pulledFrame = Frame(ControllerPoses(), 24);

    const struct {
        float flTrigger;
        uint32_t unTouched;
    } onTrigger[] = {
        {1, Logic::Touched_Trigger}, {0.3f, Logic::Touched_Trigger}, {0, Logic::Touched_Trigger}};
    // The same logic goes through a full pull, a light one and a mere touch, so the fingertip must
    // stay on its target as the trigger is let out. Half a second each lets the finger settle.
    for (const auto& input : onTrigger) {
        logic.SetTrigger(input.flTrigger);
        logic.SetButtons(0, input.unTouched);
        Run(logic, 0.5f);
        const CAnimPose pose = WithController(logic);
        EXPECT_LT(ModelDistance(pose, k_nIndexTip, k_nIndexTargetBone), k_flMillimetre)
            << input.flTrigger;
        // Being near the target is not enough: the finger must also have bent, or a target close
        // to the lifted fingertip would pass.
        EXPECT_GT(MostTurned(pose, lifted, 7, 10), 0.1) << input.flTrigger;
    }
    logic.SetTrigger(1);
    Run(logic, 0.1f);
    // The last joint also lies as the target does.
    CAnimPose pulled = WithController(logic);
    // Compared in model space, because local rotations are relative to each bone's own parent.
    EXPECT_LT(Quaternion_AngleBetween(pulled.GetModelSpaceTransform(k_nIndexTip).rotation,
                                      pulled.GetModelSpaceTransform(k_nIndexTargetBone).rotation),
              2e-3);
    // Only bone 8 is measured, as the end is exclusive. Reaching the target may bend it no more
    // than 0.1 radians away from the animated pull.
    EXPECT_LT(MostTurned(pulled, pulledFrame, 8, 9), 0.1);

    // Off the trigger the index lifts: away from the target.
    logic.SetTrigger(0);
    logic.SetButtons(0, 0);
    Run(logic, 0.5f);
    // Ten times the distance allowed on the trigger, so the two results cannot be confused.
    EXPECT_GT(ModelDistance(WithController(logic), k_nIndexTip, k_nIndexTargetBone),
              10 * k_flMillimetre);

    // Squeezing the grip closes the middle finger onto its own target.
    const CAnimPose open = WithController(logic);
    logic.SetGrip(0.6f);
    Run(logic, 0.1f);
    const CAnimPose gripped = WithController(logic);
    // The middle finger has a target bone of its own, and the turn of bones 12 to 14 shows that it
    // moved to get there.
    EXPECT_LT(ModelDistance(gripped, k_nMiddleTip, k_nMiddleTargetBone), k_flMillimetre);
    EXPECT_GT(MostTurned(gripped, open, 12, 15), 0.05);
}

TEST_F(TouchLogic, ABarelyPulledTriggerCountsAsTouchedButDoesNotCurlTheOpenHand) {
    const struct {
        float flTrigger;
        uint32_t unTouched;
        // The factor and the curl part ways at a pull of 0.005. Both rows count as touched with a
        // factor of 1, but the curl stays 0 unless the touch sensor also reports a finger, which
        // gives 0.65. A full pull needs no touch to give 1.
        float flTouchedFactor, flCurl;
    } cases[] = {
        {0.005f, 0, 1, 0},
        {0.005f, Logic::Touched_Trigger, 1, 0.65f},
        {0, 0, 0, 0},
        {1, 0, 1, 1},
    };
    for (const auto& c : cases) {
        Logic& logic = MakeLogic();
        logic.SetTrigger(c.flTrigger);
        logic.SetButtons(0, c.unTouched);
        // A full second, so that both values have settled to within the 1e-3 allowed below.
        Run(logic, 1);
        EXPECT_NEAR(logic.GetTriggerTouchedFactor(), c.flTouchedFactor, 1e-3) << c.flTrigger;
        EXPECT_NEAR(logic.GetTriggerCurl(), c.flCurl, 1e-3) << c.flTrigger;
    }

    // The curl closes the hand without a controller too.
    Logic& open = MakeLogic();
    Logic& pulled = MakeLogic();
    pulled.SetTrigger(1);
    Run(open, 1);
    Run(pulled, 1);
    // Covers bones 7 to 9 and needs more than 0.3 radians, well above what a small thumb or blend
    // difference would cause.
    EXPECT_GT(MostTurned(WithoutController(open), WithoutController(pulled), 7, 10), 0.3);
}

TEST_F(TouchLogic, TheLeftHandIsTheRightOnesMirrorImage) {
    Logic& right = MakeLogic(true);
    Logic& left = MakeLogic(false);
    // Each pushes its stick outward, away from the body.
    right.SetJoystick(1, 0.5f);
    // Only x changes sign between the hands. Up and down on the stick mean the same for both.
    left.SetJoystick(-1, 0.5f);
    for (Logic* pLogic : {&right, &left}) {
        pLogic->SetTrigger(0.5f);
        pLogic->SetGrip(0.8f);
        pLogic->SetButtons(Logic::Clicked_Thumbstick, Logic::Touched_Thumbstick);
        // Both logics run the same number of cycles, so their fades and springs are equally far
        // along when compared.
        Run(*pLogic, 0.3f);
    }
    CAnimPose mirrored = WithController(right);
    // Mirrors the right hand's pose in place, as a second route to the left hand that does not go
    // through the left logic.
    MirrorHandPose(mirrored);
    const CAnimPose leftPose = WithController(left, false);
    EXPECT_LT(MostTurned(leftPose, mirrored, 0, HandBone_Count), 2e-3);
    // MostTurned looks at rotations only, so bone positions are checked separately.
    for (int nBone = 0; nBone < HandBone_Count; ++nBone) {
        EXPECT_LT(Vector_Distance(leftPose.GetTransform(nBone).position,
                                  mirrored.GetTransform(nBone).position),
                  1e-5)
            << nBone;
    }

    // Pushing the stick left turns the left thumb as pushing right turns the right one.
    Logic& centred = MakeLogic(true);
    centred.SetButtons(0, Logic::Touched_Thumbstick);
    Run(centred, 0.3f);
    EXPECT_GT(
        MostTurned(WithController(centred), WithController(right), k_nThumbFirst, k_nThumbEnd),
        0.05);
}

TEST_F(TouchLogic, WithoutTheControllerFamilysFilesTheSharedPosesStillMoveTheThumb) {
    // Has the system path but no named driver folders, so the controller's own poses cannot be
    // found while the shared ones can.
    CVRResourcesLatest bare;
    bare.SetSystemResourcePath(RuntimePath("resources"));
    CAnimResourceManager manager(bare);
    // Made by hand because MakeLogic would tie them to the fixture's manager, which knows the
    // driver folders. They are declared after the manager they use and so are destroyed before it.
    Logic idle(manager), resting(manager);
    for (Logic* pLogic : {&idle, &resting}) {
        pLogic->Init(RightSkeleton(), k_nHandRight);
        // Both logics get the same trigger, so the touched thumb rest is the only input that can
        // make their thumbs differ.
        pLogic->SetTrigger(1);
    }
    resting.SetButtons(0, Logic::Touched_ThumbRest);
    Run(idle, 0.3f);
    Run(resting, 0.3f);
    // The controller's poses are all the bind pose now.
    EXPECT_LT(MostTurned(Evaluate(idle.BuildPoseWithController(m_list)), CAnimPose(RightSkeleton()),
                         HandBone_ThumbMetacarpal, HandBone_IndexMetacarpal),
              2e-3);
    EXPECT_GT(MostTurned(Evaluate(idle.BuildPoseWithoutController(m_list)),
                         Evaluate(resting.BuildPoseWithoutController(m_list)),
                         HandBone_ThumbMetacarpal, HandBone_IndexMetacarpal),
              0.05);
}

} // namespace
