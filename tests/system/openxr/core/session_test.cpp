/*
 * Drives OpenXR sessions through their life: state changes, frame order, spaces, views, display
 * data, events and simulated input, with the refusals due at each point. Most tests call Start,
 * which leaves a running session in m_app, and then use Wait, Begin and End, which work on that
 * session; the time that Wait returns is what End is normally given. Tests about creation itself
 * make their own CXrApplication, and one starts a child process to hold the session. Device poses
 * and inputs are set or read back through DebugRequest, where 0 is the headset, 1 the left hand
 * and 2 the right.
 */
#include "support/openxr/xrapplication.h"
#include "support/waitfor.h"
#include "tandril/chaperone.h"

#include <future>

using namespace support;
using namespace testing;

namespace {

constexpr XrSessionState k_eIdle = XR_SESSION_STATE_IDLE, k_eReady = XR_SESSION_STATE_READY,
                         k_eSynchronized = XR_SESSION_STATE_SYNCHRONIZED,
                         k_eVisible = XR_SESSION_STATE_VISIBLE,
                         k_eFocused = XR_SESSION_STATE_FOCUSED,
                         k_eStopping = XR_SESSION_STATE_STOPPING,
                         k_eExiting = XR_SESSION_STATE_EXITING;

// Holds one application with a running session. Wait, Begin and End use m_app without checking it,
// so Start has to come first.
class XrSessions : public RunningSystem {
protected:
    // The reference stays good until m_app is replaced or the fixture goes. A second call would
    // destroy the earlier application before making the new one.
    CXrApplication& Start(std::vector<const char*> extensions = {}) {
        CXrApplication& app = m_app.emplace(std::move(extensions));
        XR_CHECK(app.CreateSession());
        XR_CHECK(app.BeginSession());
        return app;
    }

    // Blocks until the runtime lets the next frame start. It must succeed; tests that expect
    // xrWaitFrame to fail call it directly.
    XrTime Wait() {
        auto state = Typed<XrFrameState>();
        XR_CHECK(xrWaitFrame(m_app->session, nullptr, &state));
        return state.predictedDisplayTime;
    }

    XrResult Begin() { return xrBeginFrame(m_app->session, nullptr); }

    // The defaults submit a valid frame without layers. A layer count is passed on with no layers
    // behind it, so anything but 0 serves only to provoke a refusal.
    XrResult End(XrTime nTime, uint32_t unLayers = 0,
                 XrEnvironmentBlendMode eMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE) {
        const auto info = Typed<XrFrameEndInfo>(
            {.displayTime = nTime, .environmentBlendMode = eMode, .layerCount = unLayers});
        return xrEndFrame(m_app->session, &info);
    }

