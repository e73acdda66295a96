/*
 * Checks overlays by what reaches the headset's picture. A test makes overlay calls through the
 * client interfaces, then waits for a picture in which points fixed to the head, projected into
 * each eye, have the expected colours. The compositor works at its own pace, so almost every check
 * waits for a picture instead of looking once. Most fixtures put a scene of one plain colour per
 * eye behind the overlay, so a missing or misplaced panel shows as red or green. Settings are made
 * in the fixtures' constructors, before SetUp starts the system.
 */
#include "gpu/device.h"
#include "support/sceneapp/headoverlay.h"
#include "support/sceneapp/sceneapp.h"
#include "support/system/runningsystem.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/images/png.h"
#include "vrcommon/mailbox/vrmailbox.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcommon/sharedstate/systemlayerstate.h"
#include "vrcommon/vrrenderer/shadertable.h"
#include "vrcore/files.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

using namespace support;
using namespace vr;

namespace {

// Even, so that the quadrants are equal, and half of it is the side of the subview that covers
// exactly one of them.
constexpr uint32_t k_unSide = 64;
constexpr Rgba_t k_yellow{255, 255, 0, 255};
/// None of them is a colour of the scene, the top row first.
constexpr std::array<Rgba_t, 4> k_quadrants{k_blue, k_white, k_black, k_yellow};

/// In the head's space, when the overlay is shown ahead of it.
constexpr HmdVector3_t k_quadrantCentres[4] = {
    {{-0.25f, 0.25f, -2}}, {{0.25f, 0.25f, -2}}, {{-0.25f, -0.25f, -2}}, {{0.25f, -0.25f, -2}}};

// Rows run from the top, left to right, as in k_quadrants. The divisions round down to 0 or 1
// before the row is doubled: x = 40, y = 10 gives 10 * 2 / 64 * 2 + 40 * 2 / 64 = 0 + 1, white,
// and x = 10, y = 40 gives 2 + 0, black.
std::vector<Rgba_t> MakeQuadrants() {
    std::vector<Rgba_t> pixels(k_unSide * k_unSide);
    for (uint32_t y = 0; y < k_unSide; ++y)
        for (uint32_t x = 0; x < k_unSide; ++x)
            pixels[y * k_unSide + x] = k_quadrants[y * 2 / k_unSide * 2 + x * 2 / k_unSide];
    return pixels;
}

/// All zero when none comes.
VREvent_t WaitForOverlayEvent(VROverlayHandle_t ulOverlay, EVREventType eType) {
    // Each try takes one event off the overlay's queue, and events of other types are dropped on
    // the way. A test that needs two types must therefore wait for them in the order in which they
    // come.
    VREvent_t event{};
    const bool bCame = WaitFor([&] {
        return VROverlay()->PollNextOverlayEvent(ulOverlay, &event, sizeof(event)) &&
               event.eType == eType;
    });
    // After a timeout, event may still hold the last one of another type. The blank event keeps
    // that from passing for a hit, and its handle of 0 is what the callers test for.
    return bCame ? event : VREvent_t{};
}

/// A metre wide and two metres ahead.
EVROverlayError ShowAheadOfTheHead(VROverlayHandle_t ulOverlay) {
    // A square image then reaches from -0.5 to 0.5 both ways, which puts the middles of its
    // quarters 0.25 from the axes, as k_quadrantCentres has them.
    return ShowRelativeToTheHead(ulOverlay, 1, Matrix34_FromTranslation({{0, 0, -2}}));
}

/// Shows the quadrants, and is killed while it holds the overlays' block.
CHILD_PROCESS(LockingOwner) {
    // Talks with the test in a fixed order: it sends the overlay's handle, waits for "lock",
    // answers "locked" and then waits to be killed. If the setup fails it leaves without a line,
    // and the parent reads that as handle 0.
    VROverlayHandle_t ulOverlay = 0;
    const std::vector<Rgba_t> quadrants = MakeQuadrants();
    if (VR_Init(VRApplication_Overlay) ||
        VROverlay()->CreateOverlay("owner.quadrants", "Quadrants", &ulOverlay) ||
        VROverlay()->SetOverlayRaw(ulOverlay, quadrants.data(), k_unSide, k_unSide, 4) ||
        ShowAheadOfTheHead(ulOverlay))
        return 1;
    TellParent(std::to_string(ulOverlay));
    if (HearParent() != "lock")
        return 1;
    CSharedBlock<SystemLayerSharedState_t> block;
    if (!block.Init())
        return 1;
    // Held by this local until the function returns. The wait after "locked" keeps the function
    // from returning, so the kill comes before any destructor could release the block.
    const auto pLocked = block.Lock();
    TellParent("locked");
    HearParent();
    return 0;
}

/// Finds the test's overlay by its key written otherwise, and tries to take it away.
CHILD_PROCESS(Stranger) {
    VROverlayHandle_t ulOverlay = 0;
    // The errors count as true when they are not None, so the first failure ends the child with no
    // output. The overlay was created as "test.quadrants", so finding it shows that upper and
    // lower case are alike in a key.
    if (VR_Init(VRApplication_Overlay) || VROverlay()->FindOverlay("TEST.Quadrants", &ulOverlay))
        return 1;
    // The error goes to the parent as a number, since the parent is the one that judges it.
    TellParent(std::to_string(VROverlay()->DestroyOverlay(ulOverlay)));
    VR_ShutdownInternal();
    return 0;
}

/// The test's process is an overlay application beside a scene application, which shows red to
/// the left eye and green to the right.
class RunningOverlays : public RunningSystem {
protected:
    // The scene must be seen in both eyes before the overlay exists, so that each test starts from
    // a known background. The overlay has no image and is not shown yet; the tests do both.
    void SetUp() override {
        RunningSystem::SetUp();
        m_app.emplace();
        ASSERT_EQ(VR_Init(VRApplication_Overlay), VRInitError_None);
        ASSERT_TRUE(WaitForEyes(k_red, k_green));
        ASSERT_EQ(VROverlay()->CreateOverlay("test.quadrants", "Quadrants", &m_ulOverlay),
                  VROverlayError_None);
    }
    // Runs before the members are destroyed, so the client disconnects while the scene application
    // is still there.
    ~RunningOverlays() override { VR_ShutdownInternal(); }

