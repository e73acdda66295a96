/*
 * Plays drivers of older interface versions against the adapters that present them as the newest
 * one. Presenter_t writes down the calls that reach it, so a test can drive the newest interface
 * once and compare what each version was told. Device_t hands out one component whatever version
 * is asked for and remembers the request. The camera test brings an implementation of its own, and
 * the last test pins where functions stand in the old interfaces.
 */
#include "support/logcapture.h"
#include "support/tableplace.h"
#include "tandril/legacy/drivercamera.h"
#include "tandril/legacy/driverdevice.h"
#include "vrcommon/drivers/adapters/componentadapters.h"
#include "vrcore/strings.h"

#include <gmock/gmock.h>

using namespace vr;
using support::PlaceOf;
using testing::ElementsAre;

namespace {

/// Answers every request with the same component.
struct Device_t {
    // A later request replaces the stored one, so sAsked holds the last version asked for.
    void* GetComponent(const char* pchVersion) {
        sAsked = pchVersion;
        return pComponent;
    }

    void* pComponent;
    std::string sAsked;
};

/// Has the operations of every version, and writes down what reaches it.
template <class Interface>
struct Presenter_t final : Interface {
    using Handle = SharedTextureHandle_t;

    // The newer forms below end up here, so the record starts alike for each version. Nothing is
    // marked override because an Interface declares only some of these methods: those that match
    // its virtual functions override them, the rest are plain overloads.
    void CreateSwapTextureSet(uint32_t unPid, uint32_t unFormat, uint32_t unWidth,
                              uint32_t unHeight, SwapTextureSet_006_t* pSet) {
        sCalls += FormatString("create %u %ux%u/%u;", unPid, unWidth, unHeight, unFormat);
        *pSet = {{1, 2, 3}};
    }
    void CreateSwapTextureSet(uint32_t unPid, const SwapTextureSetDesc_t* pDesc,
                              SwapTextureSet_006_t* pSet) {
        CreateSwapTextureSet(unPid, pDesc->unFormat, pDesc->unWidth, pDesc->unHeight, pSet);
    }
    void CreateSwapTextureSet(uint32_t unPid, const SwapTextureSetDesc_t* pDesc,
                              SwapTextureSet_t* pSet) {
        // The older set has no flags to hand back. This form reports 1, which is how the caller
        // sees that it was reached.
        SwapTextureSet_006_t unused;
        CreateSwapTextureSet(unPid, pDesc, &unused);
        *pSet = {{1, 2, 3}, 1};
    }
    void SubmitLayer(const Handle (&rulTextures)[2], const VRTextureBounds_t (&bounds)[2],
                     const HmdMatrix34_t* pPose) {
        // Prints the right eye's uMin and the pose's x translation, enough to tell which eye's
        // bounds and which pose arrived.
        sCalls += FormatString("layer %lu %lu %g at %g;", rulTextures[0], rulTextures[1],
                               bounds[1].uMin, pPose->m[0][3]);
    }
    void SubmitLayer(const DriverDirectEye_005_t (&eyes)[2], const HmdMatrix34_t* pPose) {
        SubmitLayer({eyes[0].ulColorTexture, eyes[1].ulColorTexture},
                    {eyes[0].bounds, eyes[1].bounds}, pPose);
        sCalls += FormatString("depth %lu;", eyes[1].ulDepthTexture);
    }
    void SubmitLayer(const DriverDirectEye_008_t (&eyes)[2]) {
        // Both eyes are reduced to the form without a pose and the right eye's pose goes beside
        // them, so this version also prints "at 20". The left pose follows on its own as "left at
        // 10".
        const DriverDirectEye_005_t plain[2] = {eyes[0], eyes[1]};
        SubmitLayer(plain, &eyes[1].xfHeadPose);
        sCalls += FormatString("left at %g;", eyes[0].xfHeadPose.m[0][3]);
    }
    void PostPresent() { sCalls += "post;"; }
    void PostPresent(const DriverDirectThrottling_t* pThrottling) {
        sCalls += FormatString("post %u;", pThrottling->unFramesToThrottle);
    }
    void GetFrameTiming(DriverDirectFrameTiming_t*) { sCalls += "timing;"; }
    void Present(Handle) {}
    void DestroySwapTextureSet(Handle) {}
    void DestroyAllSwapTextureSets(uint32_t) {}
    void GetNextSwapTextureSetIndex(const Handle (&)[2], uint32_t (&)[2]) {}

    void GetWindowBounds(int32_t*, int32_t*, uint32_t*, uint32_t*) {}
    bool IsDisplayOnDesktop() { return true; }
    bool IsDisplayRealDisplay() { return false; }
    void GetRecommendedRenderTargetSize(uint32_t*, uint32_t*) {}
    void GetEyeOutputViewport(EVREye, uint32_t*, uint32_t*, uint32_t*, uint32_t*) {}
    void GetProjectionRaw(EVREye, float*, float*, float*, float*) {}
    // Swaps the coordinates, so blue.u equal to the V passed in shows that both arguments arrived
    // in order.
    DistortionCoordinates_t ComputeDistortion(EVREye, float flU, float flV) {
        return {.blue = {flV, flU}};
    }

