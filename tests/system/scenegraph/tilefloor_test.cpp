#include "ltcfit.h"
#include "support/sceneapp/sceneapp.h"
#include "support/system/playarea.h"
#include "support/system/runningsystem.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/images/png.h"
#include "vrcommon/mailbox/vrreplymailbox.h"
#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcommon/sharedstate/fademessages.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace support;
using namespace vr;

namespace {

/// sRGB 128, the same in every direction.
constexpr double k_flRoomReflection = 0.21586;

/// The test's process plays a dashboard page that owns the scene. An application starts the
/// compositor and quits; the head looks straight down at the floor from 1.6 m, in a room whose
/// reflection is grey all round.
class FloorScene : public RunningSystem {
protected:
    FloorScene() {
        // Every pixel weighs up every lamp: a small panel keeps a loaded machine up with it.
        SetSetting("driver_null", "displayWidth", 640);
        SetSetting("driver_null", "displayHeight", 360);
        const std::vector<uint8_t> grey(8 * 4 * 3, 128);
        EXPECT_TRUE(WritePngFile(TempPath("room.png"), 8, 4, 3, grey.data()));
        SetSetting("lumetra", "reflection", TempPath("room.png"));
    }

    void SetUp() override {
        RunningSystem::SetUp();
        ASSERT_EQ(VR_Init(VRApplication_Background), VRInitError_None);
        InitInterfaceContext(
            [](const char* pchName) { return VR_GetGenericInterface(pchName, nullptr); }, false);
        ASSERT_EQ(m_mailbox.Register("page"), VRMailboxError_None);
        DebugRequest(0, "pose 0 1.6 0 0 -90 0");
        std::optional<CSceneApp> app(std::in_place);
        ASSERT_TRUE(m_state.Init() && WaitForEyes(k_red, k_green));
        app.reset();
        VROverlayHandle_t ulOverlay = 0;
        ASSERT_EQ(SharedOverlay_Create(*m_state.Lock(), "page", "Page", ulOverlay),
                  VROverlayError_None);
        m_pSystem = static_cast<IVRSystem*>(VR_GetGenericInterface(IVRSystem_Version, nullptr));
        ASSERT_TRUE(m_pSystem);
    }
    ~FloorScene() override {
        m_mailbox.Unregister();
        ClearInterfaceContext();
        VR_ShutdownInternal();
    }

    void SendScene(const std::string& sScene) {
        m_mailbox.SendMessage(k_pchSystemLayerMailbox,
                              R"({"type": "update_scene_graph", "owning_overlay_key": "page",
                                  "scene_graph": )" +
                                  sScene + "}");
    }

    /// The left eye's pixel of a point on the floor, x to the right and z backwards.
    Rgba_t FloorPixel(const HeadsetPicture_t& picture, float flX, float flZ) const {
        return GetHeadPointPixel(picture, *m_pSystem, Eye_Left, {{flX, -flZ, -1.6f}});
    }

    /// How much of the room a glazed tile at that point mirrors to the left eye.
    double ReflectanceAt(float flX, float flZ) const {
        // The head looks down: its z axis points up, its y axis backwards.
        const HmdVector3_t vEye =
            Matrix34_GetTranslation(m_pSystem->GetEyeToHeadTransform(Eye_Left));
        const HmdVector3_t vToEye{{vEye.v[0] - flX, 1.6f + vEye.v[2], -vEye.v[1] - flZ}};
        const double flCos = vToEye.v[1] / Vector_Length(vToEye);
        return 0.04 + 0.96 * std::pow(1 - flCos, 5);
    }

    /// The linear colour of a grey tile's centre, with so much light and reflection.
    double TileAt(float flX, float flZ, double flDiffuse, double flReflection) const {
        const double flReflectance = ReflectanceAt(flX, flZ);
        return flDiffuse * (1 - flReflectance) + flReflection * flReflectance;
    }

