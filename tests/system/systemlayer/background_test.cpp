// A photographed background put back where it was taken: its ground lies on the room's floor and
// stays there as the head moves, and the sky's horizon sits as high as the settings say.

#include "support/headset/headsetpicture.h"
#include "support/system/runningsystem.h"
#include "tandril/system.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/images/png.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/sharedstate/fademessages.h"

#include <cmath>
#include <fstream>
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

/// What a camera at k_flCameraHeight sees in a direction: a blue sky over green ground with a red
/// disc on it at k_vMarker.
std::array<uint8_t, 3> SeenFromTheCamera(const HmdVector3_t& vDirection) {
    if (!(vDirection.v[1] < 0))
        return {40, 60, 200};
    const float flAlong = k_flCameraHeight / -vDirection.v[1];
    const float flX = vDirection.v[0] * flAlong - k_vMarker.v[0];
    const float flZ = vDirection.v[2] * flAlong - k_vMarker.v[2];
    if (std::hypot(flX, flZ) < k_flMarkerRadius)
        return {220, 30, 30};
    return {30, 160, 40};
}

/// An image of the directions that the function gives for each point from 0 to 1, the origin at
/// the top left.
template <typename Direction>
void WriteImage(const std::string& sPath, int nWidth, int nHeight, Direction&& direction) {
    std::vector<uint8_t> pixels;
    pixels.reserve(size_t(nWidth) * nHeight * 3);
    for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x) {
            const auto color =
                SeenFromTheCamera(direction((x + 0.5f) / nWidth, (y + 0.5f) / nHeight));
            pixels.insert(pixels.end(), color.begin(), color.end());
        }
    }
    ASSERT_TRUE(WritePngFile(sPath, nWidth, nHeight, 3, pixels.data()));
}

/// A panorama, its top row straight up and straight ahead (-z) in the middle.
void WritePanorama(const std::string& sPath) {
    WriteImage(sPath, 512, 256, [](float u, float v) {
        const float flAzimuth = (u - 0.5f) * 2 * k_flPi;
        const float flElevation = (0.5f - v) * k_flPi;
        return HmdVector3_t{{std::cos(flElevation) * std::sin(flAzimuth), std::sin(flElevation),
                             -std::cos(flElevation) * std::cos(flAzimuth)}};
    });
}

/// The six faces of a cube, as the path with "%d" numbers them from 1: ahead (-z), behind, left,
/// right, up and down, each seen from inside with up at the top, or ahead at the top for the
/// faces up and down.
void WriteCube(const std::string& sPathFormat) {
    using FaceDirection = HmdVector3_t (*)(float, float);
    constexpr FaceDirection k_faces[] = {
        [](float u, float v) {
            return HmdVector3_t{{u - 0.5f, 0.5f - v, -0.5f}};
        },
        [](float u, float v) {
            return HmdVector3_t{{0.5f - u, 0.5f - v, 0.5f}};
        },
        [](float u, float v) {
            return HmdVector3_t{{-0.5f, 0.5f - v, 0.5f - u}};
        },
        [](float u, float v) {
            return HmdVector3_t{{0.5f, 0.5f - v, u - 0.5f}};
        },
        [](float u, float v) {
            return HmdVector3_t{{u - 0.5f, 0.5f, 0.5f - v}};
        },
        [](float u, float v) {
            return HmdVector3_t{{u - 0.5f, -0.5f, v - 0.5f}};
        },
    };
    for (size_t i = 0; i < std::size(k_faces); ++i) {
        std::string sPath = sPathFormat;
        sPath.replace(sPath.find("%d"), 2, std::to_string(i + 1));
        WriteImage(sPath, 128, 128, k_faces[i]);
    }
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
class BackgroundRoom : public RunningSystem {
protected:
    BackgroundRoom() { SetSetting("lumetra", "showGridCircles", false); }

    void SetUp() override {
        RunningSystem::SetUp();
        ASSERT_EQ(VR_Init(VRApplication_Overlay), VRInitError_None);
        // The controllers stay out of sight, behind the head.
        for (const TrackedDeviceIndex_t unController : {1u, 2u})
            ASSERT_EQ(DebugRequest(unController, "pose 0 1 3"), "ok");
    }
    ~BackgroundRoom() override { VR_ShutdownInternal(); }

    /// Whether the middle of both eyes comes to hold what the condition asks for.
    template <typename Condition>
    [[nodiscard]] bool WaitForMiddle(Condition&& condition) {
        return WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
                   return condition(picture.AtEye(0)) && condition(picture.AtEye(1));
               })
            .has_value();
    }
};

/// A picture of the test's own, a cube when the parameter says so and otherwise a panorama.
class PhotographedRoom : public BackgroundRoom, public testing::WithParamInterface<bool> {
protected:
    /// Shows the picture from files of its own, so that the pictures that follow are known to
    /// come after the settings before it: the compositor has read them when it loads the files,
    /// and has loaded them when their sky shows straight up.
    void ShowNewPicture() {
        const std::string sName = "surroundings-" + std::to_string(++m_nPictures);
        const std::string sPath = TempPath(sName + (GetParam() ? "-%d.png" : ".png"));
        GetParam() ? WriteCube(sPath) : WritePanorama(sPath);
        SetSetting("lumetra", "background", sPath);
        ASSERT_TRUE(WaitForLog("scenemixer.txt",
                               "Loading background skybox texture async '" + sPath + "'"));
        ASSERT_EQ(DebugRequest(0, "pose 0 1.6 0 0 80 0"), "ok");
        ASSERT_TRUE(WaitForMiddle(IsSky));
    }

private:
    int m_nPictures = 0;
};