    /// Where the lens shows a point that is fixed to the head, in metres.
    static Rgba_t PixelOfHeadPoint(const HeadsetPicture_t& picture, EVREye eEye,
                                   const HmdVector3_t& vInHead) {
        // The two eyes sit at different places, so one point in the head's space falls on a
        // different pixel in each. VRSystem() is dereferenced, so VR_Init must have succeeded
        // before.
        return GetHeadPointPixel(picture, *VRSystem(), eEye, vInHead);
    }

    /// The first picture in which the quadrants' centres show those colours in both eyes.
    std::optional<HeadsetPicture_t>
    WaitForQuadrants(const std::array<Rgba_t, 4>& expected,
                     const std::function<bool(const HeadsetPicture_t&)>& andAlso = {}) {
        constexpr int nTolerance = 2;
        // Both eyes and all four centres must match in one and the same picture, so a panel drawn
        // for one eye only, or caught halfway through a change, does not count. The result is
        // empty if no such picture comes in time.
        return WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
            for (const EVREye eEye : {Eye_Left, Eye_Right})
                for (size_t i = 0; i < expected.size(); ++i)
                    if (!PixelOfHeadPoint(picture, eEye, k_quadrantCentres[i])
                             .IsNear(expected[i], nTolerance))
                        return false;
            // Asked only once the quadrants match, and about the same picture, so both conditions
            // hold together. Without a function the quadrants alone decide.
            return !andAlso || andAlso(picture);
        });
    }

    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on and
    // fails at its next wait.
    void ShowHeadLocked() { ASSERT_EQ(ShowAheadOfTheHead(m_ulOverlay), VROverlayError_None); }

    std::optional<CSceneApp> m_app;
    VROverlayHandle_t m_ulOverlay = 0;
};

TEST_F(RunningOverlays, RawPixelsAppearWhereTheOverlayIsInBothEyes) {
    const std::vector<Rgba_t> quadrants = MakeQuadrants();
    ASSERT_EQ(VROverlay()->SetOverlayRaw(m_ulOverlay, quadrants.data(), k_unSide, k_unSide, 4),
              VROverlayError_None);
    // Waits for the image before the overlay is shown. A handle of 0 means that the event did not
    // come.
    EXPECT_NE(WaitForOverlayEvent(m_ulOverlay, VREvent_ImageLoaded).data.overlay.ulOverlayHandle,
              0u);
    ShowHeadLocked();
    ASSERT_TRUE(WaitForQuadrants(k_quadrants));

    // Outside the panel the scene goes on.
    const auto picture = GetHeadsetPicture();
    ASSERT_TRUE(picture);
    // The panel's top edge is at 0.5, so this point is a quarter of a metre above it.
    EXPECT_EQ(PixelOfHeadPoint(*picture, Eye_Left, {{0, 0.75f, -2}}), k_red);
    EXPECT_EQ(PixelOfHeadPoint(*picture, Eye_Right, {{0, 0.75f, -2}}), k_green);
    // Five centimetres inside the right edge and in the lower half, so yellow while the panel is
    // flat. The curvature check below uses the same point to see the edge move away.
    constexpr HmdVector3_t k_vNearRightEdge{{0.45f, -0.25f, -2}};
    EXPECT_TRUE(PixelOfHeadPoint(*picture, Eye_Left, k_vNearRightEdge).IsNear(k_yellow, 2));

    // Half of the white quadrant over the red scene.
    ASSERT_EQ(VROverlay()->SetOverlayAlpha(m_ulOverlay, 0.5f), VROverlayError_None);
    // White over red keeps red full and lifts green and blue by the same amount. Half lands at
    // about 128 if the stored values are blended and at about 188 if linear light is, so the range
    // takes either and excludes only no overlay and a full one.
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        const Rgba_t pixel = PixelOfHeadPoint(shown, Eye_Left, {{0.25f, 0.25f, -2}});
        return pixel.r >= 253 && pixel.g > 16 && pixel.g < 240 && pixel.g == pixel.b;
    }));
    // With nothing of the overlay left, the scene's colours must come back exactly, so no
    // tolerance is given.
    ASSERT_EQ(VROverlay()->SetOverlayAlpha(m_ulOverlay, 0), VROverlayError_None);
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        return PixelOfHeadPoint(shown, Eye_Left, {{0.25f, 0.25f, -2}}) == k_red &&
               PixelOfHeadPoint(shown, Eye_Right, {{-0.25f, 0.25f, -2}}) == k_green;
    }));

    // Bent into half a circle, the panel keeps its middle and pulls its sides in.
    ASSERT_EQ(VROverlay()->SetOverlayAlpha(m_ulOverlay, 1), VROverlayError_None);
    // A metre bent into half a circle has a radius of 1 / pi, so its sides end near x = 0.32. The
    // point at 0.45 is then bare, while the quadrants' centres at 0.25 are still covered.
    ASSERT_EQ(VROverlay()->SetOverlayCurvature(m_ulOverlay, 0.5f), VROverlayError_None);
    EXPECT_TRUE(WaitForQuadrants(k_quadrants, [&](const HeadsetPicture_t& shown) {
        return PixelOfHeadPoint(shown, Eye_Left, k_vNearRightEdge) == k_red &&
               PixelOfHeadPoint(shown, Eye_Right, k_vNearRightEdge) == k_green;
    }));
}