    std::string sCalls;
};

template <class Interface>
std::string ShowOneFrame(const char* pchVersion) {
    Presenter_t<Interface> driver;
    // Device_t keeps a void pointer, which carries no type. The cast makes it the address of the
    // Interface base rather than of the whole presenter.
    Device_t device{static_cast<Interface*>(&driver)};
    const auto pLatest = GetDriverDirectModeComponentAdapter({device, {pchVersion}});

    const SwapTextureSetDesc_t desc{64, 32, 29, 1};
    // Starts at 9, which no presenter writes. Versions without flags must end at 0, so a value the
    // adapter left alone would show as "flags 9".
    SwapTextureSet_t set{.unFlags = 9};
    pLatest->CreateSwapTextureSet(7, &desc, &set);
    EXPECT_THAT(set.rulTextures, ElementsAre(1, 2, 3)) << pchVersion;
    // The eyes differ in what gets printed: textures 1 and 2, depth 5 on the right, poses at 10
    // and 20. A version with a single pose for both eyes is expected to get the right one.
    pLatest->SubmitLayer({{.ulColorTexture = 1, .xfHeadPose = {{{0, 0, 0, 10}}}},
                          {2, 5, {.uMin = 0.5f}, {}, {{{0, 0, 0, 20}}}}});
    const DriverDirectThrottling_t throttling{4, 0};
    pLatest->PostPresent(&throttling);
    DriverDirectFrameTiming_t timing{};
    pLatest->GetFrameTiming(&timing);
    return driver.sCalls + FormatString("flags %u", set.unFlags);
}

TEST(ComponentAdapters, EachDirectModeVersionGetsWhatItKnowsOfAFrame) {
// Pastes _Version to the interface's name, so a row's type and version string cannot disagree.
#define SHOW(Interface) ShowOneFrame<Interface>(Interface##_Version)
    // Each row shows what its version adds: 003 hears of the present, 004 of timing, 005 gets
    // depth, 006 a pose per eye, 007 returns flags and 008 gets the throttling. The whole text for
    // 003 is "create 7 64x32/29;layer 1 2 0.5 at 20;post;flags 0".
    const std::pair<std::string, const char*> cases[] = {
        {SHOW(IVRDisplayComponent_001), "flags 0"},
        {SHOW(IVRDriverDirectModeComponent_001), "flags 0"},
        {SHOW(IVRDriverDirectModeComponent_002), "flags 0"},
        {SHOW(IVRDriverDirectModeComponent_003), "post;flags 0"},
        {SHOW(IVRDriverDirectModeComponent_004), "post;timing;flags 0"},
        {SHOW(IVRDriverDirectModeComponent_005), "depth 5;post;timing;flags 0"},
        {SHOW(IVRDriverDirectModeComponent_006), "depth 5;left at 10;post;timing;flags 0"},
        {SHOW(IVRDriverDirectModeComponent_007), "depth 5;left at 10;post;timing;flags 1"},
        {SHOW(IVRDriverDirectModeComponent_008), "depth 5;left at 10;post 4;timing;flags 1"},
    };
#undef SHOW
    for (const auto& [sCalls, pchRest] : cases)
        EXPECT_EQ(sCalls, std::string("create 7 64x32/29;layer 1 2 0.5 at 20;") + pchRest);
}

TEST(ComponentAdapters, OnlyTheHighestDeclaredVersionIsAskedFor) {
    const support::CLogCapture log;
    Presenter_t<IVRDisplayComponent_002> driver;
    Device_t device{&driver};

    // The names differ in case and number of digits, yet 0002 counts as the higher version, and
    // the device is asked in the spelling it declared.
    const auto pDisplay = GetDisplayComponentAdapter(
        {device, {"IVRDisplayComponent_001", "ivrdisplaycomponent_0002"}});
    EXPECT_EQ(device.sAsked, "ivrdisplaycomponent_0002");
    EXPECT_EQ(pDisplay->ComputeDistortion(Eye_Left, 1, 2).blue.u, 2);
    // Version 002 has no such operation, so the adapter has to answer false by itself.
    EXPECT_FALSE(
        pDisplay->ComputeInverseDistortion(Eye_Left, DistortionChannel_Red, 0, 0, nullptr));
    // Declaring no camera is ordinary: the result is empty and nothing is logged.
    EXPECT_FALSE(GetCameraComponentAdapter({device, {"IVRDisplayComponent_002"}}));
    EXPECT_EQ(log.Text(), "");

    // A version above the known ones yields no adapter, even with 002 declared beside it, and the
    // log names it.
    EXPECT_FALSE(GetDisplayComponentAdapter(
        {device, {"IVRDisplayComponent_002", "IVRDisplayComponent_004"}}));
    EXPECT_TRUE(log.Contains("device implements IVRDisplayComponent_004, but"));
    // IVRDisplayComponent_001 does yield a direct mode adapter in the frames above, since it has
    // the swap texture operations itself; 002 does not.
    EXPECT_FALSE(GetDriverDirectModeComponentAdapter({device, {"IVRDisplayComponent_002"}}));
}

struct FirstCamera_t final : IVRCameraComponent_001 {
    bool GetFrameBounds(ECameraFrameType, uint32_t*, uint32_t*, uint32_t* punWidth,
                        uint32_t* punHeight) override {
        *punWidth = 640;
        *punHeight = 480;
        return true;
    }
    // Puts its arguments into the first row, so the test can read back the frame size it was
    // given.
    bool GetProjection(float flWidth, float flHeight, float flNear, float flFar,
                       HmdMatrix44_t* pProjection) override {
        *pProjection = {{{flWidth, flHeight, flNear, flFar}}};
        return true;
    }
    bool IsVideoStreamActive() override { return true; }
    float GetVideoStreamSeconds() override { return 3; }
    bool IsPaused() override { return true; }

