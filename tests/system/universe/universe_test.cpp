// The headset may move to another tracking universe, as after a setup in another room. The
// compositor then reads the play area of the new universe again, for the camera's room view too.

#include "support/system/runningsystem.h"
#include "tandril/chaperonesetup.h"
#include "tandril/system.h"
#include "tandril/tandril_api.h"
#include "tandril/trackedcamera.h"
#include "vrcore/strings.h"

#include <gtest/gtest.h>

using namespace support;
using namespace vr;

namespace {

TANDRIL_ACCESSOR(IVRTrackedCamera, Camera)

/// The test's process is an overlay application, which starts the compositor, and streams the
/// headset's camera.
class UniverseChange : public RunningSystem {
protected:
    void SetUp() override {
        RunningSystem::SetUp();
        ASSERT_EQ(VR_Init(VRApplication_Overlay), VRInitError_None);
        ASSERT_TRUE(WaitForLog("scenemixer.txt", "System layer initialized"));
        ASSERT_EQ(Camera()->AcquireVideoStreamingService(k_unTrackedDeviceIndex_Hmd, &m_ulStream),
                  VRTrackedCameraError_None);
    }
    ~UniverseChange() override { VR_ShutdownInternal(); }

    TrackedCameraHandle_t m_ulStream = 0;
};

/// The compositor's lines about the walls that the room view read, oldest first.
std::vector<std::string> ReadCachingLines(const std::string& sLog) {
    std::vector<std::string> lines = SplitString(ReadFile(sLog), '\n');
    std::erase_if(lines, [](const std::string& sLine) {
        return sLine.find("Caching collision bounds for camera roomview.") == std::string::npos;
    });
    return lines;
}

uint32_t CountLiveWalls() {
    uint32_t unWalls = 0;
    VRChaperoneSetup()->GetLiveCollisionBoundsInfo(nullptr, &unWalls);
    return unWalls;
}

TEST_F(UniverseChange, TheCameraRoomViewReadsThePlayAreaOfEachNewUniverse) {
    const std::string sLog = LogPath("scenemixer.txt");
    // Universe 7 was never set up here; 1 is where the headset's own play area lies.
    for (const uint64_t ulUniverse : {7u, 1u}) {
        const size_t unReadBefore = ReadCachingLines(sLog).size();
        ASSERT_EQ(DebugRequest(k_unTrackedDeviceIndex_Hmd,
                               FormatString("universe %u", static_cast<unsigned>(ulUniverse))),
                  "ok");
        ASSERT_TRUE(WaitFor([&] {
            return VRSystem()->GetUint64TrackedDeviceProperty(
                       k_unTrackedDeviceIndex_Hmd, Prop_CurrentUniverseId_Uint64) == ulUniverse;
        }));
        EXPECT_TRUE(WaitFor([&] { return ReadCachingLines(sLog).size() > unReadBefore; }))
            << "universe " << ulUniverse;
        EXPECT_TRUE(WaitFor([&] {
            const std::vector<std::string> lines = ReadCachingLines(sLog);
            return !lines.empty() &&
                   lines.back().ends_with(FormatString("Found %u quads.", CountLiveWalls()));
        })) << "universe "
            << ulUniverse;
    }
}

} // namespace