    /// The light that the glaze at that point reflects to the left eye from a lamp of radiance 1
    /// that lies flat, facing down, over the square from (x0, z0) to (x1, z1): summed over small
    /// pieces of the lamp, each with the glaze's reflection towards the eye.
    double GlintAt(float flX, float flZ, double flHeight, std::array<double, 4> square) const {
        constexpr double k_flRoughness = 0.25, k_flReflectance = 0.04;
        constexpr int k_nSteps = 400;
        const HmdVector3_t vEye =
            Matrix34_GetTranslation(m_pSystem->GetEyeToHeadTransform(Eye_Left));
        // In the floor's frame: x, z, and its normal last. The head looks down, as above.
        const ltc::Vec3_t toEye = Normalized({vEye.v[0] - flX, -vEye.v[1] - flZ, 1.6 + vEye.v[2]});
        const auto& [x0, z0, x1, z1] = square;
        double flSum = 0;
        for (int i = 0; i < k_nSteps; ++i)
            for (int j = 0; j < k_nSteps; ++j) {
                const double x = x0 + (x1 - x0) * (i + 0.5) / k_nSteps;
                const double z = z0 + (z1 - z0) * (j + 0.5) / k_nSteps;
                const ltc::Vec3_t d{x - flX, z - flZ, flHeight};
                const double flDistance2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
                const ltc::Vec3_t l = Normalized(d);
                const ltc::Vec3_t h =
                    Normalized({l[0] + toEye[0], l[1] + toEye[1], l[2] + toEye[2]});
                const double flViewHalf = h[0] * toEye[0] + h[1] * toEye[1] + h[2] * toEye[2];
                const double flFresnel =
                    k_flReflectance + (1 - k_flReflectance) * std::pow(1 - flViewHalf, 5);
                flSum += ltc::EvaluateGgxCosine(toEye, l, k_flRoughness * k_flRoughness) *
                         flFresnel * l[2] / flDistance2;
            }
        return flSum * (x1 - x0) * (z1 - z0) / (k_nSteps * k_nSteps);
    }

    static ltc::Vec3_t Normalized(const ltc::Vec3_t& v) {
        const double flLength = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return {v[0] / flLength, v[1] / flLength, v[2] / flLength};
    }

    CVRReplyMailbox m_mailbox;
    CSharedBlock<SystemLayerSharedState_t> m_state;
    IVRSystem* m_pSystem = nullptr;
};

/// The share of a light of radiance 1 that reaches a point on the floor below a corner of a
/// rectangle parallel to the floor, of sides a and b at height h.
double CornerFormFactor(double a, double b, double h) {
    const double x = a / h, y = b / h;
    const double sx = std::sqrt(1 + x * x), sy = std::sqrt(1 + y * y);
    return (x / sx * std::atan(y / sx) + y / sy * std::atan(x / sy)) / (2 * std::numbers::pi);
}

double ToLinear(uint8_t unSrgb) {
    const double flEncoded = unSrgb / 255.0;
    return flEncoded <= 0.04045 ? flEncoded / 12.92 : std::pow((flEncoded + 0.055) / 1.055, 2.4);
}

uint8_t ToSrgbByte(double flLinear) {
    const double flEncoded =
        flLinear <= 0.0031308 ? flLinear * 12.92 : 1.055 * std::pow(flLinear, 1 / 2.4) - 0.055;
    return static_cast<uint8_t>(std::lround(std::clamp(flEncoded, 0.0, 1.0) * 255));
}

Rgba_t Grey(double flLinear) {
    const uint8_t unValue = ToSrgbByte(flLinear);
    return {unValue, unValue, unValue, 255};
}

/// What lights a floor besides its lamps.
constexpr double k_flAmbient = 0.12;

// Tiles of 0.4 m with gaps of 0.1 m: one tile's centre is at (0.25, -0.25), and (0.5, -0.25) lies
// in a gap. The lamp is a square metre 1 m above the floor's centre, facing down; the head sees
// its back, which does not shine.
constexpr const char* k_pchFloor = R"({"type": "tilefloor", "properties": {"sgid": 1,
    "tile-size": 0.5, "tile-gap": 0.1, "outer-radius": 1, "color": [1, 1, 1]}})";
constexpr const char* k_pchLamp = R"({"type": "transform", "properties": {"sgid": 2,
    "translation": [0, 1, 0], "rotation": [0.7071068, 0.7071068, 0, 0]},
    "children": [{"type": "ltcquad", "properties": {"sgid": 3, "width": 1, "height": 1,
                                                     "color": [2, 2, 2]}}]})";