/// A subview draws its pixels over the part of its parent that its position and size say, and goes
/// with its parent.
TEST_F(RunningOverlays, ASubviewCoversItsPartOfItsParent) {
    constexpr Rgba_t k_cyan{0, 255, 255, 255};
    const std::vector<Rgba_t> quadrants = MakeQuadrants();
    // A quarter of the parent's pixels, 32 by 32, which is one quadrant.
    const std::vector<Rgba_t> part(k_unSide * k_unSide / 4, k_cyan);
    VROverlayHandle_t ulSubview = 0;
    ASSERT_EQ(VROverlay()->SetOverlayRaw(m_ulOverlay, quadrants.data(), k_unSide, k_unSide, 4),
              VROverlayError_None);
    ASSERT_EQ(VROverlay()->CreateSubviewOverlay(m_ulOverlay, "test.part", "Part", &ulSubview),
              VROverlayError_None);
    ASSERT_EQ(VROverlay()->SetOverlayRaw(ulSubview, part.data(), k_unSide / 2, k_unSide / 2, 4),
              VROverlayError_None);
    // Counted in the parent's pixels from its top left corner: (32, 0) is where the white quadrant
    // begins.
    ASSERT_EQ(VROverlay()->SetSubviewPosition(ulSubview, k_unSide / 2, 0), VROverlayError_None);
    // The subview is shown by a call of its own, and its parent only afterwards by ShowHeadLocked.
    // The subview gets no transform; its place comes from the parent.
    ASSERT_EQ(VROverlay()->ShowOverlay(ulSubview), VROverlayError_None);
    ShowHeadLocked();
    EXPECT_TRUE(WaitForQuadrants({k_blue, k_cyan, k_black, k_yellow}));

    // Moved while it is on view, to the black quadrant at (0, 32). White must come back too, so a
    // subview left drawn at its old place would fail.
    ASSERT_EQ(VROverlay()->SetSubviewPosition(ulSubview, 0, k_unSide / 2), VROverlayError_None);
    EXPECT_TRUE(WaitForQuadrants({k_blue, k_white, k_cyan, k_yellow}));

    // Only the parent is destroyed. The subview was shown separately, so the bare scene proves
    // that it went along.
    ASSERT_EQ(VROverlay()->DestroyOverlay(m_ulOverlay), VROverlayError_None);
    EXPECT_TRUE(WaitForEyes(k_red, k_green));
}

/// An overlay shows its cursor overlay at the position that it gives, in its mouse's units with y
/// upward, and nowhere once the position is cleared.
TEST_F(RunningOverlays, ACursorOverlayIsShownWhereTheOverlayPutsItsCursor) {
    constexpr Rgba_t k_cyan{0, 255, 255, 255};
    const std::vector<Rgba_t> quadrants = MakeQuadrants();
    const std::vector<Rgba_t> arrow(8 * 8, k_cyan);
    VROverlayHandle_t ulCursor = 0;
    // The middle of the cursor's image, so that the cursor lies centred on the position and covers
    // the quadrant's centre that is tested.
    constexpr HmdVector2_t k_vHotspot{{0.5f, 0.5f}};
    ASSERT_EQ(VROverlay()->SetOverlayRaw(m_ulOverlay, quadrants.data(), k_unSide, k_unSide, 4),
              VROverlayError_None);
    ASSERT_EQ(VROverlay()->CreateOverlay("test.cursor", "Cursor", &ulCursor), VROverlayError_None);
    ASSERT_EQ(VROverlay()->SetOverlayRaw(ulCursor, arrow.data(), 8, 8, 4), VROverlayError_None);
    ASSERT_EQ(VROverlay()->SetOverlayWidthInMeters(ulCursor, 0.1f), VROverlayError_None);
    ASSERT_EQ(VROverlay()->SetOverlayTransformCursor(ulCursor, &k_vHotspot), VROverlayError_None);
    // This makes the other overlay a cursor; it gets no ShowOverlay of its own.
    ASSERT_EQ(VROverlay()->SetOverlayCursor(m_ulOverlay, ulCursor), VROverlayError_None);
    ShowHeadLocked();
    // No position has been given yet, so the cursor must not be seen anywhere on the four centres.
    ASSERT_TRUE(WaitForQuadrants(k_quadrants));

    // The mouse's scale is left as it is, with both axes running from 0 to 1 over the panel. On a
    // panel a metre wide, 0.75 lies at 0.75 - 0.5 = 0.25, the upper right quadrant with index 1,
    // and 0.25 lies at -0.25, the lower left with index 2.
    const struct {
        HmdVector2_t vPosition;
        size_t unQuadrant;
    } positions[] = {{{{0.75f, 0.75f}}, 1}, {{{0.25f, 0.25f}}, 2}};
    for (const auto& [vPosition, unQuadrant] : positions) {
        ASSERT_EQ(VROverlay()->SetOverlayCursorPositionOverride(m_ulOverlay, &vPosition),
                  VROverlayError_None);
        // Starts from the plain quadrants each time, so the second round also checks that the
        // cursor has left its first place.
        std::array<Rgba_t, 4> expected = k_quadrants;
        expected[unQuadrant] = k_cyan;
        // The cursor is as wide as its own overlay, not as its quadrant.
        const HmdVector3_t vBeside = k_quadrantCentres[unQuadrant] + HmdVector3_t{{0.15f, 0, 0}};
        // The cursor is 0.1 wide and reaches 0.05 from the centre. At 0.15 the quadrant's own
        // colour must show, and the quadrant itself goes on to 0.25.
        EXPECT_TRUE(WaitForQuadrants(expected, [&](const HeadsetPicture_t& picture) {
            return PixelOfHeadPoint(picture, Eye_Left, vBeside).IsNear(k_quadrants[unQuadrant], 2);
        })) << unQuadrant;
    }
    ASSERT_EQ(VROverlay()->ClearOverlayCursorPositionOverride(m_ulOverlay), VROverlayError_None);
    EXPECT_TRUE(WaitForQuadrants(k_quadrants));
}

