/*
 * Checks that the calls an application makes in each frame through the tandril interfaces cost
 * nothing once warm. One fixture reads poses, properties and actions with handles found
 * beforehand; the other submits two Vulkan images in a frame loop. Single calls go through
 * FindAllocatingReads, which counts blocks on two threads at once, and CFrameCosts counts messages
 * and GPU objects around them. Both fixtures first make sure that the calls give real data, since
 * a call that fails early would look free of cost.
 */
#include "support/vulkan/applicationcommands.h"
#include "system/appframes/steadystate.h"
#include "system/input/inputapplication.h"

#include <list>

using namespace vr;
using namespace testing;

namespace {

constexpr int k_nWarmUpFrames = 10;
constexpr int k_nCountedFrames = 30;
// Index 0 is the headset in OpenVR's numbering, so the controllers come after it.
constexpr TrackedDeviceIndex_t k_unLeftHand = 1;

/// What the reads write, for each thread that reads.
struct TandrilReadings_t {
    std::array<TrackedDevicePose_t, k_unMaxTrackedDeviceCount> poses{};
    VRControllerState_t controller{};
    char text[256] = "";
    float frameRates[8]{};
    DigitalActionData_t digital{};
    AnalogActionData_t analog{};
    PoseActionData_t pose{};
    SkeletalActionData_t skeletal{};
    std::array<VRBoneTransform_t, 31> bones{};
    SkeletalSummary_t summary{};
    EyeTrackingData_t gaze{};
    TrackedDevicePose_t render{}, game{};
    // The size is the one field that has a value on the way in; the others start at zero, which
    // lets a test see that the record was filled.
    FrameTiming_t timing{.unSize = sizeof(FrameTiming_t)};
    uint32_t unRenderVsync = 0, unGameVsync = 0;
};
// One copy for each thread keeps the two threads of FindAllocatingReads from writing to the same
// buffers. The test's own checks read the copy of the main thread.
thread_local TandrilReadings_t t_readings;

/// An application that reads what a frame needs, with its handles found beforehand.
class TandrilReads : public InputApplication {
protected:
    // The application takes on its scene role and its manifest here, before a test looks up the
    // handles of its actions.
    void SetUp() override {
        InputApplication::SetUp();
        Become(VRApplication_Scene);
        UseManifest();
    }

