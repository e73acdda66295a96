/*
 * Runs the camera through the whole system: a simulated headset camera sends a picture of four
 * coloured quarters, the compositor decodes it, and the tests look for it in clients' frames, in
 * the headset's picture and on overlays. They steer the system with settings, mailbox messages to
 * the system layer and debug requests to the driver, then poll, because the effects come about in
 * other processes. A child process serves as a second client and answers requests line by line.
 * The camera's format has to be set before the system starts, and VR_Init comes before the
 * interface context and the mailbox. The later fixtures add GPU validation, older firmware and the
 * eye tracking's debug drawing.
 */
#include "generated_proto/vr_camera_messages.pb.h"
#include "support/sceneapp/sceneapp.h"
#include "support/system/playarea.h"
#include "support/system/runningsystem.h"
#include "tandril/internal/overlayinternal.h"
#include "tandril/internal/trackedcamerainternal.h"
#include "tandril/system.h"
#include "tandril/tandril_api.h"
#include "vrcommon/buffers/trackedcameraexternalservicestate.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

#include <algorithm>
#include <functional>
#include <vector>

using namespace support;
using namespace vr;

namespace {

TANDRIL_ACCESSOR(IVRTrackedCamera, Camera)
TANDRIL_ACCESSOR(IVROverlayInternal, OverlayInternal)

constexpr TrackedDeviceIndex_t k_unRightController = 2;

/// What the simulated camera sees, in the quarters of its picture: upper left first.
constexpr std::array<Rgba_t, 4> k_quarters{k_red, k_green, k_blue, k_white};
/// Chroma is shared by 2 x 2 pixels and the YUYV camera has its own response, so the colours
/// come within a few steps.
constexpr int k_nTolerance = 10;

// A frame as a client receives it. The pixels can be looked up only once the header is filled, as
// its width is the length of a row.
struct Frame_t {
    CameraFrameHeader_t header{};
    std::vector<Rgba_t> pixels;

    // Takes fractions of the width and height, which must be below 1. In a frame of 640 x 480,
    // At(0.5, 0.25) reads x 320 and y 120, which is pixel 77120.
    Rgba_t At(float flU, float flV) const {
        const auto x = static_cast<uint32_t>(flU * header.unWidth);
        const auto y = static_cast<uint32_t>(flV * header.unHeight);
        return pixels[y * header.unWidth + x];
    }

    // The quarters count from the upper left by rows: number 2 has remainder 0 and quotient 1, so
    // it is read at 0.3 across and 0.7 down. Both places keep well away from the borders at one
    // half.
    Rgba_t AtQuarter(size_t unQuarter) const {
        return At(unQuarter % 2 ? 0.7f : 0.3f, unQuarter / 2 ? 0.7f : 0.3f);
    }

    /// Whether each quarter of the picture shows its colour around its middle.
    bool ShowsTheQuarters() const {
        for (size_t i = 0; i < k_quarters.size(); ++i)
            if (!AtQuarter(i).IsNear(k_quarters[i], k_nTolerance))
                return false;
        return true;
    }