TEST_F(RunningOverlays, AnotherProcessFindsAnOverlayByKeyButCannotDestroyIt) {
    const std::vector<Rgba_t> quadrants = MakeQuadrants();
    ASSERT_EQ(VROverlay()->SetOverlayRaw(m_ulOverlay, quadrants.data(), k_unSide, k_unSide, 4),
              VROverlayError_None);
    ShowHeadLocked();
    ASSERT_TRUE(WaitForQuadrants(k_quadrants));
    // ReadAll gives all that the child wrote. A child that could not connect or find the overlay
    // writes nothing, which fails here as well instead of passing for a refusal.
    EXPECT_EQ(StartChild("Stranger").ReadAll(),
              std::to_string(VROverlayError_PermissionDenied) + "\n");
    // Frames later the overlay still shows.
    EXPECT_TRUE(m_app->WaitForFrames(10));
    // The frames waited for before this give a late removal the time to show; without them, a
    // picture from before the attempt could match.
    EXPECT_TRUE(WaitForQuadrants(k_quadrants));
}

TEST_F(RunningOverlays, AnOwnerKilledWhileHoldingTheBlockTakesItsOverlayAlong) {
    CChildProcess owner = StartChild("LockingOwner");
    // The test's own overlay is never shown here, so the quadrants in the picture can only be the
    // child's.
    const VROverlayHandle_t ulOverlay = StringToUint64(owner.ReadLine().value_or("0"));
    ASSERT_NE(ulOverlay, 0u);
    // The overlay must be seen before the kill, or its absence afterwards would prove nothing.
    ASSERT_TRUE(WaitForQuadrants(k_quadrants));
    owner.WriteLine("lock");
    // Makes sure that the kill falls while the block is held, not before it is locked.
    ASSERT_TRUE(owner.WaitForLine("locked"));
    owner.Kill();

    VREvent_t event{};
    // Takes events off the system's queue one by one and drops the others. The handle is compared
    // too, so the end of some other overlay does not count.
    EXPECT_TRUE(WaitFor([&] {
        return VRSystem()->PollNextEvent(&event, sizeof(event)) &&
               event.eType == VREvent_OverlayDestroyed &&
               event.data.overlay.ulOverlayHandle == ulOverlay;
    }));
    EXPECT_TRUE(WaitForHeadsetPicture([](const HeadsetPicture_t& shown) {
        return std::ranges::all_of(k_quadrantCentres, [&](const HmdVector3_t& vCentre) {
            return PixelOfHeadPoint(shown, Eye_Left, vCentre) == k_red &&
                   PixelOfHeadPoint(shown, Eye_Right, vCentre) == k_green;
        });
    }));
    // The scene application still gets its frames, so the lock of the dead process does not hold
    // up the compositor.
    EXPECT_TRUE(m_app->WaitForFrames(10));
}

TEST_F(RunningOverlays, AnImageFileIsLoadedOrReportedAsFailed) {
    // A path that cannot be opened is refused by the call itself. The corrupt file below passes
    // the call, and its failure comes later as an event.
    EXPECT_EQ(VROverlay()->SetOverlayFromFile(m_ulOverlay, "/nowhere/none.png"),
              VROverlayError_UnableToLoadFile);

    const std::string sCorrupt = TempPath("corrupt.png");
    // A PNG file's signature followed by text in place of its first chunk, so the file looks right
    // only at its start. The stream is a temporary and closes at the end of the statement, so the
    // file is complete before it is loaded.
    std::ofstream(sCorrupt) << "\x89PNG\r\n\x1a\n but no more";
    ASSERT_EQ(VROverlay()->SetOverlayFromFile(m_ulOverlay, sCorrupt.c_str()), VROverlayError_None);
    EXPECT_EQ(WaitForOverlayEvent(m_ulOverlay, VREvent_ImageFailed).data.overlay.ulOverlayHandle,
              m_ulOverlay);

    const std::vector<Rgba_t> quadrants = MakeQuadrants();
    const std::string sGood = TempPath("quadrants.png");
    ASSERT_TRUE(WritePngFile(sGood, k_unSide, k_unSide, 4,
                             reinterpret_cast<const uint8_t*>(quadrants.data())));
    // The same overlay is used again, so a failed image must not keep it from taking a good one.
    ASSERT_EQ(VROverlay()->SetOverlayFromFile(m_ulOverlay, sGood.c_str()), VROverlayError_None);
    EXPECT_EQ(WaitForOverlayEvent(m_ulOverlay, VREvent_ImageLoaded).data.overlay.ulOverlayHandle,
              m_ulOverlay);
    ShowHeadLocked();
    EXPECT_TRUE(WaitForQuadrants(k_quadrants));
}

