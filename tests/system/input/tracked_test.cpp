#include "system/input/inputapplication.h"

using namespace vr;
using support::WaitFor;
using testing::Each;

namespace {

class TrackedActions : public InputApplication {
protected:
    static constexpr uint32_t k_unBones = 31, k_unWrist = 1, k_unMiddleTip = 15;
    using Bones = std::array<VRBoneTransform_t, k_unBones>;

    void SetUp() override {
        InputApplication::SetUp();
        UseManifest();
    }

    static TrackedDevicePose_t Pose(const char* pchAction, PathHandle_t ulDevice = 0) {
        PoseActionData_t data;
        EXPECT_EQ(Input().GetPoseActionDataNow(Handle(pchAction), TrackingUniverseStanding, &data,
                                               sizeof(data), ulDevice),
                  VRInputError_None);
        return data.pose;
    }

    static Bones GetBones(const char* pchAction) {
        Bones bones{};
        EXPECT_EQ(Input().GetSkeletalBoneData(Handle(pchAction), SkeletalTransformSpace_Model,
                                              SkeletalMotionRange_WithoutController, bones.data(),
                                              k_unBones),
                  VRInputError_None);
        return bones;
    }

    static SkeletalSummary_t Summary(const char* pchAction) {
        SkeletalSummary_t summary;
        EXPECT_EQ(Input().GetSkeletalSummaryData(Handle(pchAction), SkeletalSummarySource_Device,
                                                 &summary),
                  VRInputError_None);
        return summary;
    }
};

TEST_F(TrackedActions, APoseIsItsDeviceItsComponentAndItsOffset) {
    Place(k_unRightHand, {{1, 1, 0}}, 90);
    EXPECT_THAT(Pose("in/hand", Handle("/user/hand/right")), IsAt(0, 1, 0));
    EXPECT_THAT(Pose("in/hand"), IsAt(-0.2, 1.4, -0.5));

    HmdMatrix34_t tip, modification;
    TrackedDeviceIndex_t unDevice;
    ASSERT_EQ(
        InputInternal().GetLocalPoseForPath(Handle("/user/hand/right/pose/tip"), &tip, &unDevice),
        VRInputError_None);
    ASSERT_TRUE(InputInternal().GetPoseModification(Handle("in/tip"), &modification, 0));
    EXPECT_TRUE(Matrix34_IsNear(modification, tip, 0));
    EXPECT_FALSE(Matrix34_IsNear(tip, k_identityMatrix34, 1e-3f));
    EXPECT_TRUE(Matrix34_IsNear(
        Pose("in/tip").xfDeviceToAbsoluteTracking,
        GetPose(TrackingUniverseStanding, unDevice).xfDeviceToAbsoluteTracking * tip, 1e-4f));

    ASSERT_EQ(DebugRequest(k_unLeftHand, "tracking off"), "ok");
    EXPECT_TRUE(WaitFor([] { return testing::Value(Pose("in/hand"), IsAt(0, 1, 0)); }));

    Input().UpdateActionState(nullptr, sizeof(ActiveActionSet_t), 0);
    EXPECT_FALSE(Pose("in/hand").bPoseIsValid);
}

TEST_F(TrackedActions, AGazeIsCarriedIntoTheRoom) {
    Place(k_unHeadset, {{0, 2, 0}}, 90);
    ASSERT_EQ(DebugRequest(k_unHeadset, "gaze 0 0 -3"), "ok");
    EXPECT_TRUE(WaitFor([] {
        EyeTrackingData_t gaze;
        Update();
        Input().GetEyeTrackingDataRelativeToNow(Handle("in/gaze"), TrackingUniverseStanding, 0,
                                                &gaze, sizeof(gaze));
        return gaze.bValid && Vector_Distance(gaze.vGazeTarget, {{-3, 2, 0}}) < 1e-3f;
    }));
}

TEST_F(TrackedActions, AFistClosesBothHandsMirrored) {
    const auto Reach = [](const Bones& bones) {
        return Vector_Distance(bones[k_unMiddleTip].position, bones[k_unWrist].position);
    };
    const float flOpenReach = Reach(GetBones("in/right"));
    EXPECT_THAT(Summary("in/left").rflCurl, Each(testing::Lt(0.05f)));
    EXPECT_THAT(Summary("in/left").rflSplay, Each(testing::Gt(0)));

    for (const TrackedDeviceIndex_t unHand : {k_unLeftHand, k_unRightHand})
        Operate(unHand, "trigger/value 1 /input/grip/value 1");
    ASSERT_TRUE(WaitFor([] {
        return Summary("in/left").rflCurl[4] > 0.95f && Summary("in/right").rflCurl[4] > 0.95f;
    }));
    EXPECT_THAT(Summary("in/right").rflCurl, Each(testing::Gt(0.95f)));

    const Bones left = GetBones("in/left"), right = GetBones("in/right");
    EXPECT_LT(Reach(right), flOpenReach * 0.6f);
    for (uint32_t unBone = 0; unBone < k_unBones; ++unBone) {
        HmdVector4_t mirrored = left[unBone].position;
        mirrored.v[0] = -mirrored.v[0];
        EXPECT_LT(Vector_Distance(mirrored, right[unBone].position), 1e-4f) << unBone;
    }

    Bones fist, byHand;
    ASSERT_EQ(
        Input().GetSkeletalReferenceTransforms(Handle("in/left"), SkeletalTransformSpace_Parent,
                                               SkeletalReferencePose_Fist, fist.data(), k_unBones),
        VRInputError_None);
    ASSERT_EQ(InputInternal().GetSkeletonBoneDataForHand(TrackedControllerRole_LeftHand,
                                                         byHand.data(), k_unBones,
                                                         SkeletalMotionRange_WithoutController),
              VRInputError_None);
    EXPECT_NEAR(std::abs(byHand[k_unMiddleTip - 2].orientation.w),
                std::abs(fist[k_unMiddleTip - 2].orientation.w), 1e-4);
    EXPECT_THAT(Pose("in/left"), IsAt(-0.2, 1.4, -0.5));
}

TEST_F(TrackedActions, ACompressedHandComesBackAndAGarbledOneDoesNot) {
    uint32_t unSize = 0;
    const auto Compress = [&](std::vector<uint8_t>& bytes) {
        return Input().GetSkeletalBoneDataCompressed(Handle("in/left"),
                                                     SkeletalMotionRange_WithoutController,
                                                     bytes.data(), bytes.size(), &unSize);
    };
    Bones bones;
    const auto Decompress = [&](std::span<const uint8_t> bytes, uint32_t unCount = k_unBones) {
        return Input().DecompressSkeletalBoneData(
            bytes.data(), bytes.size(), SkeletalTransformSpace_Model, bones.data(), unCount);
    };

    std::vector<uint8_t> bytes(10);
    ASSERT_EQ(Compress(bytes), VRInputError_BufferTooSmall);
    bytes.resize(unSize);
    ASSERT_EQ(Compress(bytes), VRInputError_None);
    ASSERT_EQ(Decompress(bytes), VRInputError_None);
    EXPECT_LT(
        Vector_Distance(bones[k_unMiddleTip].position, GetBones("in/left")[k_unMiddleTip].position),
        5e-4f);

    EXPECT_EQ(Decompress(bytes, k_unBones - 1), VRInputError_BufferTooSmall);
    EXPECT_EQ(Decompress(std::span(bytes).first(unSize - 1)), VRInputError_InvalidCompressedData);
    bytes[1] = 2; // The kind of compression.
    EXPECT_EQ(Decompress(bytes), VRInputError_InvalidCompressedData);
}

TEST_F(TrackedActions, TheModelThatADeviceNamesLoadsInTheApplication) {
    char rchModel[64];
    System().GetStringTrackedDeviceProperty(k_unRightHand, Prop_RenderModelName_String, rchModel,
                                            sizeof(rchModel), nullptr);
    IVRRenderModels& models = *VRRenderModels();
    RenderModelMesh_t* pModel = nullptr;
    ASSERT_EQ(models.LoadRenderModel_Async(rchModel, &pModel), VRRenderModelError_Loading);
    EVRRenderModelError eError{};
    ASSERT_TRUE(WaitFor([&] {
        return (eError = models.LoadRenderModel_Async(rchModel, &pModel)) !=
               VRRenderModelError_Loading;
    }));
    ASSERT_EQ(eError, VRRenderModelError_None) << rchModel;
    EXPECT_GT(pModel->unTriangleCount, 0u);

    RenderModelTexture_t* pTexture = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        return (eError = models.LoadTextureMap_Async(pModel->nDiffuseTextureId, &pTexture)) !=
               VRRenderModelError_Loading;
    }));
    ASSERT_EQ(eError, VRRenderModelError_None);
    EXPECT_GT(pTexture->usWidth * pTexture->usHeight, 0);
    models.FreeTexture(pTexture);
    models.FreeRenderModel(pModel);

    EXPECT_TRUE(WaitFor([&] {
        return (eError = models.LoadRenderModel_Async("no_such_model", &pModel)) !=
               VRRenderModelError_Loading;
    }));
    EXPECT_EQ(eError, VRRenderModelError_InvalidModel);
}

} // namespace