    std::string DescribeQuarters() const {
        // A failed test describes a default Frame_t when no frame came, and that has no pixel to
        // look up.
        if (pixels.empty())
            return "no frame";
        std::string sColors;
        for (size_t i = 0; i < k_quarters.size(); ++i)
            sColors += ::testing::PrintToString(AtQuarter(i)) + " ";
        return sColors;
    }
};

/// The newest frame of the stream, once the compositor has one.
std::optional<Frame_t> WaitForFrame(TrackedCameraHandle_t ulStream, ECameraFrameType eType,
                                    const std::function<bool(const Frame_t&)>& condition = {}) {
    uint32_t unWidth = 0, unHeight = 0, unSize = 0;
    // An error is anything but 0, so a frame type without a size ends the search before a buffer
    // is made.
    if (Camera()->GetFrameSize(0, eType, &unWidth, &unHeight, &unSize))
        return std::nullopt;
    Frame_t frame{.pixels = std::vector<Rgba_t>(size_t{unWidth} * unHeight)};
    const bool bCame = WaitFor([&] {
        // Each try copies over the same buffer, and the condition sees the frame just copied.
        // Without a condition the first frame that arrives will do; with one, frames that do not
        // meet it are passed over until the wait runs out.
        return Camera()->CopyVideoStreamFrame(ulStream, eType, frame.pixels.data(), unSize,
                                              &frame.header,
                                              sizeof(frame.header)) == VRTrackedCameraError_None &&
               (!condition || condition(frame));
    });
    return bCame ? std::optional(std::move(frame)) : std::nullopt;
}

/// The tangent of the angle from straight ahead, right or down, towards the camera's quarters'
/// middles.
constexpr float k_flQuarterTangent = 0.15f;

/// What an eye sees in that direction from the head.
Rgba_t GetPixelAhead(const HeadsetPicture_t& picture, EVREye eEye, float flTanX, float flTanDown) {
    float flLeft = 0, flRight = 0, flTop = 0, flBottom = 0;
    // The raw projection gives the tangents of the view's four edges, and each eye may have its
    // own. The same direction can therefore fall on different places in the two pictures.
    VRSystem()->GetProjectionRaw(eEye, &flLeft, &flRight, &flTop, &flBottom);
    // Turns a tangent into a fraction of the view: with edges at -1 and 1, a tangent of 0.15 lies
    // at 1.15 / 2, which is 0.575. Downwards counts as positive.
    return GetScenePixel(picture, eEye, (flTanX - flLeft) / (flRight - flLeft),
                         (flTanDown - flTop) / (flBottom - flTop));
}

/// Whether both eyes see each quarter's middle, a little off straight ahead, as given.
bool ShowsAtTheQuarters(const HeadsetPicture_t& picture,
                        const std::function<Rgba_t(Rgba_t)>& expectedOfQuarter) {
    // Both eyes and all four quarters have to match; the first that does not settles it.
    for (const EVREye eEye : {Eye_Left, Eye_Right}) {
        for (size_t i = 0; i < k_quarters.size(); ++i) {
            // Same numbering as in Frame_t::AtQuarter: quarter 1, the upper right, is looked for
            // at 0.15 across and -0.15 down.
            const float flTanX = i % 2 ? k_flQuarterTangent : -k_flQuarterTangent;
            const float flTanDown = i / 2 ? k_flQuarterTangent : -k_flQuarterTangent;
            if (!GetPixelAhead(picture, eEye, flTanX, flTanDown)
                     .IsNear(expectedOfQuarter(k_quarters[i]), k_nTolerance))
                return false;
        }
    }
    return true;
}

/// Whether both eyes see the camera's quarters in the directions from the head towards each
/// quarter's middle.
bool ShowsTheQuartersAhead(const HeadsetPicture_t& picture) {
    return ShowsAtTheQuarters(picture, [](Rgba_t quarter) { return quarter; });
}

/// Whether both eyes see the colour somewhere on the line where the camera's left quarters meet
/// its right ones, straight ahead, above and below.
bool ShowsOnTheMiddleEdge(const HeadsetPicture_t& picture, Rgba_t color) {
    for (const EVREye eEye : {Eye_Left, Eye_Right}) {
        // The two heights are those of the quarters' middles, away from the point where all four
        // quarters meet.
        for (const float flTanDown : {-k_flQuarterTangent, k_flQuarterTangent}) {
            bool bFound = false;
            // A line between two quarters is thin and need not fall exactly on the middle, so the
            // search goes across in small steps and stops at the first match.
            for (float flTanX = -0.05f; flTanX <= 0.05f && !bFound; flTanX += 0.0025f)
                bFound =
                    GetPixelAhead(picture, eEye, flTanX, flTanDown).IsNear(color, k_nTolerance);
            if (!bFound)
                return false;
        }
    }
    return true;
}

/// Streams the camera while the parent wants it, and says which frames it gets.
CHILD_PROCESS(Streamer) {
    TrackedCameraHandle_t ulStream = 0;
    // Leaves without having told the parent a line, so a parent that waits for the handle learns
    // that there is none.
    if (VR_Init(VRApplication_Overlay) || Camera()->AcquireVideoStreamingService(0, &ulStream))
        return 1;
    // The handle is the first line. A parent that has read it knows that the stream has been
    // acquired.
    TellParent(std::to_string(ulStream));
    // Each request gets exactly one line in answer, so the two sides stay in step. The loop ends
    // when the parent closes its end.
    while (const auto sRequest = HearParent()) {
        if (*sRequest == "release") {
            TellParent(std::to_string(Camera()->ReleaseVideoStreamingService(ulStream)));
            continue;
        }
        // Any request other than a release asks for a frame, and "none" is the answer when the
        // wait for one runs out.
        const auto frame = WaitForFrame(ulStream, CameraFrameType_Distorted);
        TellParent(frame ? std::to_string(frame->header.unFrameSequence) : "none");
    }
    return 0;
}

/// The simulated headset's camera sends frames in one format; the test's process is an overlay
/// application.
class CameraStream : public StoppedSystem, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        // Written while the system is still stopped, which is why the fixture builds on
        // StoppedSystem: the driver starts with the camera format of this run.
        SetSetting("driver_null", "camera", GetParam());
        StartSystem();
        ASSERT_EQ(VR_Init(VRApplication_Overlay), VRInitError_None);
        ASSERT_NE(Camera(), nullptr);
        // The mailbox is registered after this, through the context; the destructor takes the
        // three steps back in the opposite order.
        InitInterfaceContext(
            [](const char* pchName) { return VR_GetGenericInterface(pchName, nullptr); }, false);
        ASSERT_EQ(m_mailbox.Register("test"), VRMailboxError_None);
    }
    ~CameraStream() override {
        m_mailbox.Unregister();
        ClearInterfaceContext();
        VR_ShutdownInternal();
    }

    // Sends an object with a type and one member, such as {"type":
    // "set_camera_roomview_enabled_forsceneapps", "enabled": true}. Success means that the message
    // was sent, not that it has taken effect, so callers have to wait for the effect.
    EVRMailboxError SendToSystemLayer(const char* pchType, const char* pchKey,
                                      const Json::Value& value) {
        Json::Value message;
        message["type"] = pchType;
        message[pchKey] = value;
        return m_mailbox.SendJsonMessage(k_pchSystemLayerMailbox, message);
    }

    /// The view can be switched on once the system layer has read that it is enabled.
    void EnableRoomViewForSceneApps() {
        CSharedBlock<SystemLayerSharedState_t> systemLayer;
        ASSERT_TRUE(systemLayer.Init());
        // The message is sent again at each try, so one that came too early for the system layer
        // does not decide the outcome. The shared flag tells when it was taken in.
        ASSERT_TRUE(WaitFor([&] {
            SendToSystemLayer("set_camera_roomview_enabled_forsceneapps", "enabled", true);
            return systemLayer.Lock()->bRoomViewForSceneApps;
        }));
    }

    /// The colour, in sRGB, that the room view's styles give the camera's edges.
    void SetBoundsColorAtFullStrength(Rgba_t color) {
        // The settings take the channels as whole numbers from 0 to 255, in the same scale as the
        // pixels that the tests compare.
        SetSetting("camera", "cameraBoundsColorGammaR", int{color.r});
        SetSetting("camera", "cameraBoundsColorGammaG", int{color.g});
        SetSetting("camera", "cameraBoundsColorGammaB", int{color.b});
        SetSetting("camera", "cameraBoundsColorGammaA", int{color.a});
        SetSetting("camera", "cameraBoundsStrength", 255);
    }

    /// The driver's own account, unpaused.
    bool IsStreaming() {
        // A stream that is active but paused does not count, since no frames come from it.
        const auto state = Server().Request<VRMsg_TrackedCamera_IsVideoStreamActive>();
        return state.active() && !state.paused();
    }

    CVRMailbox m_mailbox;
};