TEST_F(RunningOverlays, TexturesFromVulkanAndOpenGLShowWhereTheirOverlaysAre) {
    struct Case_t {
        const char* pchApi;
        float flRight;
        Rgba_t color;
    };
    const Case_t k_cases[] = {{"vulkan", -0.3f, k_blue}, {"egl", 0.3f, k_yellow}};
    // Kept until the end of the test, so that each overlay's owner is still there while the
    // picture is checked.
    std::vector<CSceneApp> owners;
    for (const auto& [pchApi, flRight, color] : k_cases) {
        owners.emplace_back(
            Arguments{std::string("api ") + pchApi, "type 2", "pause", "pattern plain",
                      FormatString("colors %d %d %d 0 0 0", color.r, color.g, color.b)});
        EXPECT_EQ(owners.back().Send(FormatString("overlay test.%s %f", pchApi, flRight)), "0");
    }
    // Both colours must stand in one picture, in both eyes, so neither overlay may replace the
    // other.
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        return std::ranges::all_of(k_cases, [&](const Case_t& test) {
            return std::ranges::all_of(std::array{Eye_Left, Eye_Right}, [&](EVREye eEye) {
                return PixelOfHeadPoint(shown, eEye, {{test.flRight, 0, -2}}).IsNear(test.color, 2);
            });
        });
    }));
    // Between them the scene goes on.
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        return PixelOfHeadPoint(shown, Eye_Left, {{0, 0, -2}}) == k_red;
    }));
}

/// The compositor keeps its picture of an overlay until the overlay's owner hands a texture over
/// again, unless the owner shares the texture itself and may paint it at any time.
TEST_F(RunningOverlays, APaintedTextureShowsOnceHandedOverAgainAndASharedOneAsItIsPainted) {
    const gpu::CRef<gpu::IDevice> pDevice = gpu::CreateDevice();
    ASSERT_TRUE(pDevice);
    // The two textures differ in their flags alone. Being a render target lets paint clear them,
    // and being a shader resource lets them be sampled.
    const auto make = [&](uint32_t unMiscFlags) {
        return pDevice->CreateTexture(
            {.unWidth = k_unSide,
             .unHeight = k_unSide,
             .eFormat = gpu::EFormat::R8G8B8A8_UNorm,
             .unBindFlags = gpu::Bind_RenderTarget | gpu::Bind_ShaderResource,
             .unMiscFlags = unMiscFlags});
    };
    // Waits until the device is idle, so that the colour is really in the texture before it is
    // handed over. Otherwise the compositor could take the pixels from before the clear.
    const auto paint = [&](gpu::ITexture& texture, Rgba_t color) {
        gpu::IContext& context = pDevice->GetImmediateContext();
        context.ClearRenderTarget(*pDevice->CreateRenderTargetView(texture), color.ToColor());
        ASSERT_EQ(context.WaitForIdle(), gpu::EResult::Ok);
    };
    const auto waitForAhead = [&](Rgba_t color) {
        return WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
            return PixelOfHeadPoint(shown, Eye_Left, {{0, 0, -2}}).IsNear(color, 2) &&
                   PixelOfHeadPoint(shown, Eye_Right, {{0, 0, -2}}).IsNear(color, 2);
        });
    };

    const gpu::CRef<gpu::ITexture> pCopied = make(0);
    ASSERT_TRUE(pCopied);
    // The handle is an untyped pointer, so the cast settles which base class it points to; the
    // address of another base could differ.
    const Texture_t copied{static_cast<gpu::IObject*>(pCopied.Get()), TextureType_DirectX,
                           ColorSpace_Auto};
    ShowHeadLocked();
    // Both rounds hand over the same texture through the same Texture_t, so the second shows that
    // new pixels are taken even though the pointer has not changed.
    for (const Rgba_t color : {k_blue, k_yellow}) {
        paint(*pCopied, color);
        ASSERT_EQ(VROverlay()->SetOverlayTexture(m_ulOverlay, &copied), VROverlayError_None);
        EXPECT_TRUE(waitForAhead(color)) << color;
    }

    const gpu::CRef<gpu::ITexture> pShared = make(gpu::Misc_Shared);
    ASSERT_TRUE(pShared);
    // The Texture_t points to this variable instead of holding its value, so the variable must
    // still exist when the texture is handed over.
    SharedTextureHandle_t ulShared = pShared->GetSharedHandle();
    const Texture_t shared{&ulShared, TextureType_SharedTextureHandle, ColorSpace_Auto};
    paint(*pShared, k_white);
    ASSERT_EQ(VROverlay()->SetOverlayTexture(m_ulOverlay, &shared), VROverlayError_None);
    EXPECT_TRUE(waitForAhead(k_white));
    // No SetOverlayTexture follows this paint, so black can only come from the shared texture
    // itself.
    paint(*pShared, k_black);
    EXPECT_TRUE(waitForAhead(k_black));
}

