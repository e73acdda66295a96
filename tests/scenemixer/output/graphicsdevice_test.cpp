/*
 * Drives the compositor's graphics device in direct mode against a simulated panel, from its start
 * and its display rates to its presents, fences and shared textures. A test adjusts the
 * parameters, initializes the device, then composes, presents and waits for the present, reading
 * back vsync counts, GPU times or the picture shown. A second GPU device plays the application or
 * another process and shares fences and textures with the first by handle. Steps that a loaded
 * machine can delay are repeated until they succeed, so a single dropped frame does not fail a
 * test.
 */
#include "scenemixer/output/graphicsdevice.h"

#include "directmode.h"
#include "gpu/device.h"
#include "os/thread.h"
#include "scenemixer/output/keyedmutex.h"
#include "scenemixer/output/presentfence.h"
#include "scenemixer/output/virtualdisplayplugins.h"
#include "support/headset/headsetpicture.h"
#include "tandril/internal/driverdirectinternal.h"
#include "tandril/propertyaccessor.h"

#include <gmock/gmock.h>

#include <future>

namespace {

using namespace std::chrono_literals;
using namespace vr;

constexpr PresentParams_t k_ordinary{.eRenderWait = RenderWait_Wait};
// Presents that also wait for the GPU's work; the tests of both cycles pair these with the
// deferred context.
constexpr PresentParams_t k_asynchronous{.bWaitForGpuWork = true, .eRenderWait = RenderWait_NoWait};

// Connects but leaves the device uninitialized, so that each test can first change the parameters,
// the headset's properties or the plugins.
class GraphicsDevice : public CompositorProcess {
protected:
    void SetUp() override {
        Connect();
        // The properties come from the runtime, so they can be reached only once Connect has
        // succeeded.
        m_properties = CPropertyAccessor(vr_internal::VRProperties());
        m_ulHeadset = m_properties.TrackedDeviceToPropertyContainer(k_unTrackedDeviceIndex_Hmd);
    }

    /// An application's texture with a keyed mutex.
    gpu::CRef<gpu::ITexture> MakeSyncTexture() {
        // Its content does not matter, so one pixel is enough; the tests use only its shared
        // handle and its mutex.
        return m_pOtherDevice->CreateTexture({.unWidth = 1,
                                              .unHeight = 1,
                                              .eFormat = gpu::EFormat::R8G8B8A8_Typeless,
                                              .unBindFlags = gpu::Bind_RenderTarget,
                                              .unMiscFlags = gpu::Misc_SharedKeyedMutex});
    }

    // The arguments are the same on each call, so successive frames do not differ; the still-frame
    // test depends on that.
    void Compose() {
        m_device.BeginFrame({});
        for (const EVREye eEye : {Eye_Left, Eye_Right})
            m_device.GetComposition().RenderDistort(eEye, {}, {}, false);
        m_device.GetComposition().EndFrame();
    }

