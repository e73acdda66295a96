// The older runtime's direct mode over the stand-in's compositor, with the test as the system's
// compositor.

#include "drivers/halden_legacy/legacyruntime.h"
#include "drivers/halden_legacy/oculuslegacydirect.h"

#include "drivers/halden_legacy/oculushmdlatest.h"

#include "libovr/haldencontrol.h"
#include "support/driverfakes/discardingproperties.h"
#include "support/driverfakes/quietdriverhost.h"
#include "support/privatefolders.h"
#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

constexpr uint32_t k_unPid = 77;
constexpr uint32_t k_unSrgbFormat = 29;

class HaldenLegacyDirect : public testing::Test {
protected:
    // Each step needs the one before it: the API is fetched after the library is loaded, the
    // session is created in an initialized runtime, and the direct mode is set up on that session.
    void SetUp() override {
        ASSERT_TRUE(m_control);
        ASSERT_EQ(GetLegacyOvrRuntime().Load(), OvrSuccess);
        m_pApi = LegacyOvrApi();
        OvrInitParams_t params{};
        ASSERT_EQ(m_pApi->ovr_Initialize(&params), OvrSuccess);
        uint64_t ulLuid = 0;
        ASSERT_EQ(m_pApi->ovr_Create(&m_session, &ulLuid), OvrSuccess);
        // Tangents of 1 on all four sides: 45 degrees each way, the same for both eyes.
        const OvrFovPort_t fov[OvrEye_Count] = {{1, 1, 1, 1}, {1, 1, 1, 1}};
        ASSERT_TRUE(m_direct.Init(m_session, fov));
    }
    // The direct mode goes before the session it was given, and the session before the runtime.
    // The API pointer is null if loading failed in SetUp, and then there is nothing to end.
    void TearDown() override {
        m_direct.Shutdown();
        if (m_pApi) {
            m_pApi->ovr_Destroy(m_session);
            m_pApi->ovr_Shutdown();
        }
    }

    // Size and format stay the same, so the packed sample description is all that decides between
    // success and refusal.
    vr::SwapTextureSet_t CreateSet(uint32_t unPackedSamples) {
        return m_direct.CreateSwapTextureSet(k_unPid, {64, 64, k_unSrgbFormat, unPackedSamples});
    }

    uint32_t FramesSeen() {
        return m_control->With(
            [](const HaldenControl_t& control) { return control.frames.unCount; });
    }

    // Declared before the control, so the private folders are in place when the control is opened
    // and go only after it is closed.
    support::CPrivateFolders m_folders;
    std::optional<CHaldenControl> m_control = CHaldenControl::Open();
    const LegacyOvrApi_t* m_pApi = nullptr;
    OvrSession_t m_session = nullptr;
    COculusLegacyDirect m_direct;
};

TEST_F(HaldenLegacyDirect, OnlySetsOfOneSampleAndOneImageAreMade) {
    using Desc_t = vr::SwapTextureSetDesc_t;
    // Four samples, a second argument of 2, and zero samples: each differs from the accepted pair
    // of 1 and 0, and each has to give a set whose handles are all 0.
    for (const uint32_t unPacked :
         {Desc_t::PackSamples(4, 0), Desc_t::PackSamples(1, 2), Desc_t::PackSamples(0, 0)}) {
        SCOPED_TRACE(unPacked);
        for (const vr::SharedTextureHandle_t ulTexture : CreateSet(unPacked).rulTextures)
            EXPECT_EQ(ulTexture, 0u);
    }
    const vr::SwapTextureSet_t set = CreateSet(Desc_t::PackSamples(1, 0));
    for (const vr::SharedTextureHandle_t ulTexture : set.rulTextures)
        EXPECT_NE(ulTexture, 0u);
}

TEST_F(HaldenLegacyDirect, FramesTakeAtMostTwoLayersAndTheIndicesGoRound) {
    const vr::SwapTextureSet_t set = CreateSet(vr::SwapTextureSetDesc_t::PackSamples(1, 0));
    // The last of the three textures was used last, so the next index wraps round from 2 to 0. The
    // indices start at 9, which is no valid index, so a call that wrote nothing would be noticed.
    const vr::SharedTextureHandle_t rulLast[2] = {set.rulTextures[2], set.rulTextures[2]};
    uint32_t runIndices[2] = {9, 9};
    m_direct.GetNextSwapTextureSetIndex(rulLast, runIndices);
    EXPECT_EQ(runIndices[0], 0u);
    // A texture that belongs to no set gets index 0 and does not disturb the other eye, which
    // moves on from texture 0 to index 1.
    const vr::SharedTextureHandle_t rulUnknown[2] = {0xdead, set.rulTextures[0]};
    m_direct.GetNextSwapTextureSetIndex(rulUnknown, runIndices);
    EXPECT_EQ(runIndices[0], 0u);
    EXPECT_EQ(runIndices[1], 1u);

    EXPECT_FALSE(m_direct.Present(0)) << "no layer, no frame";
    EXPECT_EQ(FramesSeen(), 0u);
    // The vertical bounds run from 1 to 0, so the picture is upside down in its texture. The frame
    // must then carry the flag for an origin at the bottom left, with a viewport height that stays
    // positive.
    const vr::DriverDirectEye_t eyes[2] = {
        {.ulColorTexture = set.rulTextures[0], .bounds = {0, 1, 1, 0}},
        {.ulColorTexture = set.rulTextures[0], .bounds = {0, 1, 1, 0}}};
    // One layer more than a frame takes: the third is dropped, and the present still succeeds with
    // two.
    for (int nLayer = 0; nLayer < 3; ++nLayer)
        m_direct.SubmitLayer(eyes);
    EXPECT_TRUE(m_direct.Present(0));
    m_control->With([](const HaldenControl_t& control) {
        EXPECT_EQ(control.frames.unCount, 1u);
        const HaldenSeenFrame_t& frame = *control.frames.Find(0);
        EXPECT_EQ(frame.unLayerCount, 2u);
        EXPECT_EQ(frame.layers[0].unFlags, OvrLayerFlag_TextureOriginAtBottomLeft);
        EXPECT_EQ(frame.layers[0].viewport[0].nHeight, 64);
        return 0;
    });

    // A set that goes between its layer and the present takes its layer with it.
    m_direct.SubmitLayer(eyes);
    // The set is named by its second texture while the layer uses its first, so any texture of a
    // set stands for the whole of it.
    m_direct.DestroySwapTextureSet(set.rulTextures[1]);
    // Unlike the present without any layer above, this one had a layer submitted, so it still
    // makes a frame, though one with no layers in it.
    EXPECT_TRUE(m_direct.Present(0));
    m_control->With([](const HaldenControl_t& control) {
        // The refused present left no entry, so this second successful one is frame 1.
        EXPECT_EQ(control.frames.Find(1)->unLayerCount, 0u);
        return 0;
    });
}