/// The compositor starts with the quadrants as its splash screen.
class SplashScreen : public RunningOverlays {
protected:
    // Runs before SetUp, so the file and the setting are in place when the system starts. A failed
    // ASSERT cannot return from a constructor, hence the EXPECT.
    SplashScreen() {
        const std::vector<Rgba_t> quadrants = MakeQuadrants();
        const std::string sSplash = TempPath("splash.png");
        EXPECT_TRUE(WritePngFile(sSplash, k_unSide, k_unSide, 4,
                                 reinterpret_cast<const uint8_t*>(quadrants.data())));
        SetSetting("lumetra", "splashScreen", sSplash);
    }
    /// The splash hides the middle of the scene.
    void SetUp() override {
        // Calls the base of RunningOverlays directly, since RunningOverlays::SetUp waits for the
        // plain scene in both eyes.
        RunningSystem::SetUp();
        m_app.emplace();
        ASSERT_EQ(VR_Init(VRApplication_Overlay), VRInitError_None);
        // Gets no image and is not shown; its handle only names the owner in the scene graph's
        // message.
        ASSERT_EQ(VROverlay()->CreateOverlay("test.owner", "Owner", &m_ulOverlay),
                  VROverlayError_None);
    }
};

TEST_F(SplashScreen, TheSplashShowsAheadUntilTheFirstSceneGraphComes) {
    // The splash must be seen first, or its absence after the message would prove nothing. It is
    // checked at the same points as an overlay a metre wide and two metres ahead.
    ASSERT_TRUE(WaitForQuadrants(k_quadrants));

    // The mailbox gets its interfaces through this context, so the context is set before the
    // mailbox registers and cleared only after it unregisters.
    InitInterfaceContext(
        [](const char* pchName) { return VR_GetGenericInterface(pchName, nullptr); }, false);
    CVRMailbox mailbox;
    ASSERT_EQ(mailbox.Register("test"), VRMailboxError_None);
    Json::Value message;
    message["type"] = "update_scene_graph";
    // Sent as text, because a JSON number read as a double is exact only up to 53 bits and a
    // handle has 64.
    message["owning_overlay"] = Uint64ToString(m_ulOverlay);
    // An empty graph is enough: that one has come ends the splash, not what is in it.
    message["scene_graph"] = Json::objectValue;
    mailbox.SendJsonMessage(k_pchSystemLayerMailbox, message);
    EXPECT_TRUE(WaitForHeadsetPicture([](const HeadsetPicture_t& shown) {
        return std::ranges::all_of(k_quadrantCentres, [&](const HmdVector3_t& vCentre) {
            return PixelOfHeadPoint(shown, Eye_Left, vCentre) == k_red &&
                   PixelOfHeadPoint(shown, Eye_Right, vCentre) == k_green;
        });
    }));
    VROverlayHandle_t ulSplash = 0;
    // The splash's overlay is gone, not merely hidden, since its key is no longer found.
    EXPECT_EQ(VROverlay()->FindOverlay("system.SplashScreen", &ulSplash),
              VROverlayError_UnknownOverlay);
    mailbox.Unregister();
    ClearInterfaceContext();
}

/// Four texels across, black, black, white, white, a metre wide and two metres ahead: magnified
/// far beyond a pixel each.
class MagnifiedOverlay : public RunningOverlays {
protected:
    // Fixes the quality from which the test starts and to which it returns.
    MagnifiedOverlay() { SetSetting("lumetra", "overlayRenderQuality_2", 2); }

    void ShowStep() {
        // One row of four texels over a metre makes each 0.25 wide, with centres at -0.375,
        // -0.125, 0.125 and 0.375. The step from black to white lies between the middle two.
        const std::array<Rgba_t, 4> step{k_black, k_black, k_white, k_white};
        ASSERT_EQ(VROverlay()->SetOverlayRaw(m_ulOverlay, step.data(), 4, 1, 4),
                  VROverlayError_None);
        EXPECT_NE(
            WaitForOverlayEvent(m_ulOverlay, VREvent_ImageLoaded).data.overlay.ulOverlayHandle, 0u);
        ShowHeadLocked();
    }

    /// A quarter of the way from the second texel's centre to the third's.
    static uint8_t QuarterUpTheStep(const HeadsetPicture_t& picture) {
        // -0.125 + 0.25 / 4 = -0.0625. The image is grey, so red alone tells its brightness; a
        // straight line gives about 255 / 4 = 64 here.
        return PixelOfHeadPoint(picture, Eye_Left, {{-0.0625f, 0, -2}}).r;
    }
};

TEST_F(MagnifiedOverlay, TheHighestRenderQualityDrawsTheStepAsACurveThatStraightLinesDoNot) {
    ShowStep();
    uint8_t ucStraight = 0;
    // Each picture tried overwrites ucStraight, so it ends with the value from the picture that
    // was accepted.
    ASSERT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        ucStraight = QuarterUpTheStep(shown);
        // The texels' centres, give or take the slope over a pixel.
        return PixelOfHeadPoint(shown, Eye_Left, {{-0.125f, 0, -2}}).r < 24 &&
               PixelOfHeadPoint(shown, Eye_Left, {{0.125f, 0, -2}}).r > 231;
    }));
    // Leaves room for the curve to be darker; a value near 0 would make the next comparison
    // impossible to meet.
    ASSERT_GT(ucStraight, 16);
    // The cubic stays nearer the black before it turns up, by a twentieth of the step.
    VRSettings()->SetInt32("lumetra", "overlayRenderQuality_2", 3);
    // A twentieth of 255 is about 13, and a drop of more than 6 asks for half of that. The sum is
    // an int, so it cannot wrap.
    EXPECT_TRUE(WaitForHeadsetPicture(
        [&](const HeadsetPicture_t& shown) { return QuarterUpTheStep(shown) + 6 < ucStraight; }));
    // The change back shows that the quality follows the setting while the system runs, in both
    // directions.
    VRSettings()->SetInt32("lumetra", "overlayRenderQuality_2", 2);
    EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
        return std::abs(QuarterUpTheStep(shown) - ucStraight) <= 2;
    }));
}