// Follows the stream from acquisition to release, and checks the colours in both the distorted and
// the cropped picture.
TEST_P(CameraStream, ReachesAClientInItsColours) {
    TrackedCameraHandle_t ulStream = 0;
    ASSERT_EQ(Camera()->AcquireVideoStreamingService(0, &ulStream), VRTrackedCameraError_None);
    EXPECT_GT(ulStream, 3u) << "the compositor's own users have 1 to 3";

    // Waits for the right picture and not just for a frame, as the first ones need not show it
    // yet.
    const auto distorted =
        WaitForFrame(ulStream, CameraFrameType_Distorted,
                     [](const Frame_t& frame) { return frame.ShowsTheQuarters(); });
    // What follows the assertion runs only if it fails, so the second wait costs nothing in a good
    // run.
    ASSERT_TRUE(distorted)
        << "the quarters never showed, but "
        << WaitForFrame(ulStream, CameraFrameType_Distorted).value_or(Frame_t{}).DescribeQuarters();
    EXPECT_GT(distorted->header.unFrameSequence, 0u);
    EXPECT_NE(distorted->header.ulServerTimeTicks, 0u);

    // The lens bends the picture, but not across the quarters' borders.
    const auto undistorted =
        WaitForFrame(ulStream, CameraFrameType_UndistortedCropped,
                     [](const Frame_t& frame) { return frame.ShowsTheQuarters(); });
    EXPECT_TRUE(undistorted) << "the undistorted quarters never showed, but "
                             << WaitForFrame(ulStream, CameraFrameType_UndistortedCropped)
                                    .value_or(Frame_t{})
                                    .DescribeQuarters();

    EXPECT_EQ(Camera()->ReleaseVideoStreamingService(ulStream), VRTrackedCameraError_None);
    // The first release used the handle up, so the second must be told that it is no longer valid.
    EXPECT_EQ(Camera()->ReleaseVideoStreamingService(ulStream), VRTrackedCameraError_InvalidHandle);
}

TEST_P(CameraStream, ClientsAreToldThatTheRoomViewCanBeShown) {
    // The capability is asked for only after the system layer is up; before that the answer could
    // be no merely because it was too early.
    ASSERT_TRUE(WaitForLog("scenemixer.txt", "System layer initialized"));
    EXPECT_TRUE(OverlayInternal()->HasCameraRoomViewCapability());
}

// Five clients in a row are killed while they hold one of the four places. The last can succeed
// only if the places of the dead were given back.
TEST_P(CameraStream, AKilledClientsPlaceAmongTheUsersIsFreed) {
    CTrackedCameraExternalServiceState service;
    // The list is read under the block's lock, so it is not seen in the middle of a change.
    const auto isListed = [&](uint64_t ulUser) {
        const auto lock = service.Lock();
        return std::ranges::count(service.GetBlock()->rulUserIds, ulUser) != 0;
    };
    for (int nClient = 0; nClient < 5; ++nClient) {
        SCOPED_TRACE(nClient);
        CChildProcess other = StartChild("Streamer");
        const auto sStream = other.ReadLine();
        ASSERT_TRUE(sStream) << "a fifth client finds no place once four were lost";
        // Opened once, and only after the first client has its handle, when the service is sure to
        // be running.
        if (!service.IsOpen()) {
            ASSERT_TRUE(service.Init(ECameraStreamRole::Client, 0));
        }
        const uint64_t ulStream = std::stoull(*sStream);
        EXPECT_TRUE(isListed(ulStream));
        // Killed, the child has no chance to release its handle, so the compositor has to find out
        // by itself that the client is gone.
        other.Kill();
        EXPECT_TRUE(WaitFor([&] { return !isListed(ulStream); }));
    }
}