TEST_F(FloorScene, TilesAreLitByTheLampsAboveThem) {
    // A gap, and a point beyond the rim: only the room's dim lines may show there.
    const struct { float flX, flZ; } uncovered[] = {{0.5f, -0.25f}, {1.2f, 0}};
    const auto showsTile = [&](const HeadsetPicture_t& shown, double flLinear) {
        for (const auto& point : uncovered)
            if (!FloorPixel(shown, point.flX, point.flZ).IsNear(k_black, 60))
                return false;
        return FloorPixel(shown, 0.25f, -0.25f).IsNear(Grey(flLinear), 3);
    };
    const auto tile = [&](double flDiffuse) {
        return TileAt(0.25f, -0.25f, flDiffuse, k_flRoomReflection);
    };

    SendScene(k_pchFloor);
    // The application's last picture fades from the gaps first.
    EXPECT_TRUE(WaitForHeadsetPicture(
        [&](const HeadsetPicture_t& shown) { return showsTile(shown, tile(k_flAmbient)); }));

    // From the tile's centre, the lamp's edges are 0.25 m and 0.75 m away each way. The glaze
    // mirrors it there too.
    const double flShare = CornerFormFactor(0.25, 0.25, 1) + 2 * CornerFormFactor(0.25, 0.75, 1) +
                           CornerFormFactor(0.75, 0.75, 1);
    const double flGlint = 2 * GlintAt(0.25f, -0.25f, 1, {-0.5, -0.5, 0.5, 0.5});
    SendScene(std::string(R"({"children": [)") + k_pchFloor + ", " + k_pchLamp + "]}");
    const auto picture = WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        return showsTile(shown, tile(k_flAmbient + 2 * flShare) + flGlint);
    });
    EXPECT_TRUE(picture);
    if (picture && std::getenv("LUMETRA_TEST_PICTURE"))
        picture->SavePng(std::getenv("LUMETRA_TEST_PICTURE"));
}

/// A lamp of a square metre with its centre there, standing upright or lying flat.
std::string Lamp(float flHeight, float flY, float flZ, bool bFlat) {
    return R"({"type": "transform", "properties": {"sgid": 2, "translation": [0, )" +
           std::to_string(flY) + ", " + std::to_string(flZ) + R"(], "rotation": )" +
           (bFlat ? "[0.7071068, -0.7071068, 0, 0]" : "[1, 0, 0, 0]") +
           R"(}, "children": [{"type": "ltcquad", "properties": {"sgid": 3, "width": 1,
               "height": )" +
           std::to_string(flHeight) + R"(, "color": [2, 2, 2]}}]})";
}

TEST_F(FloorScene, OnlyWhatLiesAboveTheFloorLightsIt) {
    const auto sendLamp = [&](const std::string& sLamp) {
        SendScene(std::string(R"({"children": [)") + k_pchFloor + ", " + sLamp + "]}");
    };
    const Rgba_t ambient = Grey(TileAt(0.25f, -0.25f, k_flAmbient, k_flRoomReflection));
    SendScene(k_pchFloor);
    ASSERT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        return FloorPixel(shown, 0.25f, -0.25f).IsNear(ambient, 3);
    }));
    sendLamp(Lamp(1, 0.5f, -1, false));
    const auto upright = WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        return !FloorPixel(shown, 0.25f, -0.25f).IsNear(ambient, 6);
    });
    ASSERT_TRUE(upright);
    const Rgba_t lit = FloorPixel(*upright, 0.25f, -0.25f);

    sendLamp(Lamp(1, -1, 0, true));
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        return FloorPixel(shown, 0.25f, -0.25f).IsNear(ambient, 3);
    }));
    // Twice as tall, half of it under the floor: only the upper half shines on it.
    sendLamp(Lamp(2, 0, -1, false));
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        return FloorPixel(shown, 0.25f, -0.25f).IsNear(lit, 2);
    })) << lit;
}

TEST_F(FloorScene, ABlackFloorShowsTheRoomsReflectionAlone) {
    SendScene(R"({"type": "tilefloor", "properties": {"sgid": 1, "tile-size": 0.5, "tile-gap": 0.1,
        "outer-radius": 1, "color": [0, 0, 0]}})");
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        return FloorPixel(shown, 0.25f, -0.25f)
            .IsNear(Grey(TileAt(0.25f, -0.25f, 0, k_flRoomReflection)), 3);
    }));
}

/// A lamp of a square metre that high above the floor's centre, of that radiance, facing down or
/// up.
std::string OverheadLamp(int nRadiance, int nHeight, bool bFacingDown) {
    return R"({"type": "transform", "properties": {"sgid": 2, "translation": [0, )" +
           std::to_string(nHeight) + R"(, 0], "rotation": [0.7071068, )" +
           (bFacingDown ? "0.7071068" : "-0.7071068") +
           R"(, 0, 0]}, "children": [{"type": "ltcquad", "properties": {"sgid": 3, "width": 1,
               "height": 1, "color": [)" +
           std::to_string(nRadiance) + ", " + std::to_string(nRadiance) + ", " +
           std::to_string(nRadiance) + "]}}]}";
}