/// Overlays get the mips that the gaze needs, with the level worked out from where it looks.
class GazeMips : public RunningOverlays {
protected:
    // Both settings must be there when the system starts; the tests then take the mips away by
    // other means and leave these as they are.
    GazeMips() {
        SetSetting("lumetra", "overlayMips", 1);
        SetSetting("lumetra", "gazeDepMipgenEnable", true);
    }

    /// The least and the most red over a patch in the middle of the overlay, in the left eye.
    static std::pair<uint8_t, uint8_t> GetRedRange(const HeadsetPicture_t& picture) {
        // Starts the wrong way round, so that the first pixel sets both. The 25 points reach 2 *
        // 0.017 = 0.034 from the middle, well inside a panel that ends at 0.125.
        uint8_t ucLeast = 255, ucMost = 0;
        for (int nRow = -2; nRow <= 2; ++nRow) {
            for (int nColumn = -2; nColumn <= 2; ++nColumn) {
                const Rgba_t pixel =
                    PixelOfHeadPoint(picture, Eye_Left, {{0.017f * nColumn, 0.017f * nRow, -2}});
                ucLeast = std::min(ucLeast, pixel.r);
                ucMost = std::max(ucMost, pixel.r);
            }
        }
        return {ucLeast, ucMost};
    }

    /// Far more texels than the panel covers pixels, so that only mips show it as an even grey;
    /// head-locked, a quarter of a metre wide.
    void ShowFineCheckers() {
        constexpr uint32_t k_unFineSide = 1024;
        std::vector<Rgba_t> checkers(k_unFineSide * k_unFineSide);
        for (uint32_t y = 0; y < k_unFineSide; ++y)
            for (uint32_t x = 0; x < k_unFineSide; ++x)
                checkers[y * k_unFineSide + x] = (x + y) % 2 ? k_white : k_black;
        ASSERT_EQ(
            VROverlay()->SetOverlayRaw(m_ulOverlay, checkers.data(), k_unFineSide, k_unFineSide, 4),
            VROverlayError_None);
        EXPECT_NE(
            WaitForOverlayEvent(m_ulOverlay, VREvent_ImageLoaded).data.overlay.ulOverlayHandle, 0u);
        // Makes the overlay a metre wide, so the smaller width has to be set after it.
        ShowHeadLocked();
        ASSERT_EQ(VROverlay()->SetOverlayWidthInMeters(m_ulOverlay, 0.25f), VROverlayError_None);
    }

    /// The texels are averaged as they are stored.
    static bool IsEvenGrey(const HeadsetPicture_t& shown) {
        // Equal parts of black and white average to about 128 as stored, inside the range of 105
        // to 151. Averaged as linear light they would give about 188 and fail.
        const auto [ucLeast, ucMost] = GetRedRange(shown);
        return ucMost - ucLeast <= 24 && ucLeast > 104 && ucMost < 152;
    }
    static bool IsAliased(const HeadsetPicture_t& shown) {
        // Without mips a pixel takes its colour from a few texels, so neighbours differ widely. A
        // spread from 25 to 99 is neither even nor aliased, so one picture cannot pass both tests.
        const auto [ucLeast, ucMost] = GetRedRange(shown);
        return ucMost - ucLeast >= 100;
    }
};

TEST_F(GazeMips, AFineOverlaySeenSmallIsFilteredWhileTheGazeIsOnIt) {
    ShowFineCheckers();
    EXPECT_TRUE(WaitForHeadsetPicture(IsEvenGrey));
    {
        InitInterfaceContext(
            [](const char* pchName) { return VR_GetGenericInterface(pchName, nullptr); }, false);
        CVRMailbox mailbox;
        EXPECT_EQ(mailbox.Register("test"), VRMailboxError_None);
        Json::Value message;
        message["type"] = "debug_mips";
        mailbox.SendJsonMessage(k_pchSystemLayerMailbox, message);
        // The view of the mips draws the rays' triangle where the left eye looks straight ahead,
        // red for a level of 1 or more.
        const float flEyeX = VRSystem()->GetEyeToHeadTransform(Eye_Left).m[0][3];
        // One reddish point of the nine is enough. They are 4 mm apart around the left eye's own
        // x, because that eye looks straight ahead from there and not from the middle of the head.
        EXPECT_TRUE(WaitForHeadsetPicture([&](const HeadsetPicture_t& shown) {
            for (const float flX : {-0.004f, 0.0f, 0.004f})
                for (const float flY : {-0.004f, 0.0f, 0.004f})
                    if (const Rgba_t pixel =
                            PixelOfHeadPoint(shown, Eye_Left, {{flEyeX + flX, flY, -2}});
                        pixel.r > 200 && pixel.g < 60)
                        return true;
            return false;
        }));
        mailbox.Unregister();
        ClearInterfaceContext();
    }
    // Only the gaze goes; the mips stay enabled in the settings. The aliasing that follows shows
    // that the filtering depended on the gaze.
    ASSERT_EQ(DebugRequest(0, "gaze off"), "ok");
    EXPECT_TRUE(WaitForHeadsetPicture(IsAliased));
}

