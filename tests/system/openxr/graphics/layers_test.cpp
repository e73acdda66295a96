/*
 * Checks what the headset shows, and what the runtime answers, as an application ends frames with
 * different layers. Most tests hand DrawUntilShown a change to the frame and the colours expected
 * at four points, and it draws until the picture agrees. One group runs for each graphics API; the
 * others cover a streaming headset, refused layers, waiting on a second thread and composition
 * reports. Settings are written before the system starts, and the system runs before an
 * application is made.
 */
#include "drawingapplication.h"
#include "support/headset/headsetpicture.h"
#include "tandril/propertyaccessor.h"
#include "tandril/tandril_api.h"

#include <future>

using namespace support;
using Frame_t = CDrawingApplication::Frame_t;

namespace {

/// Above and below the middle of the left eye, then of the right one.
using Colors = std::array<Rgba_t, 4>;
// What an unchanged frame shows: array layer 0 in the left eye and layer 1 in the right, neither
// upside down.
constexpr Colors k_upright{k_red, k_blue, k_green, k_blue};

// Draws the same change again and again, because the picture may lag behind the frames. If the
// colours never match, the result carries those last seen, so the failure message tells what was
// shown instead.
testing::AssertionResult DrawUntilShown(CDrawingApplication& app, const Colors& expected,
                                        const CDrawingApplication::Change& change = {}) {
    Colors seen{};
    const bool bShown = WaitFor([&] {
        XR_CHECK(app.RunFrame(change));
        // Both heights are just off the middle, 0.45 above and 0.55 below, so a flipped image
        // swaps the two colours. When there is no picture yet, the colours seen before are kept.
        if (const auto picture = GetHeadsetPicture())
            seen = {picture->AtEye(0, 0.5f, 0.45f), picture->AtEye(0, 0.5f, 0.55f),
                    picture->AtEye(1, 0.5f, 0.45f), picture->AtEye(1, 0.5f, 0.55f)};
        return std::ranges::equal(seen, expected,
                                  [](Rgba_t a, Rgba_t b) { return a.IsNear(b, 8); });
    });
    return testing::AssertionResult(bShown) << "The headset shows " << testing::PrintToString(seen);
}

struct Api_t {
    // Becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* pchName;
    CDrawingApplication::Factory create;
    // Also tells that image rows count from the bottom, which moves the rectangles in the tests
    // below.
    bool bOpenGL = false;
};

class XrGraphicsApi : public StoppedSystem, public testing::WithParamInterface<Api_t> {
protected:
    /// The system with its panel hidden, and an X server for an OpenGL application.
    void StartSystemForApi() {
        SetSetting("driver_null", "showPanel", false);
        StartSystem();
        if (GetParam().bOpenGL)
            m_desktop.emplace(static_cast<CPrivateFolders&>(*this));
    }

private:
    // Belongs to the fixture and so outlives the application, which is local to the test body.
    std::optional<CVirtualDesktop> m_desktop;
};

TEST_P(XrGraphicsApi, ShowsEachEyeItsArrayLayerUpright) {
    StartSystemForApi();
    CDrawingApplication app(GetParam().create);

    ASSERT_TRUE(DrawUntilShown(app, k_upright));
    EXPECT_EQ(app.GetState(), XR_SESSION_STATE_FOCUSED);
    EXPECT_TRUE(DrawUntilShown(app, {k_black, k_black, k_black, k_black},
                               [](Frame_t& frame) { frame.layers.clear(); }));

    // The left eye gets the upper rows alone, and the right one a mirrored field of view.
    EXPECT_TRUE(DrawUntilShown(app, {k_red, k_red, k_blue, k_green}, [](Frame_t& frame) {
        // Sixteen rows within the red half. From the top they are rows 8 to 23; OpenGL counts from
        // the bottom, where the same rows start at 64 - 8 - 16 = 40. Red therefore fills the eye
        // both above and below the middle.
        frame.views[0].subImage.imageRect = {{0, GetParam().bOpenGL ? 40 : 8}, {64, 16}};
        // With up and down swapped the right eye's image is turned over, so blue comes above
        // green.
        std::swap(frame.views[1].fov.angleUp, frame.views[1].fov.angleDown);
    }));
}

TEST_P(XrGraphicsApi, AQuadLayerLiesOverTheProjectionInBothEyes) {
    StartSystemForApi();
    CDrawingApplication app(GetParam().create);

    // The quad shows the green upper half of its image, a metre wide and half a metre
    // high, two metres before the head: it covers the middle of the eyes that it is for.
    const auto withQuad = [](XrEyeVisibility eEyes) {
        // The eyes are captured by value, since the returned function is called after withQuad has
        // returned.
        return [eEyes](Frame_t& frame) {
            // Layers are composed in list order, so the quad comes last to lie on top.
            frame.layers = {&frame.projection, &frame.quad};
            frame.quad.eyeVisibility = eEyes;
            // The upper 32 of 64 rows: they start at 0 from the top, or at 32 when counted from
            // the bottom.
            frame.quad.subImage.imageRect = {{0, GetParam().bOpenGL ? 32 : 0}, {64, 32}};
            frame.quad.size = {1, 0.5f};
        };
    };
    EXPECT_TRUE(DrawUntilShown(app, {k_green, k_green, k_green, k_green},
                               withQuad(XR_EYE_VISIBILITY_BOTH)));
    // The right eye's upper point is green with or without the quad; the blue below it shows that
    // the quad is absent there.
    EXPECT_TRUE(
        DrawUntilShown(app, {k_green, k_green, k_green, k_blue}, withQuad(XR_EYE_VISIBILITY_LEFT)));
    EXPECT_TRUE(
        DrawUntilShown(app, {k_red, k_blue, k_green, k_green}, withQuad(XR_EYE_VISIBILITY_RIGHT)));
    // Each frame's layers are built anew, so drawing without a change is enough to drop the quad.
    EXPECT_TRUE(DrawUntilShown(app, k_upright));
}

INSTANTIATE_TEST_SUITE_P(, XrGraphicsApi,
                         testing::Values(Api_t{"Vulkan", CreateVulkan},
                                         Api_t{"OpenGL", CreateOpenGL, true},
                                         Api_t{"OpenGLOverXcb", CreateOpenGLOverXcb, true},
                                         Api_t{"D3D11", CreateD3D11}, Api_t{"D3D12", CreateD3D12}),
                         [](const auto& info) { return info.param.pchName; });

using XrDriverTextures = StoppedSystem;

TEST_F(XrDriverTextures, AreDrawnIntoOnAStreamingHeadset) {
    SetSetting("driver_null", "output", "driverDirect");
    StartSystem();
    // This connection serves only to set the property, and is closed again before the OpenXR
    // application is made.
    ASSERT_EQ(vr::VR_Init(vr::VRApplication_Background), vr::VRInitError_None);
    const vr::CPropertyAccessor properties(static_cast<vr::IVRProperties*>(
        vr::VR_GetGenericInterface(vr::IVRProperties_Version, nullptr)));
    properties.Set(properties.TrackedDeviceToPropertyContainer(0), vr::Prop_IsStreamingHmd_Bool,
                   true);
    vr::VR_ShutdownInternal();

    CDrawingApplication app(CreateD3D11);
    EXPECT_TRUE(DrawUntilShown(app, k_upright));
    EXPECT_TRUE(DrawUntilShown(app, {k_black, k_black, k_black, k_black},
                               [](Frame_t& frame) { frame.layers.clear(); }));
    // Drawn once more to show that the picture comes back after frames without layers.
    EXPECT_TRUE(DrawUntilShown(app, k_upright));
}

using XrLayers = RunningSystem;

TEST_F(XrLayers, BadOnesAreRefusedAndTheNextFrameShows) {
    CDrawingApplication app(CreateD3D11);
    // No image of this swapchain is ever acquired or released, so a layer that names it has
    // nothing to show.
    const XrSwapchain unused = app.CreateSwapchain(false);
    // Each change breaks one thing in an otherwise good frame. Array index 2 is past the two
    // layers, 0 and 1; an all-zero orientation is not a unit quaternion; and an offset of
    // INT32_MAX plus the height of 64 would overflow 32 bits, so it also tests how the bounds are
    // computed.
    const std::pair<XrResult, CDrawingApplication::Change> cases[] = {
        {XR_ERROR_LAYER_INVALID, [](Frame_t& f) { f.layers = {nullptr}; }},
        {XR_ERROR_LAYER_INVALID, [&](Frame_t& f) { f.views[1].subImage.swapchain = unused; }},
        {XR_ERROR_HANDLE_INVALID, [](Frame_t& f) { f.projection.space = XR_NULL_HANDLE; }},
        {XR_ERROR_HANDLE_INVALID,
         [](Frame_t& f) { f.depths[1].subImage.swapchain = XR_NULL_HANDLE; }},
        {XR_ERROR_VALIDATION_FAILURE, [](Frame_t& f) { f.projection.viewCount = 1; }},
        {XR_ERROR_VALIDATION_FAILURE, [](Frame_t& f) { f.views[1].subImage.imageArrayIndex = 2; }},
        {XR_ERROR_POSE_INVALID, [](Frame_t& f) { f.views[0].pose.orientation = {}; }},
        {XR_ERROR_SWAPCHAIN_RECT_INVALID,
         [](Frame_t& f) { f.views[0].subImage.imageRect.extent.width = 0; }},
        {XR_ERROR_SWAPCHAIN_RECT_INVALID,
         [](Frame_t& f) { f.views[0].subImage.imageRect.offset.y = INT32_MAX; }},
        {XR_ERROR_RUNTIME_FAILURE,
         [](Frame_t& f) { f.projection.type = XR_TYPE_COMPOSITION_LAYER_CUBE_KHR; }},
    };
    // Every case runs a whole frame, so the wait and begin calls must also succeed right after a
    // refusal.
    for (const auto& entry : cases)
        EXPECT_EQ(app.RunFrame(entry.second), entry.first) << "case " << &entry - cases;
    EXPECT_TRUE(DrawUntilShown(app, k_upright));
}

TEST_F(XrLayers, TimesGrowWhenAnotherThreadWaitsForTheFrames) {
    CDrawingApplication app(CreateVulkan);
    XrFrameState state = app.Wait();
    for (int nFrame = 0; nFrame < 30; ++nFrame) {
        // xrWaitFrame blocks until the frame before it has been begun, which Draw does on this
        // thread. Waiting here first, on the same thread, would never return.
        auto next = std::async(std::launch::async, [&] { return app.Wait(); });
        EXPECT_EQ(app.Draw(state), XR_SUCCESS);
        // Moves the new frame into state for the next round, and takes the time of the old one for
        // the comparison.
        const XrTime nBefore = std::exchange(state, next.get()).predictedDisplayTime;
        EXPECT_GT(state.predictedDisplayTime, nBefore);
    }
}

TEST_F(XrLayers, TheCompositorReportsItsFrames) {
    CDrawingApplication app(CreateVulkan);
    const auto getReport = XR_FUNCTION(app, xrGetFrameCompositionReportEXT);
    auto report = Typed<XrFrameCompositionReportEXT>();
    // A report is ready only some time after its frame, so frames are drawn until the call
    // succeeds. The shared report then holds the answer for the checks that follow.
    const auto reportOnceDrawn = [&](uint32_t unId) {
        return WaitFor([&] {
            XR_CHECK(app.RunFrame());
            return getReport(app.session, unId, &report) == XR_SUCCESS;
        });
    };
    // The first frame asked for is the oldest one kept.
    ASSERT_TRUE(reportOnceDrawn(0));
    EXPECT_EQ(report.presentationKind, 111);
    const uint32_t unOldest = report.reportId;
    // An id 1000 beyond the oldest belongs to no frame drawn so far, so it is refused at once.
    EXPECT_EQ(getReport(app.session, unOldest + 1000, &report), XR_ERROR_TIME_INVALID);
    ASSERT_TRUE(reportOnceDrawn(unOldest + 1));
    EXPECT_EQ(report.reportId, unOldest + 1);
    EXPECT_GT(report.displayTime, 0);
    // A wrong structure type must be refused even for a valid request. This comes last because the
    // report can't be used again until its type is restored.
    report.type = XR_TYPE_FRAME_STATE;
    EXPECT_EQ(getReport(app.session, 0, &report), XR_ERROR_VALIDATION_FAILURE);
}

} // namespace