    static IVRSystem& S() { return System(); }
};

TEST_F(TandrilReads, PosesPropertiesAndActionsAllocateNothing) {
    // The handles are looked up once, outside the reads, so that the cost of finding a name is not
    // counted as a cost of the frame.
    const VRActionHandle_t ulFire = Handle("in/fire"), ulPull = Handle("in/pull"),
                           ulHand = Handle("in/hand"), ulTip = Handle("in/tip"),
                           ulLeft = Handle("in/left"), ulRight = Handle("in/right"),
                           ulGaze = Handle("in/gaze");
    const ActiveActionSet_t set{.ulActionSet = Handle("/actions/main")};
    IVRInput& input = Input();

    // Reads one action of each of three kinds. The error codes are dropped here, and the
    // assertions below the table check two of the calls on their own.
    const auto readActions = [&] {
        input.GetDigitalActionData(ulFire, &t_readings.digital, sizeof(t_readings.digital), 0);
        input.GetAnalogActionData(ulPull, &t_readings.analog, sizeof(t_readings.analog), 0);
        input.GetPoseActionDataRelativeToNow(ulHand, TrackingUniverseStanding, 0.02f,
                                             &t_readings.pose, sizeof(t_readings.pose), 0);
    };
    // The lambdas hold references to the handles, the set and the input interface, so these must
    // live until FindAllocatingReads returns. One entry asks for property 99999, so that the path
    // of a failed lookup is held to the same rule as the others.
    const Read_t reads[] = {
        {"GetDeviceToAbsoluteTrackingPose",
         [&] {
             // Each origin is asked for in turn, so that a cost which only one of the three spaces
             // has would still show.
             for (const auto eOrigin :
                  {TrackingUniverseSeated, TrackingUniverseStanding, TrackingUniverseRaw})
                 S().GetDeviceToAbsoluteTrackingPose(eOrigin, 0.02f, t_readings.poses.data(),
                                                     t_readings.poses.size());
         }},
        {"GetControllerStateWithPose",
         [&] {
             // The left hand is read together with its pose and the right hand without one, which
             // covers both calls in a single entry.
             S().GetControllerStateWithPose(TrackingUniverseStanding, k_unLeftHand,
                                            &t_readings.controller, sizeof(t_readings.controller),
                                            t_readings.poses.data());
             S().GetControllerState(k_unRightHand, &t_readings.controller,
                                    sizeof(t_readings.controller));
         }},
        {"GetEyeToHeadTransform and GetProjectionMatrix",
         [&] {
             for (const EVREye eEye : {Eye_Left, Eye_Right}) {
                 S().GetEyeToHeadTransform(eEye);
                 S().GetProjectionMatrix(eEye, 0.1f, 100);
             }
         }},
        {"the device's class and role",
         [&] {
             S().IsTrackedDeviceConnected(k_unLeftHand);
             S().GetTrackedDeviceClass(k_unLeftHand);
             S().GetTrackedDeviceIndexForControllerRole(TrackedControllerRole_RightHand);
         }},
        {"GetFloatTrackedDeviceProperty",
         [&] { S().GetFloatTrackedDeviceProperty(k_unHeadset, Prop_DisplayFrequency_Float); }},
        {"GetBoolTrackedDeviceProperty",
         [&] {
             S().GetBoolTrackedDeviceProperty(k_unLeftHand, Prop_DeviceProvidesBatteryStatus_Bool);
         }},
        {"GetInt32TrackedDeviceProperty",
         [&] { S().GetInt32TrackedDeviceProperty(k_unLeftHand, Prop_DeviceClass_Int32); }},
        {"GetUint64TrackedDeviceProperty",
         [&] { S().GetUint64TrackedDeviceProperty(k_unHeadset, Prop_HardwareRevision_Uint64); }},
        {"GetMatrix34TrackedDeviceProperty",
         [&] {
             S().GetMatrix34TrackedDeviceProperty(k_unHeadset, Prop_CameraToHeadTransform_Matrix34);
         }},
        {"GetStringTrackedDeviceProperty",
         [&] {
             S().GetStringTrackedDeviceProperty(k_unHeadset, Prop_ModelNumber_String,
                                                t_readings.text, sizeof(t_readings.text));
         }},
        {"GetArrayTrackedDeviceProperty",
         [&] {
             S().GetArrayTrackedDeviceProperty(
                 k_unHeadset, Prop_DisplayAvailableFrameRates_Float_Array, k_unFloatPropertyTag,
                 t_readings.frameRates, sizeof(t_readings.frameRates));
         }},
        {"an unknown property",
         [&] { S().GetFloatTrackedDeviceProperty(k_unHeadset, ETrackedDeviceProperty(99999)); }},
        {"UpdateActionState", [&] { input.UpdateActionState(&set, sizeof(set), 1); }},
        {"UpdateActionState and a read of each kind",
         [&] {
             // Reading straight after an update meets state that has just been replaced, whereas
             // the single reads further down repeat on state that no update touches in between.
             input.UpdateActionState(&set, sizeof(set), 1);
             readActions();
         }},
        {"GetDigitalActionData",
         [&] {
             input.GetDigitalActionData(ulFire, &t_readings.digital, sizeof(t_readings.digital), 0);
         }},
        {"GetAnalogActionData",
         [&] {
             input.GetAnalogActionData(ulPull, &t_readings.analog, sizeof(t_readings.analog), 0);
         }},
        {"GetPoseActionDataRelativeToNow",
         [&] {
             input.GetPoseActionDataRelativeToNow(ulHand, TrackingUniverseStanding, 0.02f,
                                                  &t_readings.pose, sizeof(t_readings.pose), 0);
         }},
        {"GetPoseActionDataNow",
         [&] {
             input.GetPoseActionDataNow(ulTip, TrackingUniverseStanding, &t_readings.pose,
                                        sizeof(t_readings.pose), 0);
         }},
        {"GetSkeletalActionData",
         [&] {
             input.GetSkeletalActionData(ulLeft, &t_readings.skeletal, sizeof(t_readings.skeletal));
         }},
        {"GetSkeletalBoneData",
         [&] {
             // The count passed is the size of the array, 31 bones, and the assertion below makes
             // the same call to show that it succeeds.
             input.GetSkeletalBoneData(ulLeft, SkeletalTransformSpace_Model,
                                       SkeletalMotionRange_WithController, t_readings.bones.data(),
                                       t_readings.bones.size());
         }},
        {"GetSkeletalSummaryData",
         [&] {
             input.GetSkeletalSummaryData(ulRight, SkeletalSummarySource_Device,
                                          &t_readings.summary);
         }},
        {"GetEyeTrackingDataRelativeToNow",
         [&] {
             input.GetEyeTrackingDataRelativeToNow(ulGaze, TrackingUniverseStanding, 0.02f,
                                                   &t_readings.gaze, sizeof(t_readings.gaze));
         }},
    };
    // The reads must read something, or a failure that returns early would pass.
    ASSERT_TRUE(GetPose(TrackingUniverseStanding, k_unLeftHand).bPoseIsValid);
    // Success alone is not enough, as an action without a device behind it can succeed and still
    // be inactive; the next assertion therefore looks at bActive.
    ASSERT_EQ(input.GetPoseActionDataNow(ulHand, TrackingUniverseStanding, &t_readings.pose,
                                         sizeof(t_readings.pose), 0),
              VRInputError_None);
    ASSERT_TRUE(t_readings.pose.bActive);
    ASSERT_EQ(input.GetSkeletalBoneData(ulLeft, SkeletalTransformSpace_Model,
                                        SkeletalMotionRange_WithController, t_readings.bones.data(),
                                        t_readings.bones.size()),
              VRInputError_None);
    ASSERT_GT(S().GetFloatTrackedDeviceProperty(k_unHeadset, Prop_DisplayFrequency_Float), 0);

    // Constructed after the assertions, so that anything their first calls sent lies before the
    // baseline.
    CFrameCosts costs;
    EXPECT_THAT(FindAllocatingReads(reads), IsEmpty());
    EXPECT_EQ(costs.Take(), CFrameCosts::Costs_t{});
}

/// A Vulkan scene application that submits two eye images of the recommended size each frame.
class TandrilFrames : public support::RunningSystem {
protected:
    // A fatal failure in here makes GoogleTest skip the test's body, so RunFrame can rely on the
    // mixer and on both images.
    void SetUp() override {
        RunningSystem::SetUp();
        if (const EVRInitError eError = VR_Init(VRApplication_Scene))
            FAIL() << VR_GetVRInitErrorAsSymbol(eError);
        ASSERT_NE(SceneMixer(), nullptr);
        uint32_t unWidth, unHeight;
        VRSystem()->GetRecommendedRenderTargetSize(&unWidth, &unHeight);
        for (int nEye = 0; nEye < 2; ++nEye) {
            // The texture is created as shared because another process, the compositor, has to
            // open it. A std::list builds each image in place and never moves it when the next one
            // is added.
            m_eyes.emplace_back(
                m_vk, *m_pDevice->CreateTexture({.unWidth = unWidth,
                                                 .unHeight = unHeight,
                                                 .eFormat = gpu::EFormat::R8G8B8A8_UNorm_sRGB,
                                                 .unMiscFlags = gpu::Misc_Shared}));
        }
    }
    void TearDown() override { VR_ShutdownInternal(); }