    CPropertyAccessor m_properties;
    PropertyContainerHandle_t m_ulHeadset = 0;
    const gpu::CRef<gpu::IDevice> m_pOtherDevice = gpu::CreateDevice();
    GraphicsDeviceInitParams_t m_params{.window = {.bDirectMode = true},
                                        .pCompositorState = &m_state,
                                        .nWidth = 1280,
                                        .nHeight = 720};
    // Declared last and so destroyed first, while the shared state that its parameters point to
    // still exists.
    CGraphicsDevice m_device;
};

TEST_F(GraphicsDevice, AFailedStartGivesItsReasonAndFreesThePanel) {
    // Each attempt uses a device of its own and shuts it down before returning, so that nothing it
    // took can affect the next attempt.
    const auto start = [](const GraphicsDeviceInitParams_t& params) {
        CGraphicsDevice device;
        const EVRInitError eError = device.Init(params);
        device.Shutdown();
        return eError;
    };

    GraphicsDeviceInitParams_t otherSize = m_params;
    otherSize.nWidth = 1000;
    EXPECT_EQ(start(otherSize), VRInitError_Compositor_SelectDisplayMode);

    // This start succeeds only if the failed one above has let go of the panel. From here on the
    // device holds it, which is why the same parameters then fail for a second device.
    ASSERT_EQ(m_device.Init(m_params), VRInitError_None);
    EXPECT_EQ(start(m_params), VRInitError_Compositor_FailedToCreateDirectModeDisplay);

    // The panel is still held, yet the firmware is the reason given, so that check comes before
    // taking the display. The old firmware also stays set below, where the missing frequency is
    // reported in its place.
    m_properties.Set(m_ulHeadset, Prop_DisplayFirmwareVersion_Uint64, uint64_t{0x200060});
    EXPECT_EQ(start(m_params), VRInitError_Compositor_FirmwareRequiresUpdate);
    m_properties.Set(m_ulHeadset, Prop_DisplayFrequency_Float, 0.0f);
    EXPECT_EQ(start(m_params), VRInitError_Compositor_DisplayFrequencyFailure);
}

TEST_F(GraphicsDevice, ThePanelRunsAtTheNearestRateAndGoesOnAfterAChange) {
    // 110 is not among the panel's rates; 120 is 10 away and 90 is 20 away, so 120 is chosen.
    m_params.flPreferredRefreshRate = 110;
    ASSERT_EQ(m_device.Init(m_params), VRInitError_None);
    EXPECT_NEAR(m_properties.Get<float>(m_ulHeadset, Prop_DisplayFrequency_Float), 120, 0.001);
    EXPECT_THAT(
        m_properties.GetArray<float>(m_ulHeadset, Prop_DisplayAvailableFrameRates_Float_Array),
        testing::UnorderedElementsAre(8, 15, 30, 72, 90, 120));

    for (const float flRate : {72.0f, 90.0f}) {
        // Not waited for, so the mode changes while a present is still outstanding.
        m_device.Present(k_ordinary);
        // Asks for 73 and then 91, which must settle on 72 and 90.
        ASSERT_EQ(m_device.SetDisplayMode(flRate + 1), VRInitError_None);
        EXPECT_FLOAT_EQ(m_device.GetTiming().flFramePeriod, 1 / flRate);

        // Each surface in turn, so that the panel and the compositor would be seen to disagree.
        // A frame that the GPU has not drawn within the present's second is dropped, as on a
        // loaded machine, and is drawn again into the same surface.
        for (int nFrame = 0; nFrame < 4; ++nFrame) {
            // Text and black alternate, also across the rate change, so a picture left over from
            // the frame before never passes for the new one.
            const bool bText = nFrame % 2 == 0;
            ASSERT_TRUE(support::WaitFor([&] {
                ComposeFrame(m_device, bText);
                m_device.Present(k_ordinary);
                return m_device.WaitForPresent(nullptr, nullptr) > 0;
            }));
            // The panel shows it at a vsync after the present.
            EXPECT_TRUE(support::WaitForHeadsetPicture([&](const support::HeadsetPicture_t& shown) {
                return shown.IsAll(support::k_black) != bText;
            })) << nFrame;
        }
    }
}

TEST_F(GraphicsDevice, EachPresentIsWaitedForOnceAndTimedOnEitherContext) {
    ASSERT_EQ(m_device.Init(m_params), VRInitError_None);
    // Goes to the deferred context and back, so that switching in both directions is covered.
    for (const bool bDeferred : {false, true, false}) {
        m_device.SetUseDeferredContext(bDeferred);
        PresentGpuTimes_t times;
        EXPECT_TRUE(support::WaitFor([&] {
            // Read before the present, so that the counter must advance by exactly the number of
            // vsyncs that the wait reports.
            const uint64_t ulBefore = m_device.GetLastVsyncCounter();
            Compose();
            m_device.Present(bDeferred ? k_asynchronous : k_ordinary);
            const uint32_t unVsyncs = m_device.WaitForPresent(nullptr, &times);
            EXPECT_EQ(m_device.GetLastVsyncCounter(), ulBefore + unVsyncs);
            // A wait that saw no vsync within its bound gives 0, as on a loaded machine; the
            // present is waited for once all the same.
            return unVsyncs > 0 && times.flGraphicsGpuMs > 0;
        }));
        // An equality of two conditions: the total must cover the graphics time in the ordinary
        // cycle, and must be below it in the deferred one.
        EXPECT_EQ(times.flTotalGpuMs >= times.flGraphicsGpuMs, !bDeferred);
        // The present has already been waited for, so a second wait has nothing left and returns
        // 0.
        EXPECT_EQ(m_device.WaitForPresent(nullptr, nullptr), 0u);
    }
}

// With nothing changed, a frame is the picture before shown again: one submission to the GPU in
// either cycle, whose times are the frame's, and the panel's present adds none on it.
TEST_F(GraphicsDevice, AStillFrameIsOneSubmissionAndIsTimed) {
    ASSERT_EQ(m_device.Init(m_params), VRInitError_None);
    for (const bool bAsynchronous : {false, true}) {
        SCOPED_TRACE(bAsynchronous ? "asynchronous" : "ordinary");
        PresentGpuTimes_t times;
        // The wait comes before the present, so it collects the present of the previous call and
        // the times lag one frame behind. In the asynchronous cycle the new frame is submitted
        // before that wait.
        const auto present = [&] {
            m_device.SetUseDeferredContext(bAsynchronous);
            Compose();
            if (bAsynchronous)
                m_device.SubmitFrame();
            m_device.WaitForPresent(nullptr, &times);
            m_device.Present(bAsynchronous ? k_asynchronous : k_ordinary);
            EXPECT_EQ(times.flCompositorGpuMs, times.flGraphicsGpuMs);
        };
        // The first frames draw, and make what steady ones use.
        for (int nFrame = 0; nFrame < 3; ++nFrame)
            present();

        constexpr uint64_t k_ulFrames = 10;
        // Read after the warm-up, so that only the steady frames count: ten frames must add
        // exactly ten submissions.
        const uint64_t ulSubmissions = m_device.GetDevice().GetStatistics().ulSubmissions;
        for (uint64_t ulFrame = 0; ulFrame < k_ulFrames; ++ulFrame)
            present();
        EXPECT_EQ(m_device.GetDevice().GetStatistics().ulSubmissions - ulSubmissions, k_ulFrames);
        EXPECT_GT(times.flGraphicsGpuMs, 0);
    }
}

TEST_F(GraphicsDevice, ThePresentFenceIsSignalledAlsoWhileTheGpuIsStuck) {
    ASSERT_EQ(m_device.Init(m_params), VRInitError_None);
    m_device.SetRenderThreadId(os::GetCurrentThreadId());
    PresentResult_t result;
    // No fence is in use yet, so the present has none to signal.
    m_device.Present(k_asynchronous, &result);
    EXPECT_FALSE(result.bPresentFenceSignaled);

    const gpu::CRef<gpu::IFence> pFence = m_pOtherDevice->CreateFence(0, true);
    CPresentFence& fence = m_device.GetPresentFence();
    fence.Use(pFence->GetSharedHandle());
    // Moves the target from 0 to 1. Until the fence reaches 1, a further call is refused, so no
    // target is skipped.
    ASSERT_TRUE(fence.Advance());
    EXPECT_FALSE(fence.Advance()) << "the target is not yet signalled";
    // What another process wrote over in the block's copy is neither signalled nor kept.
    {
        const auto pState = m_state.Lock();
        // Wrong values on purpose: the present must go by the device's own handle and target, and
        // put these back to the handle, 1 and 1.
        pState->ulPresentFence = pFence->GetSharedHandle() + 1;
        pState->ulPresentFenceTarget = 7;
        pState->ulPresentFenceSignalled = 9;
    }
    m_device.Present(k_asynchronous, &result);
    EXPECT_TRUE(result.bPresentFenceSignaled);
    ASSERT_TRUE(pFence->WaitForValue(1, support::k_patience));
    EXPECT_EQ(pFence->GetCompletedValue(), 1u);
    {
        const auto pState = m_state.Lock();
        EXPECT_EQ(pState->ulPresentFence, pFence->GetSharedHandle());
        EXPECT_EQ(pState->ulPresentFenceTarget, 1u);
        EXPECT_EQ(pState->ulPresentFenceSignalled, 1u);
    }
    EXPECT_TRUE(fence.Advance());

    const gpu::CRef<gpu::IFence> pGate = m_device.GetDevice().CreateFence(0, false);
    // The GPU queue now stands still until the gate reaches 1, so a signal queued behind it would
    // not arrive.
    m_device.GetDevice().GetImmediateContext().Wait(*pGate, 1);
    // Called from a thread other than the render thread set above. The value 8 is there as soon as
    // the call returns, although the gate is still closed.
    EXPECT_TRUE(std::async(std::launch::async, [&] {
                    return m_device.SignalPresentFence(pFence->GetSharedHandle(), 8);
                }).get());
    EXPECT_EQ(pFence->GetCompletedValue(), 8u);
    // Opens the gate so that the blocked queue can run on before the device is torn down.
    pGate->SetValue(1);
}

TEST_F(GraphicsDevice, TheSyncTextureIsTakenWhenFreeAndNeverStolen) {
    ASSERT_EQ(m_device.Init(m_params), VRInitError_None);
    const gpu::CRef<gpu::ITexture> pSync = MakeSyncTexture();
    gpu::IKeyedMutex& mutex = *pSync->GetKeyedMutex();

    m_device.AcquireSync(pSync->GetSharedHandle());
    // A timeout of zero only probes: it fails because the compositor's device holds the mutex.
    EXPECT_EQ(mutex.AcquireSync(0, 0s), gpu::EResult::Timeout);
    m_device.ReleaseSync();
    ASSERT_EQ(mutex.AcquireSync(0, support::k_patience), gpu::EResult::Ok);

    // The application holds the mutex now, so this attempt gives up without it. The release that
    // follows must then do nothing; that the application can still release the mutex itself shows
    // that it never lost it.
    m_device.AcquireSync(pSync->GetSharedHandle());
    m_device.ReleaseSync();
    EXPECT_EQ(mutex.ReleaseSync(0), gpu::EResult::Ok);
}

TEST_F(GraphicsDevice, TheSyncTextureIsTakenOnlyOnceTheApplicationsWorkOnTheFrameHasEnded) {
    ASSERT_EQ(m_device.Init(m_params), VRInitError_None);
    const gpu::CRef<gpu::ITexture> pSync = MakeSyncTexture();
    gpu::IKeyedMutex& mutex = *pSync->GetKeyedMutex();
    ASSERT_EQ(mutex.AcquireSync(0, 0s), gpu::EResult::Ok);

    // The application has released the mutex, but its copies outlast the compositor's patience
    // with an owner that holds on.
    const os::CDeadline copiesDone(5 * k_keyedMutexTimeout);
    // Holds up the application's GPU queue. Each call sleeps to the deadline or to the end of the
    // timeout it was given, whichever is earlier, and reports whether the copies are done.
    m_pOtherDevice->GetImmediateContext().WaitForExternal([copiesDone](gpu::Timeout_t timeout) {
        os::SleepUntilTicks(std::min(copiesDone.Ticks(), os::CDeadline(timeout).Ticks()));
        return copiesDone.HasPassed();
    });
    ASSERT_EQ(mutex.ReleaseSync(0), gpu::EResult::Ok);

    // The mutex is free for the CPU, but the work queued before its release is not finished. The
    // call must outwait that work, five times the timeout, and still end up with the mutex, as the
    // probe below shows.
    m_device.AcquireSync(pSync->GetSharedHandle());
    EXPECT_TRUE(copiesDone.HasPassed());
    EXPECT_EQ(mutex.AcquireSync(0, 0s), gpu::EResult::Timeout);
    m_device.ReleaseSync();
    ASSERT_EQ(mutex.AcquireSync(0, support::k_patience), gpu::EResult::Ok);
    EXPECT_EQ(mutex.ReleaseSync(0), gpu::EResult::Ok);
}

/// Keeps the frames, and checks that it may take each.
struct PluginDisplay_t final : IVRVirtualDisplay {
    void Present(const VirtualDisplayPresent_t* pPresent, uint32_t) override {
        frames.push_back(*pPresent);
        // The back buffer is a plain pointer here, not a shared handle, which works only because
        // the plugin lives in the device's process.
        auto* pMutex = reinterpret_cast<gpu::ITexture*>(pPresent->ulBackbuffer)->GetKeyedMutex();
        ASSERT_EQ(pMutex->AcquireSync(0, support::k_patience), gpu::EResult::Ok);
        pMutex->ReleaseSync(0);
    }
    // Advances by 2 a wait, but a counter of 0 stays at 0, so that display goes on reporting that
    // it has no vsync time.
    void WaitForPresent() override { ulVsync += ulVsync ? 2 : 0; }
    bool GetTimeSinceLastVsync(float* pflSeconds, uint64_t* pulCounter) override {
        *pflSeconds = 0;
        *pulCounter = ulVsync;
        return ulVsync != 0;
    }

