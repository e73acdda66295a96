/*
 * Checks that anchor descriptors and poses written to shared property containers come back intact,
 * and that failures are reported by the right error. The fixture sets up the shared namespace,
 * then the property manager, then one container for descriptors and one for poses. Every test
 * hands that manager to the free read and write functions and judges them by error code and by
 * what is left in the caller's variables.
 */
#include "support/privatesystem.h"
#include "vrcommon/properties/propertymanager.h"
#include "vrcommon/sharedstate/spatialanchorstore.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

namespace {

constexpr vr::SpatialAnchorHandle_t k_unAnchor = 5000;

class SpatialAnchors : public support::PrivateSystem {
protected:
    void SetUp() override {
        InitSharedResourceNamespaceForWatchdog();
        ASSERT_TRUE(m_properties.Init());
        for (const auto ulContainer :
             {vr::k_ulSpatialAnchorDescriptorContainer, vr::k_ulSpatialAnchorPoseContainer})
            ASSERT_EQ(m_properties.CreateSharedContainer(ulContainer), vr::TrackedProp_Success);
    }

    CPropertyManager m_properties;
};

TEST_F(SpatialAnchors, ADescriptorIsReadWholeOrNotAtAll) {
    ASSERT_EQ(WriteSpatialAnchorDescriptor(m_properties, k_unAnchor, "door"),
              vr::VRSpatialAnchorError_None);
    // unRoom goes in as the buffer size, and unSizeOut is expected back in the same variable.
    // "door" takes 5 bytes with its terminator, so room for 4 must report 5 and leave an empty
    // string, not "doo". With room for 0 not even a terminator may be written, so "old" stays.
    const struct {
        vr::SpatialAnchorHandle_t unAnchor;
        uint32_t unRoom;
        vr::EVRSpatialAnchorError eError;
        uint32_t unSizeOut;
        const char* pchText;
    } cases[] = {
        {k_unAnchor, 5, vr::VRSpatialAnchorError_None, 5, "door"},
        {k_unAnchor, 4, vr::VRSpatialAnchorError_BufferTooSmall, 5, ""},
        {k_unAnchor, 0, vr::VRSpatialAnchorError_BufferTooSmall, 5, "old"},
        {k_unAnchor + 1, 8, vr::VRSpatialAnchorError_UnknownHandle, 8, ""},
    };
    for (const auto& test : cases) {
        char buffer[8] = "old";
        uint32_t unSize = test.unRoom;
        EXPECT_EQ(ReadSpatialAnchorDescriptor(m_properties, test.unAnchor, buffer, &unSize),
                  test.eError);
        EXPECT_EQ(unSize, test.unSizeOut);
        EXPECT_STREQ(buffer, test.pchText);
    }
}

TEST_F(SpatialAnchors, APoseComesBackAndAMissingStoreIsNoSuccess) {
    SpatialAnchorPose_t pose{};
    EXPECT_EQ(ReadSpatialAnchorPose(m_properties, k_unAnchor, pose),
              vr::VRSpatialAnchorError_UnknownHandle);
    EXPECT_EQ(WriteSpatialAnchorPose(m_properties, k_unAnchor, {.ulRequiredUniverseId = 9}),
              vr::VRSpatialAnchorError_None);
    EXPECT_EQ(ReadSpatialAnchorPose(m_properties, k_unAnchor, pose), vr::VRSpatialAnchorError_None);
    EXPECT_EQ(pose.ulRequiredUniverseId, 9u);

    // Without its container a write must report an internal error, while for the read any error
    // will do.
    m_properties.DestroySharedContainer(vr::k_ulSpatialAnchorPoseContainer);
    EXPECT_EQ(WriteSpatialAnchorPose(m_properties, k_unAnchor, pose),
              vr::VRSpatialAnchorError_Internal);
    EXPECT_NE(ReadSpatialAnchorPose(m_properties, k_unAnchor, pose), vr::VRSpatialAnchorError_None);
}

} // namespace