    // Empty until Start, so that a test can make an application of its own instead.
    std::optional<CXrApplication> m_app;
};

TEST_F(XrSessions, StatesComeInOrderAndCallsOutOfTurnAreRefused) {
    CXrApplication app;
    XR_CHECK(app.CreateSession());
    const XrSession session = app.session;
    EXPECT_EQ(app.CreateSession(), XR_ERROR_LIMIT_REACHED);
    // TakeStates empties the queue, so each expectation covers just what happened since the
    // previous one.
    EXPECT_THAT(app.TakeStates(), ElementsAre(k_eIdle, k_eReady));
    EXPECT_EQ(xrEndSession(session), XR_ERROR_SESSION_NOT_RUNNING);
    EXPECT_EQ(xrRequestExitSession(session), XR_ERROR_SESSION_NOT_RUNNING);
    EXPECT_EQ(xrBeginFrame(session, nullptr), XR_ERROR_SESSION_NOT_RUNNING);
    // A failed begin must leave the session ready; the successful BeginSession further down relies
    // on it.
    EXPECT_EQ(xrBeginSession(session, nullptr), XR_ERROR_VALIDATION_FAILURE);

    // A view configuration that the headset lacks is refused before the state is looked at.
    const auto beginWith = [&](XrViewConfigurationType eType) {
        const auto info = Typed<XrSessionBeginInfo>({.primaryViewConfigurationType = eType});
        return xrBeginSession(session, &info);
    };
    // The first type exists in the standard but not on this headset, the second is no enumerator
    // at all, hence the different errors.
    const std::pair<XrViewConfigurationType, XrResult> unusable[] = {
        {XR_VIEW_CONFIGURATION_TYPE_PRIMARY_MONO, XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED},
        {XrViewConfigurationType(12345), XR_ERROR_VALIDATION_FAILURE}};
    for (const auto& [eType, eExpected] : unusable)
        EXPECT_EQ(beginWith(eType), eExpected) << eType;
    EXPECT_THAT(app.TakeStates(), IsEmpty());

    XR_CHECK(app.BeginSession());
    EXPECT_THAT(app.TakeStates(), ElementsAre(k_eSynchronized, k_eVisible, k_eFocused));
    EXPECT_EQ(app.BeginSession(), XR_ERROR_SESSION_RUNNING);
    // The session runs now, and a usable type has just been answered with
    // XR_ERROR_SESSION_RUNNING. These still get the error about their type, so the type is checked
    // first.
    for (const auto& [eType, eExpected] : unusable)
        EXPECT_EQ(beginWith(eType), eExpected) << eType;
    EXPECT_EQ(xrEndSession(session), XR_ERROR_SESSION_NOT_STOPPING);

    // The session does not stop at once in the application's eyes: it steps back down through each
    // state it climbed, and only in stopping may it be ended.
    XR_CHECK(xrRequestExitSession(session));
    EXPECT_THAT(app.TakeStates(), ElementsAre(k_eVisible, k_eSynchronized, k_eStopping));
    XR_CHECK(xrEndSession(session));
    EXPECT_EQ(app.BeginSession(), XR_ERROR_SESSION_NOT_READY);
    XR_CHECK(xrDestroySession(session));
    // Ending a session brings idle and exiting, as AQuitFromTheServerStopsIt shows. Nobody read
    // them here, and they must not outlive the session they speak of.
    EXPECT_THAT(app.TakeStates(), IsEmpty());
}

// Holds a session open in a process of its own. HearParent keeps it waiting, since the parent
// sends nothing and kills it instead.
CHILD_PROCESS(SceneApplication) {
    CXrApplication app;
    XR_CHECK(app.CreateSession());
    TellParent("running");
    HearParent();
    return 0;
}

TEST_F(XrSessions, ASecondProcessGetsOneWhenTheFirstHasGone) {
    CChildProcess first = StartChild("SceneApplication");
    ASSERT_TRUE(first.WaitForLine("running"));
    CXrApplication app;
    // The limit of one session holds across processes, and the refused one must not leave any
    // state events behind.
    EXPECT_EQ(app.CreateSession(), XR_ERROR_LIMIT_REACHED);
    EXPECT_THAT(app.TakeStates(), IsEmpty());
    first.Kill();
    // The killed process could not destroy its session, so the place is freed only once its death
    // is noticed. Trying stops at the first success, as a further attempt would hit the limit
    // again.
    EXPECT_TRUE(WaitFor([&] { return app.CreateSession() == XR_SUCCESS; }));
}

TEST_F(XrSessions, AQuitFromTheServerStopsIt) {
    CXrApplication& app = Start();
    ServerProcess().Signal(os::ESignal::Terminate);
    // The signal goes to another process, so the states arrive in their own time, unlike after
    // xrRequestExitSession.
    ASSERT_TRUE(WaitFor([&] { return app.GetState() == k_eStopping; }));
    // Drops the states passed on the way down, leaving only what xrEndSession brings for the check
    // below.
    app.TakeStates();
    XR_CHECK(xrEndSession(app.session));
    EXPECT_THAT(app.TakeStates(), ElementsAre(k_eIdle, k_eExiting));
}

TEST_F(XrSessions, BadHandlesAndStructuresAreRefused) {
    CXrApplication& app = Start();
    const XrSpace stage = app.CreateSpace(XR_REFERENCE_SPACE_TYPE_STAGE);
    const XrSpace destroyed = app.CreateSpace(XR_REFERENCE_SPACE_TYPE_VIEW);
    XR_CHECK(xrDestroySpace(destroyed));
    app.CreateSpace(XR_REFERENCE_SPACE_TYPE_VIEW); // May well take the same memory.

    auto location = Typed<XrSpaceLocation>();
    // In turn: no handle, one that is no longer alive, a live one of another kind, and a number
    // that was never handed out. If the new space reused the old memory, a check by address alone
    // would let the second pass.
    for (const XrSpace bad : {XrSpace(), destroyed, XrSpace(app.session), XrSpace(8)})
        EXPECT_EQ(xrLocateSpace(bad, stage, app.Now(), &location), XR_ERROR_HANDLE_INVALID);
    // A space is trivially at its own origin, but the time and the output structure are still
    // checked.
    EXPECT_EQ(xrLocateSpace(stage, stage, 0, &location), XR_ERROR_TIME_INVALID);
    EXPECT_EQ(xrLocateSpace(stage, stage, app.Now(), nullptr), XR_ERROR_VALIDATION_FAILURE);
    location.type = XR_TYPE_VIEW;
    EXPECT_EQ(xrLocateSpace(stage, stage, app.Now(), &location), XR_ERROR_VALIDATION_FAILURE);

    XR_CHECK(xrDestroySession(app.session));
    // Destroying the session has already destroyed its spaces, so the handle is dead by now.
    EXPECT_EQ(xrDestroySpace(stage), XR_ERROR_HANDLE_INVALID);
}

TEST_F(XrSessions, FramesKeepTheirOrder) {
    Start();
    EXPECT_EQ(Begin(), XR_ERROR_CALL_ORDER_INVALID);
    XrTime nTime = Wait();
    // The frame has been waited for but not begun, so there is nothing to end.
    EXPECT_EQ(End(nTime), XR_ERROR_CALL_ORDER_INVALID);
    EXPECT_EQ(Begin(), XR_SUCCESS);
    // Without another wait in between, a second begin is an error and does not discard the open
    // frame.
    EXPECT_EQ(Begin(), XR_ERROR_CALL_ORDER_INVALID);

    // The lambdas capture nTime by reference and so use the time of the round they are called in.
    // The time 1 is positive and thus well formed, but lies long in the past.
    const std::pair<std::function<XrResult()>, XrResult> endings[] = {
        {[&] { return End(nTime, 17); }, XR_ERROR_LAYER_LIMIT_EXCEEDED},
        {[&] { return End(1); }, XR_ERROR_TIME_INVALID},
        {[&] { return End(nTime, 0, XR_ENVIRONMENT_BLEND_MODE_ADDITIVE); },
         XR_ERROR_ENVIRONMENT_BLEND_MODE_UNSUPPORTED},
        {[&] { return End(nTime); }, XR_SUCCESS},
    };
    for (const auto& [end, eExpected] : endings) {
        nTime = Wait();
        // Each round finds a frame still open: the first the one begun above, the later ones a
        // frame whose ending was refused. So a failed xrEndFrame leaves the frame open, and the
        // next begin discards it.
        EXPECT_EQ(Begin(), XR_FRAME_DISCARDED);
        EXPECT_EQ(end(), eExpected);
    }
    Wait();
    // The last ending in the list succeeded, so this time there is no open frame to discard.
    EXPECT_EQ(Begin(), XR_SUCCESS);
}

TEST_F(XrSessions, AnotherThreadWaitsOneFrameAheadUntilTheEnd) {
    CXrApplication& app = Start();
    std::atomic<int> nWaited = 0;
    // Calls xrWaitFrame itself rather than Wait, because the error that ends the loop is the
    // result wanted.
    auto waiter = std::async(std::launch::async, [&] {
        auto state = Typed<XrFrameState>();
        XrResult eResult;
        while ((eResult = xrWaitFrame(app.session, nullptr, &state)) == XR_SUCCESS)
            ++nWaited;
        return eResult;
    });
    for (int nBegun = 0; nBegun < 50; ++nBegun) {
        EXPECT_TRUE(WaitFor([&] { return nWaited > nBegun; }));
        // A wait returns only when the frame before it has begun. In round 0 the first wait passes
        // and the second blocks until Begin, so the count is 1; a higher one would mean the waiter
        // had run ahead.
        EXPECT_EQ(nWaited, nBegun + 1);
        EXPECT_EQ(Begin(), XR_SUCCESS);
        // A display time far in the future is accepted, whereas FramesKeepTheirOrder has one in
        // the past refused. The real one is known only to the waiter.
        EXPECT_EQ(End(INT64_MAX), XR_SUCCESS);
    }
    XR_CHECK(xrRequestExitSession(app.session));
    // Has to release the waiter, which may be blocked as no further frame is begun. Otherwise the
    // get below would never return.
    XR_CHECK(xrEndSession(app.session));
    EXPECT_EQ(waiter.get(), XR_ERROR_SESSION_NOT_RUNNING);
}

TEST_F(XrSessions, RotatedAndOffsetSpacesLocateEachOther) {
    CXrApplication& app = Start({"XR_EXT_local_floor", "XR_KHR_locate_spaces"});
    // A turn of 90 degrees about the y axis: sine and cosine of half the angle, 45 degrees, are
    // both the square root of one half.
    const XrQuaternionf quarterLeft{0, float(M_SQRT1_2), 0, float(M_SQRT1_2)};
    const XrSpace turned = app.CreateSpace(XR_REFERENCE_SPACE_TYPE_STAGE, {quarterLeft, {1, 0, 0}});
    const XrSpace nose = app.CreateSpace(XR_REFERENCE_SPACE_TYPE_VIEW, {{0, 0, 0, 1}, {0, 0, -1}});
    auto velocity = Typed<XrSpaceVelocity>();
    auto location = Typed<XrSpaceLocation>({.next = &velocity});
    const auto locate = [&](XrSpace space, XrSpace base) {
        XR_CHECK(xrLocateSpace(space, base, app.Now(), &location));
        return location.pose.position;
    };

    // The turned space has its x axis along the stage's -z and its z axis along the stage's x. The
    // local origin, (0, 1.6, 0) on the stage, is (-1, 1.6, 0) from the turned origin, which reads
    // as (0, 1.6, -1) in turned axes.
    EXPECT_THAT(locate(app.CreateSpace(XR_REFERENCE_SPACE_TYPE_LOCAL), turned),
                IsNearVector(0, 1.6, -1));
    EXPECT_THAT(locate(app.CreateSpace(XR_REFERENCE_SPACE_TYPE_LOCAL_FLOOR_EXT), turned),
                IsNearVector(0, 0, -1));
    ASSERT_EQ(DebugRequest(0, "pose 0 1.5 0.5 90 0 0"), "ok");
    // The head at (0, 1.5, 0.5) faces the stage's -x, so the point one metre ahead is (-1, 1.5,
    // 0.5). Less the origin (1, 0, 0) that is (-2, 1.5, 0.5), or (-0.5, 1.5, -2) in turned axes.
    EXPECT_THAT(locate(nose, turned), IsNearVector(-0.5, 1.5, -2));
    // All four bits: orientation and position are both valid and tracked.
    EXPECT_EQ(location.locationFlags, 0xFu);
    // Head and space are turned alike, leaving no rotation between them. A quaternion and its
    // negative mean the same rotation, hence the absolute value.
    EXPECT_NEAR(std::abs(location.pose.orientation.w), 1, 1e-4);

    // About the head's own x axis, which is that of the turned space too.
    ASSERT_EQ(DebugRequest(0, "velocity 0 0 0 0.01 0 0"), "ok");
    locate(nose, turned);
    EXPECT_THAT(velocity.angularVelocity, IsNearVector(0.01, 0, 0));
    // The head itself does not move, but the point one metre ahead swings with it: (0.01, 0, 0)
    // crossed with (0, 0, -1) is (0, 0.01, 0).
    EXPECT_THAT(velocity.linearVelocity, IsNearVector(0, 0.01, 0));
    locate(turned, nose);
    // With the moving space as the base, only the linear velocity is marked valid, so the angular
    // field must not be read.
    EXPECT_EQ(velocity.velocityFlags, XR_SPACE_VELOCITY_LINEAR_VALID_BIT);

    // Many at once, as each alone.
    const XrTime nNow = app.Now();
    // One fixed time serves both ways of locating, since two calls of Now would differ.
    const std::array spaces{nose, turned};
    std::array<XrSpaceLocationData, 2> locations{};
    std::array<XrSpaceVelocityData, 2> velocities{};
    auto allVelocities =
        Typed<XrSpaceVelocities>({.velocityCount = 2, .velocities = velocities.data()});
    auto all = Typed<XrSpaceLocations>(
        {.next = &allVelocities, .locationCount = 2, .locations = locations.data()});
    auto info = Typed<XrSpacesLocateInfo>(
        {.baseSpace = turned, .time = nNow, .spaceCount = 2, .spaces = spaces.data()});
    const auto locateAll = XR_FUNCTION(app, xrLocateSpacesKHR);
    XR_CHECK(locateAll(app.session, &info, &all));
    XR_CHECK(xrLocateSpace(nose, turned, nNow, &location));
    EXPECT_THAT(
        locations[0].pose.position,
        IsNearVector(location.pose.position.x, location.pose.position.y, location.pose.position.z));
    EXPECT_THAT(velocities[0].angularVelocity, IsNearVector(0.01, 0, 0));
    EXPECT_THAT(locations[1].pose.position, IsNearVector(0, 0, 0));
    // The counts of spaces, locations and velocities must agree. First the velocities are one
    // short, then both result arrays are longer than the list of spaces.
    allVelocities.velocityCount = 1;
    EXPECT_EQ(locateAll(app.session, &info, &all), XR_ERROR_VALIDATION_FAILURE);
    allVelocities.velocityCount = 2;
    info.spaceCount = 1;
    EXPECT_EQ(locateAll(app.session, &info, &all), XR_ERROR_VALIDATION_FAILURE);

    ASSERT_EQ(DebugRequest(0, "tracking off"), "ok");
    locate(nose, turned);
    // The pose stays valid without tracking, so the two valid bits remain and the two tracked bits
    // are gone.
    EXPECT_EQ(location.locationFlags, 0x3u);
}

TEST_F(XrSessions, ViewsAndMasksDescribeTheHeadset) {
    CXrApplication& app = Start({XR_KHR_VISIBILITY_MASK_EXTENSION_NAME});
    const auto info =
        Typed<XrViewLocateInfo>({.viewConfigurationType = app.k_eStereo,
                                 .displayTime = Wait(),
                                 .space = app.CreateSpace(XR_REFERENCE_SPACE_TYPE_STAGE)});
    auto state = Typed<XrViewState>();
    std::vector views(2, Typed<XrView>());
    uint32_t unCount;
    XR_CHECK(xrLocateViews(app.session, &info, &state, 2, &unCount, views.data()));
    EXPECT_EQ(state.viewStateFlags, 0xFu);
    // The eyes sit 0.032 m to either side of the head's centre, at its height of 1.6 m.
    EXPECT_THAT(views[0].pose.position, IsNearVector(-0.032, 1.6, 0));
    EXPECT_THAT(views[1].pose.position, IsNearVector(0.032, 1.6, 0));
    EXPECT_THAT(views[0].fov, FieldsAre(Lt(0), Gt(0), Gt(0), Lt(0)));

    auto mask = Typed<XrVisibilityMaskKHR>();
    const auto getMask = [&] {
        return XR_FUNCTION(app, xrGetVisibilityMaskKHR)(
            app.session, app.k_eStereo, 0, XR_VISIBILITY_MASK_TYPE_HIDDEN_TRIANGLE_MESH_KHR, &mask);
    };
    // The capacities are still zero, so this call only fetches the counts. They size both arrays,
    // and the second call fills them.
    XR_CHECK(getMask());
    std::vector<XrVector2f> vertices(mask.vertexCapacityInput = mask.vertexCountOutput);
    std::vector<uint32_t> indices(mask.indexCapacityInput = mask.indexCountOutput);
    mask.vertices = vertices.data(), mask.indices = indices.data();
    XR_CHECK(getMask());
    // Fewer vertices than indices means that triangles share corners. It also rules out an empty
    // mesh, for which the loop below would check nothing.
    ASSERT_LT(vertices.size(), indices.size());
    for (size_t unFirst = 0; unFirst < indices.size(); unFirst += 3) {
        const XrVector2f a = vertices.at(indices[unFirst]), b = vertices.at(indices[unFirst + 1]),
                         c = vertices.at(indices[unFirst + 2]);
        // The cross product of two edges is not negative when the corners run counter-clockwise:
        // (0,0), (1,0), (0,1) gives 1 >= 0. Triangles without area pass too.
        EXPECT_GE((b.x - a.x) * (c.y - a.y), (b.y - a.y) * (c.x - a.x));
    }
}

TEST_F(XrSessions, TheHeadsetsRateFrameTimesAndSizesAreTold) {
    CXrApplication& app =
        Start({XR_FB_DISPLAY_REFRESH_RATE_EXTENSION_NAME, "XR_META_performance_metrics",
               "XR_META_recommended_layer_resolution"});
    float flRate = 0;
    uint32_t unCount = 0;
    const auto enumerateRates = XR_FUNCTION(app, xrEnumerateDisplayRefreshRatesFB);
    XR_CHECK(enumerateRates(app.session, 0, &unCount, nullptr));
    EXPECT_EQ(unCount, 1u);
    XR_CHECK(enumerateRates(app.session, 1, &unCount, &flRate));
    float flCurrent = 0;
    XR_CHECK(XR_FUNCTION(app, xrGetDisplayRefreshRateFB)(app.session, &flCurrent));
    EXPECT_THAT(flCurrent, AllOf(Gt(0), Eq(flRate)));
    const auto request = XR_FUNCTION(app, xrRequestDisplayRefreshRateFB);
    // Zero means that the application has no preference and is accepted, as is the one rate
    // listed. Half of it is not listed and must be refused.
    for (const auto& [flWanted, eExpected] :
         {std::pair{0.f, XR_SUCCESS},
          {flRate, XR_SUCCESS},
          {flRate / 2, XR_ERROR_DISPLAY_REFRESH_RATE_UNSUPPORTED_FB}})
        EXPECT_EQ(request(app.session, flWanted), eExpected) << flWanted;

    // The GPU's frame time is told only while the application has switched the metrics on.
    XrPath ulCounter = XR_NULL_PATH;
    XR_CHECK(XR_FUNCTION(app, xrEnumeratePerformanceMetricsCounterPathsMETA)(app.instance, 1,
                                                                             &unCount, &ulCounter));
    EXPECT_EQ(ulCounter, app.Path("/perfmetrics_meta/app/gpu_frametime"));
    const auto query = XR_FUNCTION(app, xrQueryPerformanceMetricsCounterMETA);
    auto counter = Typed<XrPerformanceMetricsCounterMETA>();
    // The path is right and the structure well formed; the query fails only because the metrics
    // are still off.
    EXPECT_EQ(query(app.session, ulCounter, &counter), XR_ERROR_VALIDATION_FAILURE);
    const auto setState = XR_FUNCTION(app, xrSetPerformanceMetricsStateMETA);
    EXPECT_EQ(setState(app.session, nullptr), XR_ERROR_VALIDATION_FAILURE);
    const auto enabled = Typed<XrPerformanceMetricsStateMETA>({.enabled = XR_TRUE});
    XR_CHECK(setState(app.session, &enabled));
    auto state = Typed<XrPerformanceMetricsStateMETA>();
    XR_CHECK(XR_FUNCTION(app, xrGetPerformanceMetricsStateMETA)(app.session, &state));
    EXPECT_TRUE(state.enabled);
    XR_CHECK(query(app.session, ulCounter, &counter));
    EXPECT_EQ(counter.counterUnit, XR_PERFORMANCE_METRICS_COUNTER_UNIT_MILLISECONDS_META);

    // A projection without images may have the most that the quality can climb to.
    std::array configured{Typed<XrViewConfigurationView>(), Typed<XrViewConfigurationView>()};
    XR_CHECK(xrEnumerateViewConfigurationViews(app.instance, app.system, app.k_eStereo, 2, &unCount,
                                               configured.data()));
    const XrViewConfigurationView& view = configured[0];
    // The views name no swapchain, so the runtime has no image size to go by and answers from the
    // headset's recommendation.
    const std::array views{Typed<XrCompositionLayerProjectionView>(),
                           Typed<XrCompositionLayerProjectionView>()};
    const auto projection = Typed<XrCompositionLayerProjection>(
        {.space = app.CreateSpace(XR_REFERENCE_SPACE_TYPE_LOCAL),
         .viewCount = 2,
         .views = views.data()});
    const XrTime nTime = Wait();
    auto info = Typed<XrRecommendedLayerResolutionGetInfoMETA>(
        {.layer = reinterpret_cast<const XrCompositionLayerBaseHeader*>(&projection),
         .predictedDisplayTime = nTime});
    auto resolution = Typed<XrRecommendedLayerResolutionMETA>();
    const auto recommend = XR_FUNCTION(app, xrGetRecommendedLayerResolutionMETA);
    XR_CHECK(recommend(app.session, &info, &resolution));
    EXPECT_TRUE(resolution.isValid);
    // The conversion cuts the fraction off: a recommended width of 1001 would give 1401.4 and so
    // 1401.
    EXPECT_THAT(resolution.recommendedImageDimensions,
                FieldsAre(int32_t(view.recommendedImageRectWidth * 1.4f),
                          int32_t(view.recommendedImageRectHeight * 1.4f)));
    // One nanosecond before the predicted time is already refused.
    info.predictedDisplayTime = nTime - 1;
    EXPECT_EQ(recommend(app.session, &info, &resolution), XR_ERROR_TIME_INVALID);
}

TEST_F(XrSessions, RecentringAndTakingTheHeadsetOnAreEvents) {
    CXrApplication& app = Start({"XR_EXT_local_floor", "XR_EXT_user_presence"});
    // The session's start already reports whether the headset is worn, without any change being
    // made.
    EXPECT_THAT(app.TakeEvents<XrEventDataUserPresenceChangedEXT>(), Not(IsEmpty()));
    reinterpret_cast<vr::IVRChaperone*>(app.GetFunction("tandril:IVRChaperone_004"))
        ->ResetZeroPoseForOrigin(vr::TrackingUniverseStanding);
    std::vector<XrReferenceSpaceType> changed;
    // The events may come in separate polls, and taking them removes them from the queue, so they
    // are gathered across the tries.
    EXPECT_TRUE(WaitFor([&] {
        for (const auto& event : app.TakeEvents<XrEventDataReferenceSpaceChangePending>())
            changed.push_back(event.referenceSpaceType);
        return changed.size() >= 2;
    }));
    // Other spaces, such as the local one, may be reported as well.
    EXPECT_THAT(changed, IsSupersetOf({XR_REFERENCE_SPACE_TYPE_STAGE,
                                       XR_REFERENCE_SPACE_TYPE_LOCAL_FLOOR_EXT}));
}

class XrConformance : public XrSessions {
protected:
    // Without this setting the extension is not offered, and creating an instance with it fails.
    XrConformance() { SetSetting("driver_xrconformance", "enable", true); }
};

TEST_F(XrConformance, TheApplicationPlaysTheUser) {
    CXrApplication& app = Start({XR_EXT_CONFORMANCE_AUTOMATION_EXTENSION_NAME});
    XR_CHECK(XR_FUNCTION(app, xrSetInputDeviceStateVector2fEXT)(
        app.session, app.Path("/user/hand/left"), app.Path("/user/hand/left/input/thumbstick"),
        {0.25f, -0.5f}));
    // The value is read back from the simulated left controller, so it has passed from the
    // application through the runtime to the device.
    EXPECT_EQ(std::stof(DebugRequest(1, "input /input/thumbstick/y")), -0.5f);

    // The standard's names for a controller's parts reach the simulated controller's own.
    const XrPath ulRight = app.Path("/user/hand/right");
    XR_CHECK(XR_FUNCTION(app, xrSetInputDeviceStateBoolEXT)(
        app.session, ulRight, app.Path("/user/hand/right/input/select/click"), XR_TRUE));
    XR_CHECK(XR_FUNCTION(app, xrSetInputDeviceStateFloatEXT)(
        app.session, ulRight, app.Path("/user/hand/right/input/squeeze/value"), 0.25f));
    // The application's select and squeeze turn up as the controller's trigger and grip.
    EXPECT_EQ(std::stof(DebugRequest(2, "input /input/trigger/click")), 1);
    EXPECT_EQ(std::stof(DebugRequest(2, "input /input/grip/value")), 0.25f);
    XR_CHECK(xrDestroySession(app.session));
    // Simulated input lasts only as long as the session: the stick left at -0.5 is back at rest.
    EXPECT_EQ(std::stof(DebugRequest(1, "input /input/thumbstick/y")), 0);
}

} // namespace