    uint64_t ulVsync = 0;
    std::vector<VirtualDisplayPresent_t> frames;
};

// One display has no vsync times and one has, and a null entry stands among them; neither may keep
// the frames from the others.
TEST_F(GraphicsDevice, PluginsAllGetTheFramesFromThreeTexturesInTurn) {
    PluginDisplay_t untimed, timed;
    timed.ulVsync = 1'000'000;
    CVirtualDisplayPlugins plugins;
    plugins.Register({nullptr, &untimed, &timed});
    ASSERT_EQ(m_device.Init(m_params), VRInitError_None);
    m_device.SetInProcessVirtualDisplay();

    for (int nFrame = 0; nFrame < 4; ++nFrame) {
        m_device.Present(k_ordinary);
        m_device.WaitForPresent(nullptr, nullptr);
    }
    ASSERT_EQ(untimed.frames.size(), 4u);
    // Refers to the vector itself, so it stays valid and current as later presents add frames.
    const auto& frames = timed.frames;
    EXPECT_EQ(
        std::set({frames[0].ulBackbuffer, frames[1].ulBackbuffer, frames[2].ulBackbuffer}).size(),
        3u);
    EXPECT_EQ(frames[3].ulBackbuffer, frames[0].ulBackbuffer);

    // The headset's own driver reports vsyncs too, and may get between.
    EXPECT_TRUE(support::WaitFor([&] {
        m_device.Present(k_ordinary);
        // The frame is numbered for the vsync after the plugin's last: at a counter of 1'000'008
        // it must carry 1'000'009.
        return frames.back().ulFrameId == timed.ulVsync + 1;
    }));
}

// Records what it is given to present and reports each wait as successful, without any display
// behind it.
struct DirectDriver_t final : IVRDriverDirectInternal {
    void CreateSwapTextureSet(const SwapTextureSetDesc_t&, SwapTextureSet_t* pSet) override {
        *pSet = {};
    }
    void DestroySwapTextureSet(SharedTextureHandle_t) override {}
    void SubmitLayer(uint32_t, EVREye, const DriverDirectEye_t&, double) override {}
    bool GetNextSwapTextureSetIndex(uint32_t, uint32_t (&)[2]) override { return false; }
    void Present(SharedTextureHandle_t ulSync, uint32_t unValue) override {
        presents.emplace_back(ulSync, unValue);
    }
    bool WaitForPresent() override { return true; }
    bool WaitForAcquire() override { return true; }
    void GetFrameTiming(DriverDirectFrameTiming_t*) override {}