TEST_F(FloorScene, TheGlazeMirrorsTheLampsThatFaceIt) {
    constexpr const char* k_pchBlackFloor = R"({"type": "tilefloor", "properties": {"sgid": 1,
        "tile-size": 0.5, "tile-gap": 0.1, "outer-radius": 1, "color": [0, 0, 0]}})";
    const auto sendLamp = [&](const std::string& sLamp) {
        SendScene(std::string(R"({"children": [)") + k_pchBlackFloor + ", " + sLamp + "]}");
    };
    const double flRoom = TileAt(0.25f, -0.25f, 0, k_flRoomReflection);
    sendLamp(OverheadLamp(4, 1, true));
    const double flGlint = 4 * GlintAt(0.25f, -0.25f, 1, {-0.5, -0.5, 0.5, 0.5});
    ASSERT_GT(Grey(flRoom + flGlint).r, Grey(flRoom).r + 20) << "a glint that shows";
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        return FloorPixel(shown, 0.25f, -0.25f).IsNear(Grey(flRoom + flGlint), 3);
    })) << Grey(flRoom + flGlint);

    // Above the head, facing down and then turned over to shine at the ceiling; the head sees
    // its back.
    sendLamp(OverheadLamp(4, 2, true));
    const double flHigherGlint = 4 * GlintAt(0.25f, -0.25f, 2, {-0.5, -0.5, 0.5, 0.5});
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        return FloorPixel(shown, 0.25f, -0.25f).IsNear(Grey(flRoom + flHigherGlint), 3);
    })) << Grey(flRoom + flHigherGlint);
    sendLamp(OverheadLamp(4, 2, false));
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        return FloorPixel(shown, 0.25f, -0.25f).IsNear(Grey(flRoom), 3);
    }));
    SendScene(std::string(R"({"children": [)") + k_pchFloor + ", " + OverheadLamp(4, 2, false) +
              "]}");
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        return FloorPixel(shown, 0.25f, -0.25f)
            .IsNear(Grey(TileAt(0.25f, -0.25f, k_flAmbient, k_flRoomReflection)), 3);
    }));
}

TEST_F(FloorScene, LampsGlowInTheirColourOnTheSideThatShines) {
    ASSERT_EQ(DebugRequest(0, "pose 0 1.6 0 0 0 0"), "ok");
    const auto sendLamp = [&](const char* pchRotation) {
        SendScene(std::string(R"({"type": "transform", "properties": {"sgid": 2,
            "translation": [0, 1.6, -2], "rotation": )") +
                  pchRotation + R"(}, "children": [{"type": "ltcquad", "properties": {"sgid": 3,
                "width": 1, "height": 0.5, "color": [0.5, 0.25, 0.125]}}]})");
    };
    const Rgba_t glow{ToSrgbByte(0.5), ToSrgbByte(0.25), ToSrgbByte(0.125), 255};
    const auto lampPixel = [&](const HeadsetPicture_t& shown, float flX, float flY) {
        return GetHeadPointPixel(shown, *m_pSystem, Eye_Left, {{flX, flY, -2}});
    };
    sendLamp("[1, 0, 0, 0]");
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        // Its middle and near its corners; above it, the room.
        return lampPixel(shown, 0, 0).IsNear(glow, 2) &&
               lampPixel(shown, 0.45f, 0.2f).IsNear(glow, 2) &&
               lampPixel(shown, -0.45f, -0.2f).IsNear(glow, 2) &&
               lampPixel(shown, 0, 0.4f).IsNear(k_black, 60);
    })) << glow;
    // Turned round, its back faces the head.
    sendLamp("[0, 0, 1, 0]");
    EXPECT_TRUE(WaitForHeadsetPicture(
        [&](const HeadsetPicture_t& shown) { return lampPixel(shown, 0, 0).IsNear(k_black, 60); }));
}

/// The play area's walls, in their default colour.
size_t CountBoundsPixels(const HeadsetPicture_t& picture) {
    return std::count_if(picture.pixels.begin(), picture.pixels.end(), [](const Rgba_t& pixel) {
        return pixel.r < 60 && pixel.g > 120 && pixel.b > 120;
    });
}