// Fills all four places, checks that one more client is refused without harm to the others, and
// then frees a place by killing a client.
TEST_P(CameraStream, AFifthClientIsRefusedUntilAPlaceIsFree) {
    std::vector<CChildProcess> others;
    for (int nClient = 0; nClient < 4; ++nClient) {
        others.push_back(StartChild("Streamer"));
        // Reading the handle makes sure that this child has its place before the next is started.
        ASSERT_TRUE(others.back().ReadLine()) << nClient;
    }
    // Any value but 0 will do, so that the 0 expected below must come from the refused call.
    TrackedCameraHandle_t ulStream = 1;
    EXPECT_EQ(Camera()->AcquireVideoStreamingService(0, &ulStream),
              VRTrackedCameraError_OperationFailed);
    EXPECT_EQ(ulStream, 0u);
    others[1].WriteLine("frame");
    EXPECT_NE(others[1].ReadLine(), "none") << "the others stream on";

    others[2].Kill();
    // The place is free only once the compositor has noticed the death, so the request is repeated
    // until it is granted.
    EXPECT_TRUE(WaitFor([&] {
        return Camera()->AcquireVideoStreamingService(0, &ulStream) == VRTrackedCameraError_None;
    }));
    EXPECT_TRUE(WaitForFrame(ulStream, CameraFrameType_Distorted));
}

// Makes the driver claim an impossible size and shows that the last good picture stays until it
// tells the truth again.
TEST_P(CameraStream, FramesThatClaimMoreThanTheirBlockHoldsAreDropped) {
    TrackedCameraHandle_t ulStream = 0;
    ASSERT_EQ(Camera()->AcquireVideoStreamingService(0, &ulStream), VRTrackedCameraError_None);
    const auto showsTheQuarters = [](const Frame_t& frame) { return frame.ShowsTheQuarters(); };
    // The good picture has to be there first, because it is what clients should go on seeing while
    // frames are dropped.
    ASSERT_TRUE(WaitForFrame(ulStream, CameraFrameType_Distorted, showsTheQuarters));

    ASSERT_EQ(DebugRequest(0, "camera_claimed_size 1000000000"), "ok");
    // The picture turns blue after the false claim has begun. If one of the bad frames came
    // through, it would show as blue instead of the quarters.
    ASSERT_EQ(DebugRequest(0, "camera 0 0 255"), "ok");
    // Waits until frames are known to have been dropped, so that the picture read next is not
    // simply one from before.
    ASSERT_TRUE(WaitForLog("scenemixer.txt", "Dropping camera frames"));
    const auto kept = WaitForFrame(ulStream, CameraFrameType_Distorted);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->ShowsTheQuarters()) << "no frame of the lying driver's came through";

    ASSERT_EQ(DebugRequest(0, "camera_claimed_size true"), "ok");
    // The blue chosen earlier arrives at last, which proves that these are new frames and not the
    // kept one.
    EXPECT_TRUE(WaitForFrame(ulStream, CameraFrameType_Distorted, [](const Frame_t& frame) {
        for (size_t i = 0; i < k_quarters.size(); ++i)
            if (!frame.AtQuarter(i).IsNear(k_blue, k_nTolerance))
                return false;
        return true;
    })) << "frames of the right size come through again";
}

// Turns the room view on and then off again over an otherwise black picture.
TEST_P(CameraStream, ShowsTheRoomAroundTheUserWhenAsked) {
    ASSERT_EQ(DebugRequest(0, "pose 0 1.6 0"), "ok");
    // Style 4 shows the camera's picture unchanged, so its colours can be compared directly.
    SetSetting("camera", "roomViewStyle", 4);
    SetSetting("camera", "roomView", 1);
    ASSERT_NO_FATAL_FAILURE(EnableRoomViewForSceneApps());

    EXPECT_TRUE(WaitForHeadsetPicture(ShowsTheQuartersAhead))
        << "the camera's quarters never showed";

    ASSERT_EQ(SendToSystemLayer("set_camera_roomview_enabled_forsceneapps", "enabled", false),
              VRMailboxError_None);
    // Asks for black as well as for the quarters' absence, since a picture that was merely wrong
    // would also lack the quarters.
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        return !ShowsTheQuartersAhead(picture) && picture.AtEye(0).IsNear(k_black, k_nTolerance);
    }));
}

/// How a room view style shows the camera's picture: the quarters' middles, and whether the line
/// between them shows in the bounds colour.
struct RoomViewStyle_t {
    int32_t nStyle;
    // Takes the camera's colour of a quarter and gives the one that the headset should show there.
    std::function<Rgba_t(Rgba_t)> atQuarter;
    bool bEdgesInColor;
};

/// In sRGB, half the light of a full channel.
Rgba_t AtHalfLight(Rgba_t full) {
    // Half of full light is about 0.735 in sRGB, and 255 times that is 188 when rounded. White
    // becomes 188, 188, 188 and red 188, 0, 0. This holds only for channels that are either 0 or
    // 255.
    const auto Half = [](uint8_t ucChannel) { return static_cast<uint8_t>(ucChannel ? 188 : 0); };
    return {Half(full.r), Half(full.g), Half(full.b), 255};
}