    std::vector<std::pair<SharedTextureHandle_t, uint32_t>> presents;
};

TEST_F(GraphicsDevice, ADirectDriverGetsASyncTextureAndOnlyItsOwnRates) {
    DirectDriver_t driver;
    m_params.pDriverDirect = &driver;
    ASSERT_EQ(m_device.Init(m_params), VRInitError_None);

    const gpu::CRef<gpu::ITexture> pSync = MakeSyncTexture();
    // The second pass has no texture from an application. The driver must still get a handle, a
    // different one that another device can open.
    for (const SharedTextureHandle_t ulSync : {pSync->GetSharedHandle(), 0u}) {
        m_device.AcquireSync(ulSync);
        m_device.Present({.unPresentFlags = 0x400});
        m_device.ReleaseSync();
    }
    ASSERT_EQ(driver.presents.size(), 2u);
    EXPECT_THAT(driver.presents[0], testing::Pair(pSync->GetSharedHandle(), 0x400));
    EXPECT_NE(driver.presents[1].first, driver.presents[0].first);
    EXPECT_TRUE(m_pOtherDevice->OpenSharedTexture(driver.presents[1].first));

    m_properties.SetArray<float>(m_ulHeadset, Prop_DisplayAvailableFrameRates_Float_Array,
                                 std::array{72.0f, 90.0f});
    // The first case fails because changes are not allowed, although 72 is listed. With changes
    // allowed, 90.1 is too far from 90, but 72.05 is close enough to 72. The panel's own modes are
    // matched more loosely.
    for (const auto& [bAllowed, flRate, eError] :
         {std::tuple{false, 72.0f, VRInitError_Compositor_DisplayModeNotSupported},
          {true, 90.1f, VRInitError_Compositor_DisplayModeNotSupported},
          {true, 72.05f, VRInitError_None}}) {
        m_properties.Set(m_ulHeadset, Prop_DisplaySupportsRuntimeFramerateChange_Bool, bAllowed);
        EXPECT_EQ(m_device.SetDisplayMode(flRate), eError) << flRate;
        // A refused change leaves the period at 1 / 90; only the last case moves it to 1 / 72.
        EXPECT_FLOAT_EQ(m_device.GetTiming().flFramePeriod, eError ? 1 / 90.0f : 1 / 72.0f);
    }
    // The driver is local to this test and the device belongs to the fixture, so the device must
    // let go of it before it is destroyed.
    m_device.Shutdown();
}

} // namespace
