// A photographed background put back where it was taken: its ground lies on the room's floor and
// stays there as the head moves, and the sky's horizon sits as high as the settings say.

#include "support/headset/headsetpicture.h"
#include "support/system/runningsystem.h"
#include "tandril/tandril_api.h"
#include "vrcommon/images/png.h"

#include <cmath>
#include <functional>
#include <numbers>
#include <sstream>

using namespace support;
using namespace vr;

namespace {

constexpr float k_flPi = std::numbers::pi_v<float>;
constexpr float k_flCameraHeight = 1.6f;
/// On the floor, 2 m ahead of the point below the camera.
constexpr HmdVector3_t k_vMarker{{0, 0, -2}};
constexpr float k_flMarkerRadius = 0.4f;

bool IsMarker(Rgba_t pixel) {
    return pixel.r > 150 && pixel.g < 90 && pixel.b < 90;
}

bool IsGround(Rgba_t pixel) {
    return pixel.g > 120 && pixel.r < 90 && pixel.b < 90;
}

/// A panorama as a camera at k_flCameraHeight sees it, its top row straight up and straight ahead
/// (-z) in the middle: a blue sky over green ground with a red disc on it at k_vMarker.
void WritePanorama(const std::string& sPath) {
    constexpr int k_nWidth = 512, k_nHeight = 256;
    std::vector<uint8_t> pixels;
    pixels.reserve(k_nWidth * k_nHeight * 3);
    for (int y = 0; y < k_nHeight; ++y) {
        for (int x = 0; x < k_nWidth; ++x) {
            const float flAzimuth = ((x + 0.5f) / k_nWidth - 0.5f) * 2 * k_flPi;
            const float flElevation = (0.5f - (y + 0.5f) / k_nHeight) * k_flPi;
            std::array<uint8_t, 3> color{40, 60, 200};
            if (flElevation < 0) {
                const float flDistance = k_flCameraHeight / std::tan(-flElevation);
                const float flX = flDistance * std::sin(flAzimuth);
                const float flZ = -flDistance * std::cos(flAzimuth);
                const bool bMarker =
                    std::hypot(flX - k_vMarker.v[0], flZ - k_vMarker.v[2]) < k_flMarkerRadius;
                color = bMarker ? std::array<uint8_t, 3>{220, 30, 30}
                                : std::array<uint8_t, 3>{30, 160, 40};
            }
            pixels.insert(pixels.end(), color.begin(), color.end());
        }
    }
    ASSERT_TRUE(WritePngFile(sPath, k_nWidth, k_nHeight, 3, pixels.data()));
}

/// The headset's pose at the point, looking at the target.
std::string LookAt(const HmdVector3_t& vFrom, const HmdVector3_t& vTarget) {
    const float dx = vTarget.v[0] - vFrom.v[0];
    const float dy = vTarget.v[1] - vFrom.v[1];
    const float dz = vTarget.v[2] - vFrom.v[2];
    const float flYaw = std::atan2(-dx, -dz) * 180 / k_flPi;
    const float flPitch = std::atan2(dy, std::hypot(dx, dz)) * 180 / k_flPi;
    std::ostringstream request;
    request << "pose " << vFrom.v[0] << ' ' << vFrom.v[1] << ' ' << vFrom.v[2] << ' ' << flYaw
            << ' ' << flPitch << " 0";
    return request.str();
}

bool IsSky(Rgba_t pixel) {
    return pixel.b > 150 && pixel.r < 90 && pixel.g < 110;
}

/// The room with nothing but the background in it, which the test's process watches as an
/// overlay application.
class PhotographedRoom : public RunningSystem {
protected:
    PhotographedRoom() { SetSetting("lumetra", "showGridCircles", false); }

    void SetUp() override {
        RunningSystem::SetUp();
        ASSERT_EQ(VR_Init(VRApplication_Overlay), VRInitError_None);
        // The controllers stay out of sight, behind the head.
        for (const TrackedDeviceIndex_t unController : {1u, 2u})
            ASSERT_EQ(DebugRequest(unController, "pose 0 1 3"), "ok");
    }
    ~PhotographedRoom() override { VR_ShutdownInternal(); }

    /// Whether the middle of both eyes comes to hold what the condition asks for.
    template <typename Condition>
    [[nodiscard]] bool WaitForMiddle(Condition&& condition) {
        return WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
                   return condition(picture.AtEye(0)) && condition(picture.AtEye(1));
               })
            .has_value();
    }

    /// Shows the panorama from a file of its own, so that the pictures that follow are known to
    /// come after the settings before it: the compositor has read them when it loads the file, and
    /// has loaded it when its sky shows straight up.
    void ShowNewPanorama() {
        const std::string sPath =
            TempPath("surroundings-" + std::to_string(++m_nPanoramas) + ".png");
        WritePanorama(sPath);
        SetSetting("lumetra", "background", sPath);
        ASSERT_TRUE(WaitForLog("scenemixer.txt",
                               "Loading background skybox texture async '" + sPath + "'"));
        ASSERT_EQ(DebugRequest(0, "pose 0 1.6 0 0 80 0"), "ok");
        ASSERT_TRUE(WaitForMiddle(IsSky));
    }