TEST_P(PhotographedRoom, TheGroundOfADomeProjectionStaysOnTheFloorAsTheHeadMoves) {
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
        ShowNewPicture();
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

INSTANTIATE_TEST_SUITE_P(PanoramaAndCube, PhotographedRoom, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Cube" : "Panorama";
                         });

/// The default night sky, on its dome.
class NightSky : public BackgroundRoom {
protected:
    NightSky() { SetSetting("lumetra", "background", ""); }
};

/// A box 10 m wide around the standing origin, seen from inside.
void WriteStage(const std::string& sPath) {
    std::ofstream file(sPath);
    file << "v -5 0 -5\nv 5 0 -5\nv 5 0 5\nv -5 0 5\n"
            "v -5 10 -5\nv 5 10 -5\nv 5 10 5\nv -5 10 5\n"
            "vt 0 0\nvn 0 1 0\n"
            "f 1/1/1 2/1/1 3/1/1 4/1/1\nf 8/1/1 7/1/1 6/1/1 5/1/1\n"
            "f 1/1/1 5/1/1 6/1/1 2/1/1\nf 2/1/1 6/1/1 7/1/1 3/1/1\n"
            "f 3/1/1 7/1/1 8/1/1 4/1/1\nf 4/1/1 8/1/1 5/1/1 1/1/1\n";
    ASSERT_TRUE(file.good());
}

TEST_F(NightSky, ItsHorizonLiesAtTheHorizonHeightWhileTheSkyDomeIsShownAndAStageTakesItsPlace) {
    const auto isNightSky = [](Rgba_t pixel) {
        return pixel.b > pixel.r + 8 && pixel.b > 12 && pixel.b < 120;
    };
    const auto isGround = [](Rgba_t pixel) {
        return pixel.b < pixel.r + 4 && pixel.b < 30 && pixel.b > 4;
    };
    // White and lit, unlike anything in the sky.
    const auto isStage = [](Rgba_t pixel) {
        return pixel.r > 60 && pixel.IsNear({pixel.r, pixel.r, pixel.r, 255}, 6);
    };
    WriteStage(TempPath("stage.obj"));
    InitInterfaceContext(
        [](const char* pchName) { return VR_GetGenericInterface(pchName, nullptr); }, false);
    CVRMailbox mailbox;
    ASSERT_EQ(mailbox.Register("test"), VRMailboxError_None);
    const auto setStage = [&](bool bStage) {
        Json::Value message;
        message["type"] = "set_stage";
        message["path"] = bStage ? TempPath("stage.obj") : "";
        ASSERT_EQ(mailbox.SendJsonMessage(k_pchSystemLayerMailbox, message), VRMailboxError_None);
    };

    // A little above straight ahead, which a horizon 30 m up at the dome's 60 m lies well above.
    ASSERT_EQ(DebugRequest(0, "pose 0 1.6 0 0 8 0"), "ok");
    enum class EShows { Sky, Ground, Stage };
    struct Case_t {
        float flHorizonHeight;
        bool bSkyDome;
        bool bStage;
        EShows eShows;
    } constexpr k_cases[] = {
        {0, true, false, EShows::Sky},   {30, true, false, EShows::Ground},
        {30, false, false, EShows::Sky}, {30, true, false, EShows::Ground},
        {30, true, true, EShows::Stage}, {30, true, false, EShows::Ground},
    };
    const auto heardStageReady = [] {
        bool bHeard = false;
        for (VREvent_t event; VRSystem()->PollNextEvent(&event, sizeof(event));)
            bHeard |= event.eType == VREvent_Compositor_StageOverrideReady;
        return bHeard;
    };
    bool bStageShown = false;
    for (const Case_t& test : k_cases) {
        SCOPED_TRACE(std::to_string(test.flHorizonHeight) + " m, sky dome " +
                     (test.bSkyDome ? "on" : "off") + (test.bStage ? ", stage" : ""));
        SetSetting("lumetra", "constructHorizonHeight", test.flHorizonHeight);
        SetSetting("lumetra", "showSkydome", test.bSkyDome);
        setStage(test.bStage);
        EXPECT_TRUE(WaitForMiddle([&](Rgba_t pixel) {
            switch (test.eShows) {
            case EShows::Sky:
                return isNightSky(pixel);
            case EShows::Ground:
                return isGround(pixel);
            default:
                return isStage(pixel);
            }
        }));
        // It is announced once it has been drawn, and only then.
        if (test.eShows == EShows::Stage) {
            EXPECT_TRUE(WaitFor(heardStageReady));
            const std::optional<HeadsetPicture_t> shown = GetHeadsetPicture();
            ASSERT_TRUE(shown);
            EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
                return picture.ulNumber >= shown->ulNumber + 10;
            }));
            EXPECT_FALSE(heardStageReady()) << "announced again";
        } else if (!bStageShown) {
            EXPECT_FALSE(heardStageReady());
        }
        bStageShown |= test.bStage;
    }
    mailbox.Unregister();
    ClearInterfaceContext();
}

} // namespace