TEST_P(CameraStream, EachRoomViewStyleShowsTheCamerasEdgesOrPictureInTheBoundsColour) {
    // Half a full channel's light, so that a colour taken for sRGB where it should be linear
    // shows.
    constexpr Rgba_t k_orange{255, 188, 0, 255};
    SetBoundsColorAtFullStrength(k_orange);
    ASSERT_EQ(DebugRequest(0, "pose 0 1.6 0"), "ok");
    SetSetting("camera", "roomView", 1);
    ASSERT_NO_FATAL_FAILURE(EnableRoomViewForSceneApps());

    // The table names the look that each style must have; a style without edges in colour is
    // checked for their absence.
    const RoomViewStyle_t styles[] = {
        // The bounds colour where the picture has edges, and nothing elsewhere.
        {1, [](Rgba_t) { return k_black; }, true},
        // The picture at half its light, with its edges in the bounds colour.
        {2, AtHalfLight, true},
        // The picture alone at half its alpha.
        {3, AtHalfLight, false},
        {4, [](Rgba_t quarter) { return quarter; }, false},
    };
    for (const RoomViewStyle_t& style : styles) {
        SCOPED_TRACE("style " + std::to_string(style.nStyle));
        // The style is changed while the view is on, so each round also shows that a running view
        // takes up the new setting.
        SetSetting("camera", "roomViewStyle", style.nStyle);
        EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
            // The edges are compared with the flag, so styles 3 and 4 fail if an orange line shows
            // where none belongs.
            return ShowsAtTheQuarters(picture, style.atQuarter) &&
                   ShowsOnTheMiddleEdge(picture, k_orange) == style.bEdgesInColor;
        })) << "quarters ahead: "
            << ::testing::PrintToString(GetPixelAhead(*GetHeadsetPicture(), Eye_Left,
                                                      -k_flQuarterTangent, -k_flQuarterTangent));
    }
}

// Here the camera is shown by the play area's walls and not by the room view, so it has to come
// and go with the distance to a wall.
TEST_P(CameraStream, WithTheBoundsTheCamerasEdgesShowAsTheWallsFadeIn) {
    SetSetting("camera", "enableCameraForCollisionBounds", true);
    SetSetting("camera", "cameraBoundsColorGammaR", 255);
    SetSetting("camera", "cameraBoundsColorGammaG", 188);
    SetSetting("camera", "cameraBoundsColorGammaB", 0);
    SetSetting("camera", "cameraBoundsStrength", 255);
    ASSERT_NO_FATAL_FAILURE(CommitSquarePlayArea(1.5f));
    // The walls have to be live before the head is moved, or the first look could come before
    // there is anything to approach.
    ASSERT_TRUE(WaitForLiveWalls(4));
    // Orange of any strength, above the walls' rail at eye height, where they are cyan and the
    // rest dark.
    const auto ShowsOrangeEdges = [](const HeadsetPicture_t& picture) {
        for (const EVREye eEye : {Eye_Left, Eye_Right}) {
            bool bFound = false;
            for (float flTanX = -0.05f; flTanX <= 0.05f && !bFound; flTanX += 0.0025f) {
                // Negative is upwards, so this looks well above the eyes' height while it searches
                // across the middle edge.
                const Rgba_t pixel = GetPixelAhead(picture, eEye, flTanX, -0.5f);
                // Compares the channels with each other, as the strength varies while the walls
                // fade. Orange at half strength, 128, 94, 0, passes; cyan has less red than green
                // and fails, and dark pixels fall short of 60.
                bFound = pixel.r > 60 && pixel.r > pixel.g + 20 && pixel.g > pixel.b + 20;
            }
            if (!bFound)
                return false;
        }
        return true;
    };

    // Facing a wall, near it and then away from it.
    for (const auto& [pchHead, bShown] :
         {std::pair{"pose 1.3 1.6 0 -90 0 0", true}, std::pair{"pose 0 1.6 0 -90 0 0", false}}) {
        SCOPED_TRACE(pchHead);
        // The head is near the wall first, so the second round shows that edges which were visible
        // go away again.
        ASSERT_EQ(DebugRequest(0, pchHead), "ok");
        EXPECT_TRUE(WaitForHeadsetPicture(
            [&](const HeadsetPicture_t& picture) { return ShowsOrangeEdges(picture) == bShown; }));
    }
}