TEST_F(FloorScene, TheScenesOptionsDimTheFloorAndHideTheWalls) {
    ASSERT_NO_FATAL_FAILURE(CommitSquarePlayArea(1.5f));
    ASSERT_EQ(DebugRequest(0, "pose 1.3 1.6 0 -90 0 0"), "ok");
    ASSERT_TRUE(WaitForHeadsetPicture(
        [](const HeadsetPicture_t& shown) { return CountBoundsPixels(shown) > 500; }));

    SendScene(std::string(R"({"children": [)") + k_pchFloor + R"(,
        {"type": "constructglobals", "properties": {"sgid": 4, "floor-color-mult": 0.5,
            "scene-reflection-mult": 2, "inhibit-bounds-rendering": true}}]})");
    EXPECT_TRUE(WaitForHeadsetPicture(
        [](const HeadsetPicture_t& shown) { return CountBoundsPixels(shown) == 0; }));
    ASSERT_EQ(DebugRequest(0, "pose 0 1.6 0 0 -90 0"), "ok");
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        return FloorPixel(shown, 0.25f, -0.25f)
            .IsNear(Grey(TileAt(0.25f, -0.25f, 0.5 * k_flAmbient, 2 * k_flRoomReflection)), 3);
    }));
}

/// The same room under its own night sky.
class FloorSceneUnderTheSky : public FloorScene {
protected:
    FloorSceneUnderTheSky() { SetSetting("lumetra", "background", ""); }
};

TEST_F(FloorSceneUnderTheSky, TheScenesSkyMultiplierDimsTheSky) {
    ASSERT_EQ(DebugRequest(0, "pose 0 1.6 0 0 60 0"), "ok");
    // The sky fades in as the application goes: it is taken once it has stayed the same for a
    // third of a second's pictures.
    constexpr uint64_t k_ulSettledPictures = 30;
    std::optional<HeadsetPicture_t> earlier;
    const auto sky = WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        const Rgba_t pixel = shown.AtEye(0);
        if (!earlier || pixel != earlier->AtEye(0)) {
            earlier = shown;
            return false;
        }
        return pixel.b > pixel.r + 8 && pixel.b > 12 &&
               shown.ulNumber >= earlier->ulNumber + k_ulSettledPictures;
    });
    ASSERT_TRUE(sky);
    const Rgba_t full = sky->AtEye(0);
    const auto half = [](uint8_t unSrgb) { return ToSrgbByte(ToLinear(unSrgb) / 2); };
    const Rgba_t dimmed{half(full.r), half(full.g), half(full.b), 255};

    SendScene(R"({"type": "constructglobals", "properties": {"sgid": 1, "skydome-mult": 0.5,
        "floor-color-mult": 1, "scene-reflection-mult": 1}})");
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        return shown.AtEye(0).IsNear(dimmed, 3);
    })) << full
        << " to " << dimmed;
}

/// The same room, with motes all round and a brighter picture of the room for the floor to mirror.
class FloorSceneWithMotes : public FloorScene {
protected:
    static constexpr uint8_t k_unMotes = 100;
    static constexpr uint8_t k_unFloorRoom = 200;

    FloorSceneWithMotes() {
        for (const auto& [pchName, unValue] :
             {std::pair{"motes.png", k_unMotes}, {"floorroom.png", k_unFloorRoom}}) {
            const std::vector<uint8_t> grey(8 * 4 * 3, unValue);
            EXPECT_TRUE(WritePngFile(TempPath(pchName), 8, 4, 3, grey.data()));
        }
        SetSetting("lumetra", "motes", TempPath("motes.png"));
        SetSetting("lumetra", "floorReflection", TempPath("floorroom.png"));
    }
};

TEST_F(FloorSceneWithMotes, TheMotesShineAllRound) {
    ASSERT_EQ(DebugRequest(0, "pose 0 1.6 0 0 0 0"), "ok");
    const Rgba_t motes{k_unMotes, k_unMotes, k_unMotes, 255};
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        return GetHeadPointPixel(shown, *m_pSystem, Eye_Left, {{0, 1, -2}}).IsNear(motes, 3) &&
               GetHeadPointPixel(shown, *m_pSystem, Eye_Right, {{-0.8f, 0.6f, -2}})
                   .IsNear(motes, 3);
    }));
}

TEST_F(FloorSceneWithMotes, TheFloorMirrorsItsOwnPictureOfTheRoom) {
    SendScene(R"({"type": "tilefloor", "properties": {"sgid": 1, "tile-size": 0.5, "tile-gap": 0.1,
        "outer-radius": 1, "color": [0, 0, 0]}})");
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        return FloorPixel(shown, 0.25f, -0.25f)
            .IsNear(Grey(TileAt(0.25f, -0.25f, 0, ToLinear(k_unFloorRoom))), 3);
    }));
}

} // namespace