TEST_F(GazeMips, TheLowestOverlayRenderQualityTakesTheMipsAwayUntilItIsRaised) {
    ShowFineCheckers();
    EXPECT_TRUE(WaitForHeadsetPicture(IsEvenGrey));
    // The lowest quality wins over the mips' own settings, which remain on, so raising it again is
    // enough to bring the even grey back.
    VRSettings()->SetInt32("lumetra", "overlayRenderQuality_2", 1);
    EXPECT_TRUE(WaitForHeadsetPicture(IsAliased));
    VRSettings()->SetInt32("lumetra", "overlayRenderQuality_2", 2);
    EXPECT_TRUE(WaitForHeadsetPicture(IsEvenGrey));
}

/// The system's own room under its default sky with the controllers in it, then an application's
/// scene, with a flat and a curved overlay over each. Each draw must use a real shader: the
/// placeholders paint magenta, and the renderer names each one that a draw uses in the log.
class RoomAndScene : public RunningSystem {
protected:
    RoomAndScene() { SetSetting("lumetra", "background", ""); }
    ~RoomAndScene() override { VR_ShutdownInternal(); }

    // Bending the panel moves no quadrant off its centre point, so the same points serve a
    // curvature of 0 and of 0.5. A curvature that is refused counts as a failure at once, without
    // a wait.
    [[nodiscard]] bool WaitForQuadrants(VROverlayHandle_t ulOverlay, float flCurvature) {
        if (VROverlay()->SetOverlayCurvature(ulOverlay, flCurvature) != VROverlayError_None)
            return false;
        return WaitForHeadsetPicture([&](const HeadsetPicture_t& picture) {
                   for (const EVREye eEye : {Eye_Left, Eye_Right})
                       for (size_t i = 0; i < k_quadrants.size(); ++i)
                           if (!GetHeadPointPixel(picture, *VRSystem(), eEye, k_quadrantCentres[i])
                                    .IsNear(k_quadrants[i], 2))
                               return false;
                   return true;
               })
            .has_value();
    }
};

TEST_F(RoomAndScene, NoDrawUsesAPlaceholderShader) {
    ASSERT_EQ(VR_Init(VRApplication_Overlay), VRInitError_None);
    ASSERT_NE(SceneMixer(), nullptr);
    // The head is at a height of 1.6 and the controllers at 1.2, 0.45 ahead and 0.15 to each side.
    // They are thus some 42 degrees below straight ahead, clear of the overlay's centres.
    ASSERT_EQ(DebugRequest(0, "pose 0 1.6 0"), "ok");
    for (const TrackedDeviceIndex_t unController : {1u, 2u}) {
        const float flX = unController == 1 ? -0.15f : 0.15f;
        ASSERT_EQ(DebugRequest(unController, FormatString("pose %g 1.2 -0.45", flX)), "ok");
        ASSERT_EQ(DebugRequest(unController, "tracking on"), "ok");
    }
    // The controllers' white bodies.
    ASSERT_TRUE(WaitForHeadsetPicture([](const HeadsetPicture_t& picture) {
        return std::ranges::count_if(picture.pixels, [](Rgba_t pixel) {
                   return pixel.r > 150 && pixel.g > 150 && pixel.b > 150;
               }) > 200;
    }));

    VROverlayHandle_t ulOverlay = 0;
    const std::vector<Rgba_t> quadrants = MakeQuadrants();
    ASSERT_EQ(VROverlay()->CreateOverlay("test.quadrants", "Quadrants", &ulOverlay),
              VROverlayError_None);
    ASSERT_EQ(VROverlay()->SetOverlayRaw(ulOverlay, quadrants.data(), k_unSide, k_unSide, 4),
              VROverlayError_None);
    ASSERT_EQ(ShowAheadOfTheHead(ulOverlay), VROverlayError_None);
    // The first of two backgrounds, the room; flat and curved are each drawn over it, and again
    // over the scene below.
    EXPECT_TRUE(WaitForQuadrants(ulOverlay, 0));
    EXPECT_TRUE(WaitForQuadrants(ulOverlay, 0.5f));

    // Hidden while the scene starts, because it would cover the middle of the eyes that
    // WaitForEyes looks at.
    ASSERT_EQ(VROverlay()->HideOverlay(ulOverlay), VROverlayError_None);
    CSceneApp app;
    ASSERT_TRUE(WaitForEyes(k_red, k_green));
    ASSERT_EQ(VROverlay()->ShowOverlay(ulOverlay), VROverlayError_None);
    EXPECT_TRUE(WaitForQuadrants(ulOverlay, 0));
    EXPECT_TRUE(WaitForQuadrants(ulOverlay, 0.5f));

    // Read last, when both backgrounds and both shapes have been drawn. The log also names
    // placeholders in draws that none of the tested points would show.
    std::istringstream log(ReadFile(LogPath("scenemixer.txt")));
    for (std::string sLine; std::getline(log, sLine);)
        EXPECT_EQ(sLine.find(k_pchPlaceholderShaderError), std::string::npos) << sLine;
}

} // namespace