// Places the camera's picture as a quad in an overlay's scene, and checks that the camera runs
// only for as long as the quad is there.
TEST_P(CameraStream, AQuadOfTheSceneGraphShowsTheCameraWhilePlaced) {
    CSharedBlock<SystemLayerSharedState_t> systemLayer;
    ASSERT_TRUE(systemLayer.Init());
    VROverlayHandle_t ulOwner = 0;
    // The scene needs an owner: the key "page" given here is the one that the message below names.
    ASSERT_EQ(SharedOverlay_Create(*systemLayer.Lock(), "page", "Page", ulOwner),
              VROverlayError_None);
    // The scene is set into the message as text, so it has to be valid JSON by itself.
    const auto sendScene = [&](const std::string& sScene) {
        return m_mailbox.SendMessage(k_pchSystemLayerMailbox,
                                     R"({"type": "update_scene_graph", "owning_overlay_key": "page",
                                         "scene_graph": )" +
                                         sScene + "}");
    };
    // A metre square, 2 m ahead of the head: each quarter's middle is 0.125 off straight ahead.
    ASSERT_EQ(sendScene(R"({"type": "transform", "properties": {"sgid": 1,
        "translation": [0, 0, -2], "parent-path": "/user/head"},
        "children": [{"type": "videocapturequad", "properties": {"sgid": 2, "width": 1,
                                                                 "height": 1}}]})"),
              VRMailboxError_None);
    EXPECT_TRUE(WaitForHeadsetPicture(ShowsTheQuartersAhead))
        << "the camera's quarters never showed on the quad";
    EXPECT_TRUE(IsStreaming());

    // An empty scene replaces the old one, and the quad goes with it.
    ASSERT_EQ(sendScene("{}"), VRMailboxError_None);
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        return !ShowsTheQuartersAhead(picture) && picture.AtEye(0).IsNear(k_black, k_nTolerance);
    })) << "the quad stayed after the scene dropped it";
    // The test itself never acquired the stream, so with the quad gone nobody is left to use the
    // camera. The stop may take a moment, hence the wait.
    EXPECT_TRUE(WaitFor([&] { return !IsStreaming(); }))
        << "the camera streams on without anyone to show it";
}

// Two clients hold the stream at once. When the child releases its handle, the test's own must go
// on receiving frames.
TEST_P(CameraStream, OneClientLettingGoLeavesTheStreamToTheOther) {
    CChildProcess other = StartChild("Streamer");
    const auto sOtherStream = other.ReadLine();
    ASSERT_TRUE(sOtherStream);
    TrackedCameraHandle_t ulStream = 0;
    ASSERT_EQ(Camera()->AcquireVideoStreamingService(0, &ulStream), VRTrackedCameraError_None);
    EXPECT_NE(std::to_string(ulStream), *sOtherStream) << "each client has its own handle";

    other.WriteLine("frame");
    EXPECT_NE(other.ReadLine(), "none");
    other.WriteLine("release");
    EXPECT_EQ(other.ReadLine(), std::to_string(VRTrackedCameraError_None))
        << "a good release succeeds while another client streams";

    // Taken after the other client has let go, as the mark from which the stream must move on.
    const auto first = WaitForFrame(ulStream, CameraFrameType_Distorted);
    ASSERT_TRUE(first);
    EXPECT_TRUE(WaitForFrame(ulStream, CameraFrameType_Distorted, [&](const Frame_t& frame) {
        // A greater number means a new frame; copying the old one again would give the same number
        // and not count.
        return frame.header.unFrameSequence > first->header.unFrameSequence;
    })) << "the stream goes on";
    EXPECT_EQ(Camera()->ReleaseVideoStreamingService(ulStream), VRTrackedCameraError_None);
    // Ends the child's loop, so that it returns 0 and does not have to be killed.
    other.CloseInput();
    EXPECT_EQ(other.Wait(), 0);
}

// Opens and closes the dashboard by message and follows the small camera window through the shared
// overlay state.
TEST_P(CameraStream, AWindowOnTheControllerThatOpensTheDashboardShowsTheRoom) {
    SetSetting("camera", "showOnController", true);
    CSharedBlock<SystemLayerSharedState_t> systemLayer;
    ASSERT_TRUE(systemLayer.Init());
    // Built by hand, as this message needs two members besides its type and SendToSystemLayer adds
    // just one.
    const auto showDashboard = [&](bool bVisible) {
        Json::Value message;
        message["type"] = "set_dashboard_visibility";
        message["visible"] = bVisible;
        message["tracked_device_index"] = k_unRightController;
        return m_mailbox.SendJsonMessage(k_pchSystemLayerMailbox, message);
    };
    /// Its state bits, alpha and texture; nothing while there is no window.
    const auto readWindow = [&]() -> std::optional<SystemLayerOverlay_t> {
        // The overlay is copied out while the lock is held, so its state bits, alpha and texture
        // belong to the same moment.
        const auto pState = systemLayer.Lock();
        VROverlayHandle_t ulOverlay = 0;
        if (SharedOverlay_Find(*pState, "Tandril.TrackedCameraPIP", ulOverlay))
            return std::nullopt;
        return *pState->GetOverlay(ulOverlay);
    };
    // The window has to exist before the dashboard opens, but hidden; the later checks then see it
    // appear and not be created.
    ASSERT_TRUE(WaitFor([&] { return readWindow().has_value(); }));
    EXPECT_FALSE(readWindow()->ucStateBits & OverlayState_Shown);

    ASSERT_EQ(showDashboard(true), VRMailboxError_None);
    EXPECT_TRUE(WaitFor([&] {
        auto window = readWindow();
        // Shown is not enough: the fade must have reached an alpha of 1 and the current slot must
        // have a texture.
        return window && (window->ucStateBits & OverlayState_Shown) && window->fAlpha == 1 &&
               window->GetCurrentSlot().ulTexture != 0 && window->fColor[0] == 1;
    })) << "the window never faded in with the camera's picture";
    EXPECT_EQ(readWindow()->fWidthInMeters, 0.15f);
    // The window follows the device named in the message that opened the dashboard.
    EXPECT_EQ(readWindow()->unTrackedDevice, k_unRightController);

    ASSERT_EQ(showDashboard(false), VRMailboxError_None);
    EXPECT_TRUE(WaitFor([&] {
        const auto window = readWindow();
        // The window still exists after closing. It counts as gone when it is neither marked as
        // shown nor has any alpha left.
        return window && !(window->ucStateBits & OverlayState_Shown) && window->fAlpha == 0;
    }));
}