    /// True when the compositor took both eyes.
    bool RunFrame() {
        ISceneMixer& mixer = *SceneMixer();
        bool bTaken =
            mixer.WaitGetPoses(m_poses.data(), m_poses.size(), nullptr, 0) == SceneMixerError_None;
        for (int nEye = 0; support::CApplicationImage & eye : m_eyes) {
            const Texture_t texture{&eye.data, TextureType_Vulkan, ColorSpace_Auto};
            // The compound assignment evaluates the call whatever bTaken holds, so the right eye
            // is submitted even after the left one was refused. The index goes 0 for the left eye,
            // then 1 for the right.
            bTaken &= mixer.Submit(EVREye(nEye++), &texture) == SceneMixerError_None;
        }
        mixer.PostPresentHandoff();
        return bTaken;
    }

    // Members are destroyed in reverse order, so the images go before the Vulkan application and
    // the device that they were made from.
    const gpu::CRef<gpu::IDevice> m_pDevice = gpu::CreateDevice();
    const support::CVulkanApplication m_vk{false};
    std::list<support::CApplicationImage> m_eyes;
    std::array<TrackedDevicePose_t, k_unMaxTrackedDeviceCount> m_poses{};
};

TEST_F(TandrilFrames, ASteadyFrameSendsNothingAndMakesNoGpuObject) {
    CFrameCosts costs;
    // The compositor may not take the first frames, so this repeats until one frame has gone
    // through as a whole; from then on each frame must succeed.
    ASSERT_TRUE(support::WaitFor([&] { return RunFrame(); }));
    for (int nFrame = 0; nFrame < k_nWarmUpFrames; ++nFrame)
        ASSERT_TRUE(RunFrame());
    // The first frames open the eyes' textures, which shows that both are counted.
    const CFrameCosts::Costs_t start = costs.Take();
    EXPECT_GT(start.unSentMessages, 0u) << start;
    EXPECT_GT(start.made.ulObjects, 0u) << start;

    // The callback checks each frame, because frames that the compositor refused could be cheap
    // and would make the result meaningless.
    const CFrameCosts::Costs_t spent =
        costs.TakeSteadyRound([&] { EXPECT_TRUE(RunFrame()); }, k_nCountedFrames);
    EXPECT_EQ(spent, CFrameCosts::Costs_t{}) << spent;
    // Entry 0 is the headset, and a valid pose there shows that the counted frames did receive
    // tracking data.
    EXPECT_TRUE(m_poses[0].bPoseIsValid);
}

// No frame is submitted while the reads are counted, so the cost measured belongs to the reads
// alone. The frames before them give the mixer poses and timing to report.
TEST_F(TandrilFrames, WhatAnApplicationReadsOfItsFramesAllocatesNothing) {
    ASSERT_TRUE(support::WaitFor([&] { return RunFrame(); }));
    for (int nFrame = 0; nFrame < k_nWarmUpFrames; ++nFrame)
        ASSERT_TRUE(RunFrame());

    ISceneMixer& mixer = *SceneMixer();
    const Read_t reads[] = {
        {"CopyLatestPoses",
         [&] {
             mixer.CopyLatestPoses(t_readings.poses.data(), t_readings.poses.size(), nullptr, 0);
         }},
        {"CopyLatestDevicePose",
         [&] { mixer.CopyLatestDevicePose(k_unLeftHand, &t_readings.render, &t_readings.game); }},
        {"PredictPosesForVsync",
         [&] {
             // The ids are fetched first, since the prediction is for the vsync after the one just
             // returned: an id of 500 asks for 501. Both threads use ids of their own.
             mixer.TakePoseVsyncIds(&t_readings.unRenderVsync, &t_readings.unGameVsync);
             mixer.PredictPosesForVsync(t_readings.unRenderVsync + 1, t_readings.poses.data(),
                                        t_readings.poses.size());
         }},
        {"CopyFrameTimingRecord", [&] { mixer.CopyFrameTimingRecord(&t_readings.timing); }},
    };
    // The first prediction in the seated space asks the server, once, for the seated zero.
    ASSERT_TRUE(support::WaitFor([&] {
        CFrameCosts warm;
        for (const Read_t& read : reads)
            read.read();
        return warm.Take().unSentMessages == 0;
    }));
    CFrameCosts costs;
    EXPECT_THAT(FindAllocatingReads(reads), IsEmpty());
    EXPECT_EQ(costs.Take(), CFrameCosts::Costs_t{});
    // The last read to write these poses is PredictPosesForVsync, so this checks the prediction
    // and not the copied poses.
    EXPECT_TRUE(t_readings.poses[0].bPoseIsValid);
    // The index started at zero, so a larger value shows that the timing record was written.
    EXPECT_GT(t_readings.timing.unFrameIndex, 0u);
}

} // namespace
