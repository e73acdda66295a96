/*
 * Drives the public spatial anchor interface against a server that runs the "anchor" test driver.
 * A test makes an anchor from a descriptor or from a device pose, waits for the server's event
 * where the driver has to answer first, and then locates the anchor, which leaves the pose in a
 * member for comparison. Misuse comes from the other side: it sends the driver's device a debug
 * request about an anchor and gets four result numbers back as text.
 */
#include "seconddriver.h"
#include "vrcommon/math/matrix34.h"

using namespace vr;
using support::WaitFor;

namespace {

class Anchors : public SecondDriver {
protected:
    // Runs before each test, so no anchor and no count kept by the driver is carried from one test
    // to the next.
    void SetUp() override { StartWith("anchor"); }

    static SpatialAnchorHandle_t Create(const std::string& sDescriptor) {
        SpatialAnchorHandle_t unAnchor = 0;
        EXPECT_EQ(VRSpatialAnchors()->CreateAnchorFromDescriptor(sDescriptor.c_str(), &unAnchor),
                  0);
        return unAnchor;
    }
    static std::string Describe(SpatialAnchorHandle_t unAnchor) {
        char rchText[256];
        // Passes the buffer's capacity in, so it has to be set before the call.
        uint32_t unSize = sizeof(rchText);
        VRSpatialAnchors()->GetAnchorDescriptor(unAnchor, rchText, &unSize);
        return rchText;
    }
    int Locate(SpatialAnchorHandle_t unAnchor,
               ETrackingUniverseOrigin eOrigin = TrackingUniverseRaw) {
        return VRSpatialAnchors()->GetAnchorPose(unAnchor, eOrigin, &m_pose);
    }
    std::string Misuse(SpatialAnchorHandle_t unAnchor) {
        return DebugRequest(k_unDevice, "misuse " + std::to_string(unAnchor));
    }