// Runs each test of the suite once per format. SetUp hands the name to the simulated camera.
INSTANTIATE_TEST_SUITE_P(Formats, CameraStream, testing::Values("nv12", "yuyv", "jpeg"));

/// The compositor runs under the Vulkan validation layer, whose every finding in its log is a
/// fault of ours: an object freed or changed while the GPU still uses it, a missing barrier.
class ValidatedCameraStream : public CameraStream {
protected:
    void SetUp() override {
        // Set before the base class starts the system, because a process gets its environment when
        // it is started.
        SetVariable("LUMETRA_VKVALIDATION", "1");
        CameraStream::SetUp();
    }
};

// Runs the room view and a client's stream side by side, takes both down, and then expects the
// compositor's log to hold no finding.
TEST_P(ValidatedCameraStream, TheRoomViewAndAClientsStreamBreakNoRuleOfTheGpu) {
    constexpr std::string_view k_svChecked = "are checked by VK_LAYER_KHRONOS_validation";
    constexpr std::string_view k_svMissing = "are not checked: VK_LAYER_KHRONOS_validation";
    // The compositor says one or the other when it is ready. Until one of the lines is there, a
    // count of 0 for the missing layer would mean nothing.
    ASSERT_TRUE(WaitFor([&] {
        return CountLogLines("scenemixer.txt", k_svChecked) +
                   CountLogLines("scenemixer.txt", k_svMissing) >
               0;
    }));
    // Without the layer there would be no findings to count and the test would pass for nothing,
    // so it is skipped instead.
    if (CountLogLines("scenemixer.txt", k_svMissing) > 0)
        GTEST_SKIP() << "The Vulkan validation layer is missing: install vulkan-validationlayers";

    // Decoding, undistorting, the edge filter and the view drawn with each frame: the first
    // style shows the camera's edges alone, in the bounds colour.
    constexpr Rgba_t k_orange{255, 188, 0, 255};
    SetBoundsColorAtFullStrength(k_orange);
    SetSetting("camera", "roomViewStyle", 1);
    TrackedCameraHandle_t ulStream = 0;
    // The client's stream is opened before the view, so that both use the camera's textures at the
    // same time.
    ASSERT_EQ(Camera()->AcquireVideoStreamingService(0, &ulStream), VRTrackedCameraError_None);
    ASSERT_EQ(DebugRequest(0, "pose 0 1.6 0"), "ok");
    SetSetting("camera", "roomView", 1);
    ASSERT_NO_FATAL_FAILURE(EnableRoomViewForSceneApps());
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
        return ShowsOnTheMiddleEdge(picture, k_orange);
    })) << "the camera's edges never showed";
    EXPECT_TRUE(WaitForFrame(ulStream, CameraFrameType_UndistortedCropped,
                             [](const Frame_t& frame) { return frame.ShowsTheQuarters(); }));

    // Taking things down belongs to the test: this is where an object could be freed while the GPU
    // still uses it.
    ASSERT_EQ(SendToSystemLayer("set_camera_roomview_enabled_forsceneapps", "enabled", false),
              VRMailboxError_None);
    EXPECT_TRUE(WaitForHeadsetPicture([](const HeadsetPicture_t& picture) {
        return picture.AtEye(0).IsNear(k_black, k_nTolerance);
    }));
    EXPECT_EQ(Camera()->ReleaseVideoStreamingService(ulStream), VRTrackedCameraError_None);
    // Counted last, after the view has gone and the handle is released, so that their findings are
    // included. On failure the whole log is printed.
    EXPECT_EQ(CountLogLines("scenemixer.txt", "[gpu validation]"), 0u)
        << ReadFile(LogPath("scenemixer.txt"));
}

// A suite derived from another does not take over its instantiation, so the formats are named once
// more.
INSTANTIATE_TEST_SUITE_P(Formats, ValidatedCameraStream, testing::Values("nv12", "yuyv", "jpeg"));

// Pairs the debug command that sets one part's firmware with the text that the compositor must
// then write to its log.
struct OldFirmware_t {
    const char* pchCommand;
    const char* pchLog;
};