    bool GetIntrinsics(ECameraFrameType, HmdVector2_t*, HmdVector2_t*) override { return true; }
    bool GetDistortion(float, float, float*, float*) override { return true; }
    bool GetFormatDimensions(uint32_t, uint32_t*, uint32_t*) override { return false; }
    bool GetFrameBufferingNeeds(int32_t*, uint32_t*) override { return false; }
    bool SetFrameBuffering(int32_t, void**, uint32_t) override { return false; }
    bool SetVideoStreamFormat(uint32_t) override { return false; }
    uint32_t GetVideoStreamFormat() override { return 0; }
    bool StartVideoStream() override { return false; }
    void StopVideoStream() override {}
    CameraFrameRecord_t* TakeVideoStreamFrame() override { return nullptr; }
    void ReturnVideoStreamFrame(CameraFrameRecord_t*) override {}
    bool SetAutoExposure(bool) override { return false; }
    bool PauseVideoStream() override { return false; }
    bool ResumeVideoStream() override { return false; }
    bool SetVideoSinkCallback(ICameraVideoSinkCallback*) override { return false; }
    bool SetCompatibilityMode(uint32_t) override { return false; }
};

TEST(ComponentAdapters, TheFirstCameraHasOneLensAndProjectsByFrameSize) {
    FirstCamera_t driver;
    Device_t device{&driver};
    const auto pCamera = GetCameraComponentAdapter({device, {"IVRCameraComponent_001"}});

    HmdMatrix44_t projection{};
    // Lens 1 is refused. For lens 0 the size comes from GetFrameBounds, which makes the row 640,
    // 480, 1, 2.
    EXPECT_FALSE(pCamera->GetProjection(1, {}, 1, 2, &projection));
    EXPECT_TRUE(pCamera->GetProjection(0, {}, 1, 2, &projection));
    EXPECT_THAT(projection.m[0], ElementsAre(640, 480, 1, 2));
    EXPECT_FALSE(pCamera->GetDistortion(1, 0, 0, nullptr, nullptr));

    double flCoefficient = 0;
    EXPECT_TRUE(pCamera->GetIntrinsics(0, {}, nullptr, nullptr, nullptr, nullptr));
    // The driver's GetIntrinsics would succeed, but it has room for two vectors only, so asking
    // for a coefficient as well fails.
    EXPECT_FALSE(pCamera->GetIntrinsics(0, {}, nullptr, nullptr, nullptr, &flCoefficient));

    bool bPaused = false;
    float flSeconds = 0;
    EXPECT_TRUE(pCamera->IsVideoStreamActive(nullptr, nullptr));
    // The old driver tells pause and seconds through separate calls, which the adapter gathers
    // into these optional outputs.
    EXPECT_TRUE(pCamera->IsVideoStreamActive(&bPaused, &flSeconds) && bPaused && flSeconds == 3);
}

// A built driver's virtual functions are reached by their place in the table, not by name.
// Inserting or reordering a declaration in these interfaces would therefore call a different
// function, and these numbers catch that.
TEST(ComponentAdapters, OperationsAreWhereEarlierDriversHaveThem) {
    EXPECT_EQ(PlaceOf(&ITrackedDeviceServerDriver_004::GetStringProperty), 12);
    EXPECT_EQ(PlaceOf(&IVRDisplayComponent_001::CreateSwapTextureSet), 8);
    EXPECT_EQ(PlaceOf(&IVRDriverDirectModeComponent_004::GetFrameTiming), 8);
    EXPECT_EQ(PlaceOf(&IVRDriverDirectModeComponent_007::PostPresent), 7);
    EXPECT_EQ(PlaceOf(&IVRCameraComponent_001::GetProjection), 19);
    EXPECT_EQ(PlaceOf(&IVRCameraComponent_001::GetIntrinsics), 28);
    EXPECT_EQ(PlaceOf(&IVRCameraComponent_002::GetIntrinsics), 21);
}

} // namespace