/// The poses that the server was sent, by device, and the devices that were added.
class CPoseRecordingHost final : public CQuietDriverHost {
public:
    bool TrackedDeviceAdded(const char*, vr::ETrackedDeviceClass eClass,
                            vr::ITrackedDeviceServerDriver* pDevice) override {
        const std::lock_guard lock(m_mutex);
        m_added.push_back(eClass);
        // The server activates what it accepts.
        pDevice->Activate(static_cast<vr::TrackedDeviceIndex_t>(m_added.size()));
        return true;
    }
    // Called from the driver's own thread as well as from the test's during a present, so the list
    // is reached only under the mutex.
    void TrackedDevicePoseUpdated(vr::TrackedDeviceIndex_t unDevice, const vr::DriverPose_t& pose,
                                  uint32_t) override {
        const std::lock_guard lock(m_mutex);
        m_poses.emplace_back(unDevice, pose);
    }
    size_t PoseCount() {
        const std::lock_guard lock(m_mutex);
        return m_poses.size();
    }
    // Returns a copy made under the lock, which the test can walk through while poses may still
    // arrive.
    std::vector<std::pair<vr::TrackedDeviceIndex_t, vr::DriverPose_t>> Poses() {
        const std::lock_guard lock(m_mutex);
        return m_poses;
    }
    std::vector<vr::ETrackedDeviceClass> Added() {
        const std::lock_guard lock(m_mutex);
        return m_added;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<vr::TrackedDeviceIndex_t, vr::DriverPose_t>> m_poses;
    std::vector<vr::ETrackedDeviceClass> m_added;
};

TEST_F(HaldenLegacyDirect, PosesComeFromTheirThreadUntilTheFirstPresentThenOnePairEach) {
    m_control->With([](HaldenControl_t& control) {
        control.tracking.head.pose = {{0.1f, 0.2f, 0.3f, 0.9f}, {0, 1.5f, 0}};
        control.tracking.trackers[0].unFlags = OvrTracker_Connected | OvrTracker_PoseTracked;
        control.tracking.unTrackerCount = 1;
        return 0;
    });
    CPoseRecordingHost host;
    CDiscardingProperties properties;
    COculusHmdLatest hmd(&host, &properties);
    ASSERT_TRUE(hmd.Init());
    ASSERT_EQ(hmd.Activate(0), vr::VRInitError_None);
    // Nothing has been presented yet, so these poses can only have come from the driver's own
    // thread.
    ASSERT_TRUE(support::WaitFor([&] { return host.PoseCount() >= 10; }));
    EXPECT_EQ(host.Added(), std::vector{vr::TrackedDeviceClass_TrackingReference})
        << "the tracked camera, once";

    hmd.Present(0);
    // Counted after the first present, which ends the thread's part. From then on the count grows
    // by exactly two for each present, one pose for the headset and one for the camera; a thread
    // still sending would push it higher.
    const size_t unAfterFirst = host.PoseCount();
    for (int nFrame = 1; nFrame <= 3; ++nFrame) {
        hmd.Present(0);
        EXPECT_EQ(host.PoseCount(), unAfterFirst + 2 * nFrame);
    }
    const auto poses = host.Poses();
    // Within a pair the headset comes first and the camera last.
    const auto& [unHeadset, headset] = poses[poses.size() - 2];
    EXPECT_EQ(unHeadset, 0u);
    EXPECT_EQ(poses.back().first, 1u);
    EXPECT_TRUE(headset.bPoseValid);
    // The scripted rotation is not of unit length, its squares adding up to 0.95. Scaling it to
    // unit length would give a w of about 0.923, so 0.9 shows that it is passed on as it is, only
    // reordered.
    EXPECT_FLOAT_EQ(static_cast<float>(headset.qRotation.w), 0.9f);
    EXPECT_FLOAT_EQ(static_cast<float>(headset.qRotation.x), 0.1f);
    EXPECT_FLOAT_EQ(static_cast<float>(headset.qRotation.z), 0.3f);
    EXPECT_EQ(headset.eResult, vr::TrackingResult_Running_OK);
    hmd.Shutdown();
}

} // namespace