/// The headset's firmware is one step older than the room view needs, in one of its parts.
class OldFirmware : public RunningSystem, public testing::WithParamInterface<OldFirmware_t> {
protected:
    void SetUp() override {
        RunningSystem::SetUp();
        // The system is already running when the firmware is changed, so the compositor has to
        // take in the new value while it runs.
        ASSERT_EQ(DebugRequest(0, GetParam().pchCommand), "ok");
        ASSERT_EQ(VR_Init(VRApplication_Overlay), VRInitError_None);
    }
    ~OldFirmware() override { VR_ShutdownInternal(); }
};

// Old firmware costs the room view alone: the log names the part, yet a client still gets the
// camera's picture in its right colours.
TEST_P(OldFirmware, TurnsTheRoomViewOffButTheCameraStreamsOn) {
    EXPECT_TRUE(WaitForLog("scenemixer.txt", GetParam().pchLog));
    TrackedCameraHandle_t ulStream = 0;
    ASSERT_EQ(Camera()->AcquireVideoStreamingService(0, &ulStream), VRTrackedCameraError_None);
    EXPECT_TRUE(WaitForFrame(ulStream, CameraFrameType_Distorted,
                             [](const Frame_t& frame) { return frame.ShowsTheQuarters(); }));
}

TEST_P(OldFirmware, ClientsAreToldThatTheRoomViewCannotBeShown) {
    // Waits for the same line as the test with good firmware, so the no comes from the firmware
    // and not from asking too early.
    ASSERT_TRUE(WaitForLog("scenemixer.txt", "System layer initialized"));
    EXPECT_FALSE(OverlayInternal()->HasCameraRoomViewCapability());
}

// Each case sets a single part, so a check that is missing for one of them is not hidden by
// another.
INSTANTIATE_TEST_SUITE_P(Parts, OldFirmware,
                         testing::Values(OldFirmware_t{"camera_firmware fpga 259",
                                                       "incompatible FPGA firmware"},
                                         OldFirmware_t{"camera_firmware headset 1447390111",
                                                       "incompatible HMD firmware"},
                                         OldFirmware_t{"camera_firmware camera 8590196808",
                                                       "incompatible camera firmware"}));

/// The test's process is an overlay application, and sends the system layer its messages.
class DebugLines : public RunningSystem {
protected:
    void SetUp() override {
        RunningSystem::SetUp();
        ASSERT_EQ(VR_Init(VRApplication_Overlay), VRInitError_None);
        ASSERT_EQ(DebugRequest(0, "pose 0 1.6 0"), "ok");
        // The context comes before the mailbox is registered, and the destructor undoes both in
        // reverse before it shuts the library down.
        InitInterfaceContext(
            [](const char* pchName) { return VR_GetGenericInterface(pchName, nullptr); }, false);
        ASSERT_EQ(m_mailbox.Register("test"), VRMailboxError_None);
    }
    ~DebugLines() override {
        m_mailbox.Unregister();
        ClearInterfaceContext();
        VR_ShutdownInternal();
    }

    // The mode travels as text and not as a number: {"type": "set_eye_tracking_debug_mode",
    // "mode": "2"}.
    EVRMailboxError SetMode(const char* pchType, const char* pchMode) {
        Json::Value message;
        message["type"] = pchType;
        message["mode"] = pchMode;
        return m_mailbox.SendJsonMessage(k_pchSystemLayerMailbox, message);
    }

    CVRMailbox m_mailbox;
};

/// Whether a reddish line shows near the middle of both eyes' views.
bool ShowsRedAhead(const HeadsetPicture_t& picture) {
    for (const int nEye : {0, 1}) {
        bool bFound = false;
        // Walks a grid over the middle of the view, 20 steps to a row: step 45 looks at 0.45
        // across and 0.42 down. The last step, 400, begins a row at 0.6.
        for (int nStep = 0; nStep <= 400 && !bFound; ++nStep) {
            const Rgba_t pixel =
                picture.AtEye(nEye, 0.4f + 0.01f * (nStep % 20), 0.4f + 0.01f * (nStep / 20));
            // Asks for strong red with little green and blue, so white or grey parts of the
            // picture do not count, while a line softened at its rim still can.
            bFound = pixel.r > 120 && pixel.g < 90 && pixel.b < 90;
        }
        if (!bFound)
            return false;
    }
    return true;
}

TEST_F(DebugLines, TheGazePointIsCircledWhenAsked) {
    // There must be no red to begin with, or the circle found later could be something that was
    // there all along.
    ASSERT_TRUE(WaitForHeadsetPicture([](const auto& picture) { return !ShowsRedAhead(picture); }));
    ASSERT_EQ(SetMode("set_eye_tracking_debug_mode", "3"), VRMailboxError_None);
    // Follows the other mode at once, without a wait between them, so what is awaited below is the
    // picture after the last message.
    ASSERT_EQ(SetMode("set_eye_tracking_debug_mode", "2"), VRMailboxError_None);
    EXPECT_TRUE(WaitForHeadsetPicture(ShowsRedAhead)) << "no circle around the gaze point";
    ASSERT_EQ(SetMode("set_eye_tracking_debug_mode", "0"), VRMailboxError_None);
    // Mode 0 must take the drawing away again, which also shows that the red came from the debug
    // mode.
    EXPECT_TRUE(WaitForHeadsetPicture([](const auto& picture) { return !ShowsRedAhead(picture); }));
}

} // namespace