    // Filled through Locate; compare it before locating another anchor.
    HmdMatrix34_t m_pose{};
};

TEST_F(Anchors, DescriptorsAreCheckedAndThenLocated) {
    // Each row holds a descriptor, the result expected of creating it and the result expected of
    // locating it. A descriptor can be accepted and still have no pose, as the rows with 0 and
    // then 7 show.
    const std::tuple<const char*, int, int> cases[] = {
        {"VRANCHOR", 12, 2},
        {"vranchor~generic", 12, 2},
        {"VRANCHOR~other", 12, 2},
        {"VRANCHOR~driver:nobody", 13, 2},
        {"VRANCHOR~driver:anchor~~x", 12, 2},
        {"VRANCHOR~driver:null~x", 0, 7},
        {"VRANCHOR~generic~q:1 0 0 0", 0, 7},
        {"VRANCHOR~generic~universe:0x100000000~q:1 0 0 0~v:1 2 3", 0, 6},
        {"VRANCHOR~generic~v:7 8 9~what~q:1 0 0 0~v:1 x 3", 0, 0},
    };
    for (const auto& [pchDescriptor, nCreated, nLocated] : cases) {
        // Starts at 0 for each row, so a creation that fails cannot leave the previous row's
        // anchor to be located.
        SpatialAnchorHandle_t unAnchor = 0;
        EXPECT_EQ(VRSpatialAnchors()->CreateAnchorFromDescriptor(pchDescriptor, &unAnchor),
                  nCreated)
            << pchDescriptor;
        EXPECT_EQ(Locate(unAnchor), nLocated) << pchDescriptor;
    }
    // The pose is the last row's. Its second "v:" replaces 7 8 9, and reading "1 x 3" ends at the
    // x, which gives 1, 0, 0.
    EXPECT_TRUE(Matrix34_IsNear(m_pose, Matrix34_FromTranslation({{1, 0, 0}}), 0));
}

TEST_F(Anchors, APoseSurvivesItsGenericDescriptor) {
    const HmdMatrix34_t seated = EulerToMatrix34({{0.3f, 2, -1}}, {{1, 2, 3}});
    SpatialAnchorHandle_t unAnchor = 0;
    ASSERT_EQ(VRSpatialAnchors()->CreateAnchorFromDevicePose(0, TrackingUniverseSeated, &seated,
                                                             &unAnchor),
              0);
    // The height of 2 was given in seated coordinates and is described as 3.6, while x and z stay
    // 1 and 3. Locating the copy in the seated universe has to take those 1.6 off again.
    EXPECT_THAT(Describe(unAnchor),
                testing::MatchesRegex("VRANCHOR~generic~universe:[1-9][0-9]*~q:.*~v:1 3.6 3"));
    EXPECT_EQ(Locate(Create(Describe(unAnchor)), TrackingUniverseSeated), 0);
    EXPECT_TRUE(Matrix34_IsNear(m_pose, seated, 1e-5f));
    EXPECT_EQ(Locate(unAnchor, ETrackingUniverseOrigin(9)), 11);
    EXPECT_EQ(Misuse(unAnchor), "8 8 8 8");
}

TEST_F(Anchors, TheDriverDescribesResolvesAndRefreshesItsOwn) {
    const HmdMatrix34_t raw = Matrix34_FromTranslation({{5, 0, 0}});
    SpatialAnchorHandle_t unAnchor = 0;
    ASSERT_EQ(VRSpatialAnchors()->CreateAnchorFromDevicePose(k_unDevice, TrackingUniverseRaw, &raw,
                                                             &unAnchor),
              0);
    ASSERT_EQ(Server().WaitForEvent(VREvent_AnchorDescriptorUpdated).value().data.unAnchor,
              unAnchor);
    EXPECT_EQ(Describe(unAnchor), "VRANCHOR~driver:anchor~5");

    unAnchor = Create(Describe(unAnchor));
    ASSERT_TRUE(Server().WaitForEvent(VREvent_AnchorPoseUpdated));
    EXPECT_EQ(Locate(unAnchor), 0);
    EXPECT_TRUE(Matrix34_IsNear(m_pose, Matrix34_FromTranslation({{5, 1, 0}}), 0));

    // However often an expired pose is read, it is asked for once, and its successor is no news.
    std::set<float> seen;
    EXPECT_TRUE(WaitFor([&] {
        // A failed read or a pose seen before counts for nothing; the size is looked at just when
        // a new height went in.
        return Locate(unAnchor) == 0 && seen.insert(m_pose.m[1][3]).second && seen.size() == 3;
    }));
    int nRequests = 0;
    // This marker ends the wait below, whose predicate is there to count the events that come
    // before it.
    Server().PostEvent({.eType = VREvent_VendorSpecific_Reserved_Start});
    Server().WaitForEvent([&](const VREventRecord_t& event) {
        EXPECT_NE(event.eType, VREvent_AnchorPoseUpdated);
        nRequests += event.eType == VREvent_AnchorPoseRequested;
        return event.eType == VREvent_VendorSpecific_Reserved_Start;
    });
    // The driver's height starts at 1 and changes with each answer. If the largest one seen is 3,
    // three requests are expected.
    EXPECT_EQ(nRequests, *seen.rbegin());
}

TEST_F(Anchors, ADriverCanWithdrawAPoseButNotStoreNonsense) {
    const SpatialAnchorHandle_t unAnchor = Create("VRANCHOR~driver:anchor~5");
    ASSERT_TRUE(Server().WaitForEvent(VREvent_AnchorPoseUpdated));
    EXPECT_EQ(Misuse(unAnchor), "4 12 0 7");
    // The driver's calls reach applications too: another pose event comes, and from then on
    // locating gives 7 instead of a pose.
    EXPECT_TRUE(Server().WaitForEvent(VREvent_AnchorPoseUpdated));
    EXPECT_EQ(Locate(unAnchor), 7);
    EXPECT_EQ(Misuse(unAnchor + 1), "2 2 2 2");
}

} // namespace