private:
    int m_nPanoramas = 0;
};

TEST_F(PhotographedRoom, TheGroundOfADomeProjectionStaysOnTheFloorAsTheHeadMoves) {
    enum class EShows { Marker, Ground, Nothing };
    struct Case_t {
        const char* pchName;
        bool bDome;
        float flRadius;
        float flOffsetX;
        bool bOmitFloor;
        HmdVector3_t vHead;
        EShows eShows;
    } constexpr k_cases[] = {
        // Infinitely far, the panorama is right only where it was taken.
        {"far, at the camera", false, 10, 0, false, {{0, 1.6f, 0}}, EShows::Marker},
        {"far, moved", false, 10, 0, false, {{1.2f, 1.6f, 0.8f}}, EShows::Ground},
        {"dome, at the camera", true, 10, 0, false, {{0, 1.6f, 0}}, EShows::Marker},
        {"dome, moved", true, 10, 0, false, {{1.2f, 1.6f, 0.8f}}, EShows::Marker},
        {"dome, crouching", true, 10, 0, false, {{-0.6f, 0.9f, -0.5f}}, EShows::Marker},
        {"endless floor, moved", true, 0, 0, false, {{1.2f, 1.6f, 0.8f}}, EShows::Marker},
        {"camera 1 m to the right", true, 10, 1, false, {{0, 1.6f, 0}}, EShows::Marker},
        // Beyond the dome's floor the marker is on the dome's wall, which the ray meets first.
        {"dome smaller than the marker's distance",
         true,
         1.2f,
         0,
         false,
         {{0.6f, 0.8f, 0.2f}},
         EShows::Ground},
        {"floor omitted", true, 10, 0, true, {{1.2f, 1.6f, 0.8f}}, EShows::Nothing},
    };
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(test.pchName);
        SetSetting("lumetra", "backgroundUseDomeProjection", test.bDome);
        SetSetting("lumetra", "backgroundCameraHeight", k_flCameraHeight);
        SetSetting("lumetra", "backgroundDomeRadius", test.flRadius);
        SetSetting("lumetra", "backgroundOffsetX", test.flOffsetX);
        SetSetting("lumetra", "backgroundOmitDomeProjectionFloor", test.bOmitFloor);
        ShowNewPanorama();
        const HmdVector3_t vMarker{{k_vMarker.v[0] + test.flOffsetX, 0, k_vMarker.v[2]}};
        ASSERT_EQ(DebugRequest(0, LookAt(test.vHead, vMarker)), "ok");
        EXPECT_TRUE(WaitForMiddle([&](Rgba_t pixel) {
            switch (test.eShows) {
            case EShows::Marker:
                return IsMarker(pixel);
            case EShows::Ground:
                return IsGround(pixel);
            default:
                return pixel.IsNear(k_black, 8);
            }
        }));
    }
}

/// The default night sky, on its dome.
class NightSky : public PhotographedRoom {
protected:
    NightSky() { SetSetting("lumetra", "background", ""); }
};

TEST_F(NightSky, ItsHorizonLiesAtTheHorizonHeightOnlyWhileTheSkyDomeIsShown) {
    const auto isNightSky = [](Rgba_t pixel) {
        return pixel.b > pixel.r + 8 && pixel.b > 12 && pixel.b < 120;
    };
    const auto isGround = [](Rgba_t pixel) {
        return pixel.b < pixel.r + 4 && pixel.b < 30 && pixel.b > 4;
    };
    // A little above straight ahead, which a horizon 30 m up at the dome's 60 m lies well above.
    ASSERT_EQ(DebugRequest(0, "pose 0 1.6 0 0 8 0"), "ok");
    struct Case_t {
        float flHorizonHeight;
        bool bSkyDome;
        bool bSky;
    } constexpr k_cases[] = {
        {0, true, true}, {30, true, false}, {30, false, true}, {0, true, true}};
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(std::to_string(test.flHorizonHeight) + " m, sky dome " +
                     (test.bSkyDome ? "on" : "off"));
        SetSetting("lumetra", "constructHorizonHeight", test.flHorizonHeight);
        SetSetting("lumetra", "showSkydome", test.bSkyDome);
        EXPECT_TRUE(WaitForMiddle(test.bSky ? std::function<bool(Rgba_t)>(isNightSky)
                                            : std::function<bool(Rgba_t)>(isGround)));
    }
}

} // namespace
