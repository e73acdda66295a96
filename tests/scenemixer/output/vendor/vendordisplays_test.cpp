#include "scenemixer/output/graphicsdevice.h"

#include "os/library.h"
#include "rtpanel/panel/panelconnector.h"
#include "scenemixer/output/directmode.h"
#include "scenemixer/output/liquidvrdisplay.h"
#include "scenemixer/output/nvapidirectmode.h"
#include "support/headset/headsetpicture.h"
#include "tandril/propertyaccessor.h"
#include "vendorcontrol/vendorcontrol.h"
#include "vrcommon/displays/vendorhelpers.h"

#include <gmock/gmock.h>

namespace {

using namespace vr;

constexpr PresentParams_t k_ordinary{.eRenderWait = RenderWait_Wait};
// Used only next to k_ordinary in the frame test, where both kinds must pass the same checks on
// one device.
constexpr PresentParams_t k_asynchronous{.bWaitForGpuWork = true, .eRenderWait = RenderWait_NoWait};

// One row of data for each library: the file to load, the log lines that prove a step took place,
// and the helpers to ask. The function pointers let one test body call either library's helpers.
struct VendorLibrary_t {
    const char* pchFile;    ///< In the stand-ins' folder.
    const char* pchModeLog; ///< Logged once the display's mode is set.
    // Picks the expected result of SetDisplayMode: either the new rate is taken, or the call
    // reports that the mode is not supported and 90 Hz stays.
    bool bChangesMode;
    bool (*pfnHasDisplay)(int32_t nEdidVendorId);
    // Returns false for an unknown vendor and then leaves the LUID as it was.
    bool (*pfnFindAdapter)(int32_t nEdidVendorId, uint64_t* pulLuid);
    const char* pchUnplugLog; ///< Once the compositor has noticed.
};

// GoogleTest prints a parameter with this operator, so a failing case names its library file
// instead of showing the struct's bytes.
std::ostream& operator<<(std::ostream& stream, const VendorLibrary_t& library) {
    return stream << library.pchFile;
}

/// The compositor's graphics device in this process, on the display of a GPU maker's library.
/// The stand-in is loaded first, so that the device finds it as it would find the real one.
class VendorDisplay : public CompositorProcess,
                      public testing::WithParamInterface<VendorLibrary_t> {
protected:
    // Does not call Init. Each test does that itself, which leaves room to set properties of the
    // headset first.
    void SetUp() override {
        m_library = os::CLibrary::Load(support::BuildPath("testbin/vendor/") + GetParam().pchFile);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so nothing runs without
        // the library.
        ASSERT_TRUE(m_library);
        Connect();
        m_properties = CPropertyAccessor(vr_internal::VRProperties());
        m_ulHeadset = m_properties.TrackedDeviceToPropertyContainer(k_unTrackedDeviceIndex_Hmd);
    }

    /// Whether a frame with the debug text, and then one without, reached the panel. A present
    /// aimed at a vsync that has passed is dropped, so a frame may have to come again.
    bool ShowsFramesInTurn(const PresentParams_t& params) {
        // Frames 0 and 2 have text, 1 and 3 are black. As each differs from the one before it, a
        // picture left over from the last turn cannot pass for the new one.
        for (int nFrame = 0; nFrame < 4; ++nFrame) {
            const bool bText = nFrame % 2 == 0;
            // The frame is composed again on every try, because a dropped one is gone and waiting
            // longer would not bring it back.
            const bool bShown = support::WaitFor([&] {
                ComposeFrame(m_device, bText);
                m_device.Present(params);
                m_device.WaitForPresent(nullptr, nullptr);
                const std::optional<support::HeadsetPicture_t> picture =
                    support::GetHeadsetPicture();
                // Black has to mean no text. With bText true, a black picture gives true != true,
                // which is false, and the frame is tried again. No picture at all also counts as
                // not shown yet.
                return picture && bool(picture->IsAll(support::k_black)) != bText;
            });
            if (!bShown)
                return false;
        }
        return true;
    }

    // Declared before m_device and so destroyed after it: the handle on the library outlasts the
    // device that uses it.
    std::optional<os::CLibrary> m_library;
    CPropertyAccessor m_properties;
    PropertyContainerHandle_t m_ulHeadset = 0;
    // Holds a pointer to m_state, which belongs to a base class and so outlives the members here.
    // The tests of the rate and frame period build on the 90 Hz asked for.
    GraphicsDeviceInitParams_t m_params{.window = {.bDirectMode = true},
                                        .pCompositorState = &m_state,
                                        .nWidth = 1280,
                                        .nHeight = 720,
                                        .flPreferredRefreshRate = 90};
    CGraphicsDevice m_device;
};

TEST_P(VendorDisplay, FramesReachThePanelAtEachVsyncWithAsynchronousReprojection) {
    ASSERT_EQ(m_device.Init(m_params), VRInitError_None);
    EXPECT_TRUE(m_log.Contains(GetParam().pchModeLog));
    EXPECT_TRUE(m_device.IsAsyncReprojectionSupported());
    EXPECT_NEAR(m_properties.Get<float>(m_ulHeadset, Prop_DisplayFrequency_Float), 90, 0.001);

    // Both kinds of present run on the same device without a new Init, so the second also shows
    // that the first left it in working order.
    for (const PresentParams_t& params : {k_ordinary, k_asynchronous}) {
        EXPECT_TRUE(ShowsFramesInTurn(params));
        // A present whose GPU work outlasts the display's second on a loaded machine is dropped,
        // and is not waited for.
        uint64_t ulBefore = 0;
        // Declared outside the lambda, like ulBefore, so that the check below sees the values of
        // the last try.
        uint32_t unVsyncs = 0;
        EXPECT_TRUE(support::WaitFor([&] {
            // Read again on every try, so that vsyncs counted during a dropped present are not
            // charged to the one that succeeds.
            ulBefore = m_device.GetLastVsyncCounter();
            m_device.Present(params);
            unVsyncs = m_device.WaitForPresent(nullptr, nullptr);
            return unVsyncs >= 1;
        }));
        // The return value is the distance that the counter moved: from 100, a wait that returns 1
        // must leave it at 101.
        EXPECT_EQ(m_device.GetLastVsyncCounter(), ulBefore + unVsyncs);
    }
}

TEST_P(VendorDisplay, ARateChangeTakesEffectWhereTheLibraryAllowsIt) {
    ASSERT_EQ(m_device.Init(m_params), VRInitError_None);
    // The refusal is an expected result too: a library without mode changes has to say so and keep
    // running.
    const EVRInitError eExpected =
        GetParam().bChangesMode ? VRInitError_None : VRInitError_Compositor_DisplayModeNotSupported;
    EXPECT_EQ(m_device.SetDisplayMode(120), eExpected);
    if (GetParam().bChangesMode) {
        // The driver chooses only among rates within 1000 Hz of the one asked for.
        EXPECT_EQ(m_device.SetDisplayMode(2000), VRInitError_Compositor_SelectDisplayMode);
        EXPECT_TRUE(m_log.Contains("Failed to select a display mode!"));
    }
    // The refused 2000 Hz must leave the last accepted rate in force. The period is then 1/120,
    // about 0.0083 s, or 1/90, about 0.0111 s, where no change was possible.
    const float flRate = GetParam().bChangesMode ? 120 : 90;
    EXPECT_FLOAT_EQ(m_device.GetTiming().flFramePeriod, 1 / flRate);
    // Frames must still arrive after an accepted change as well as after a refused one.
    EXPECT_TRUE(ShowsFramesInTurn(k_ordinary));
}

TEST_P(VendorDisplay, FramesComeBackWhenTheCableIsPluggedInAgain) {
    ASSERT_EQ(m_device.Init(m_params), VRInitError_None);
    std::optional<CVendorControl> control = CVendorControl::Open();
    ASSERT_TRUE(control);
    // Pulls the cable first and plugs it in again on the second turn. The event is set after the
    // flag, so whoever wakes on it finds the new value.
    for (const uint32_t bUnplugged : {1, 0}) {
        (*control)->bUnplugged = bUnplugged;
        (*control)->changed.Set();
        // Only the unplugging is waited for. The return of the cable is proved by the frames after
        // the loop.
        if (bUnplugged) {
            // Whole frame cycles go on while the cable is out, and the log is searched after each.
            // The results of the presents are ignored here, since only the log line matters.
            EXPECT_TRUE(support::WaitFor([&] {
                m_device.BeginFrame({});
                m_device.GetComposition().EndFrame();
                m_device.Present(k_ordinary);
                m_device.WaitForPresent(nullptr, nullptr);
                return m_log.Contains(GetParam().pchUnplugLog);
            }));
        }
    }
    EXPECT_TRUE(ShowsFramesInTurn(k_ordinary));
}

TEST_P(VendorDisplay, TheLibraryKnowsTheHeadsetAndItsAdapterAlone) {
    const int32_t nVendorId = m_properties.Get<int32_t>(m_ulHeadset, Prop_EdidVendorID_Int32);
    EXPECT_TRUE(GetParam().pfnHasDisplay(nVendorId));
    // The neighbouring id rules out a helper that says yes to every vendor.
    EXPECT_FALSE(GetParam().pfnHasDisplay(nVendorId + 1));
    uint64_t ulLuid = 0;
    ASSERT_TRUE(GetParam().pfnFindAdapter(nVendorId, &ulLuid));
    EXPECT_EQ(ulLuid, gpu::EnumerateAdapters().at(0).ulLuid);

    // A recognisable value: if the failed search wrote to its output, the 7 would be gone.
    ulLuid = 7;
    EXPECT_FALSE(GetParam().pfnFindAdapter(nVendorId + 1, &ulLuid));
    EXPECT_EQ(ulLuid, 7u);
}

// Has a name of its own because two suites use it: the one for each library and the one for
// dropped presents.
const VendorLibrary_t k_liquidVR{"liquidvr/amdlvr64.so",
                                 "LiquidVR: Driver version",
                                 false,
                                 LiquidVR_HasDirectModeDisplay,
                                 LiquidVR_GetAdapterLuidForEdidVendor,
                                 "The headset's display changed"};
const auto k_eachLibrary = testing::Values(
    VendorLibrary_t{"nvapi/nvapi64.so", "[NvAPI] Current headset frequency: 90.00Hz", true,
                    Nv_HasDirectModeDisplay, Nv_GetAdapterLuidForEdidVendor, "[NvAPI] HOTPLUG: 0"},
    k_liquidVR);

INSTANTIATE_TEST_SUITE_P(Libraries, VendorDisplay, k_eachLibrary);

/// A display that makes only two surfaces: the next frame is cleared and drawn into the one that
/// the panel showed until the frame just presented came on.
class VendorDisplayWithTwoSurfaces : public VendorDisplay {
protected:
    // The limit is written before the base class loads the library, and so before Init makes any
    // surfaces. Set later, it could come after they exist.
    void SetUp() override {
        ASSERT_TRUE(m_control);
        (*m_control)->unSurfaceLimit = 2;
        VendorDisplay::SetUp();
    }

    // Opened when the fixture is constructed, which GoogleTest does before SetUp, where the limit
    // is written.
    std::optional<CVendorControl> m_control = CVendorControl::Open();
};

TEST_P(VendorDisplayWithTwoSurfaces, APresentEndsOnlyOnceItsFrameIsOnThePanel) {
    ASSERT_EQ(m_device.Init(m_params), VRInitError_None);
    const std::unique_ptr<CPanelConnector> pConnector = CPanelConnector::Find();
    ASSERT_TRUE(pConnector);

    // Leaves the wait to the caller, unlike the cycles in the other tests.
    const auto presentFrame = [&] {
        m_device.BeginFrame({});
        m_device.GetComposition().EndFrame();
        m_device.Present(k_ordinary);
    };
    // The first frame's GPU work, which builds what later ones reuse, can outlast the display's
    // patience on a busy machine, and that frame is dropped. The count starts once one is shown.
    uint64_t ulShown = 0;
    // Finds the starting number. Whole frames are repeated until the panel has counted one, as the
    // first may be dropped.
    ASSERT_TRUE(support::WaitFor([&] {
        presentFrame();
        m_device.WaitForPresent(nullptr, nullptr);
        const std::optional<support::HeadsetPicture_t> picture = support::GetHeadsetPicture();
        // Stores the number as well as testing it, so ulShown holds the number of the picture that
        // ended the wait.
        return picture && (ulShown = picture->ulNumber) > 0;
    }));

    // Ordinary presents are not dropped once their GPU work is quick, so each one is the panel's
    // next picture.
    for (uint64_t ulPresent = ulShown + 1; ulPresent <= ulShown + 6; ++ulPresent) {
        presentFrame();
        const uint64_t ulNewestVsync = pConnector->GetClock().GetLast().ulCounter;
        m_device.WaitForPresent(nullptr, nullptr);

        // Accepts a later number too. A picture too many then ends the wait at once and fails the
        // comparison below, instead of running out the time.
        const std::optional<support::HeadsetPicture_t> picture = support::WaitForHeadsetPicture(
            [&](const support::HeadsetPicture_t& shown) { return shown.ulNumber >= ulPresent; });
        ASSERT_TRUE(picture) << ulPresent;
        // With ulShown at 3, the six presents must be pictures 4 to 9, none missing and none
        // twice.
        EXPECT_EQ(picture->ulNumber, ulPresent);
        EXPECT_LE(picture->ulVsync, ulNewestVsync) << ulPresent;
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, VendorDisplayWithTwoSurfaces, k_eachLibrary);

/// The other library's display drops a frame whose GPU work is late, or whose present it refuses.
class LiquidVRDroppingPresents : public VendorDisplayWithTwoSurfaces {};

TEST_P(LiquidVRDroppingPresents, ADroppedFrameLeavesThePictureOnThePanelWhole) {
    ASSERT_EQ(m_device.Init(m_params), VRInitError_None);
    // Includes the wait, so the cycle is over before the caller looks at the panel.
    const auto presentFrame = [&](bool bText) {
        ComposeFrame(m_device, bText);
        m_device.Present(k_ordinary);
        m_device.WaitForPresent(nullptr, nullptr);
    };
    // No picture counts as no text, so the checks for text fail when the headset shows nothing at
    // all.
    const auto showsText = [] {
        const std::optional<support::HeadsetPicture_t> picture = support::GetHeadsetPicture();
        return picture && !picture->IsAll(support::k_black);
    };
    // The text has to be on the panel before presents start to fail, or there would be no picture
    // to preserve.
    ASSERT_TRUE(support::WaitFor([&] {
        presentFrame(true);
        return showsText();
    }));

    // Each black frame is dropped, so the frame with the text stays on the panel, and no frame is
    // drawn into its surface while it does.
    (*m_control)->bLiquidVRPresentsFail = 1;
    // Four drops are twice the number of surfaces. If a dropped frame still used up its turn, one
    // of the next would be drawn into the surface on the panel, and the text would vanish.
    for (int nFrame = 0; nFrame < 4; ++nFrame) {
        presentFrame(false);
        EXPECT_TRUE(showsText()) << nFrame;
    }
    (*m_control)->bLiquidVRPresentsFail = 0;
    // With presents accepted again, a black frame must get through, which shows that the drops did
    // not block the display for good.
    EXPECT_TRUE(support::WaitFor([&] {
        presentFrame(false);
        return !showsText();
    }));
}

INSTANTIATE_TEST_SUITE_P(Libraries, LiquidVRDroppingPresents, testing::Values(k_liquidVR));

/// The first library's display, for the headsets whose link is worth watching.
class NvAPILinkInfo : public VendorDisplay {
protected:
    // Counts the dumps by their first block, which stands once in each dump.
    size_t CountLinkDumps() const {
        const std::string sLog = m_log.Text();
        size_t unCount = 0;
        // The condition stores the position of each hit, and the next search begins one character
        // after it. The loop ends when find returns npos.
        for (size_t unAt = 0; (unAt = sLog.find(k_pchFirstBlock, unAt)) != std::string::npos;
             ++unAt)
            ++unCount;
        return unCount;
    }

    /// The first block of the stand-in's link data: its revision, rate and lanes.
    static constexpr char k_pchFirstBlock[] =
        "DisplayPort_LinkInfo [0x0000] = 0x14 0x1e 0x84 0x00 0x00 0x00 0x00 0x00 \n";
};

TEST_P(NvAPILinkInfo, TheLinkIsLoggedAtTheFirstPresentAndWhenAsked) {
    // Set before Init, so that the device finds this manufacturer from the start.
    m_properties.SetString(m_ulHeadset, Prop_ManufacturerName_String, "Kestrum");
    ASSERT_EQ(m_device.Init(m_params), VRInitError_None);
    // The expected totals after each present: the first one logs the link unasked, the second adds
    // nothing, and the third adds a dump because one was requested just before.
    for (const size_t unDumps : {1, 1, 2}) {
        if (unDumps == 2)
            m_device.RequestLinkInfoDump();
        m_device.Present(k_ordinary);
        m_device.WaitForPresent(nullptr, nullptr);
        EXPECT_EQ(CountLinkDumps(), unDumps);
    }
    // A block from further on, so the dump has to go past the first one that CountLinkDumps looks
    // for.
    EXPECT_TRUE(m_log.Contains("DisplayPort_LinkInfo [0x0200] = 0x00 0x00 0x77 0x77 0x01"));
}

INSTANTIATE_TEST_SUITE_P(Libraries, NvAPILinkInfo,
                         testing::Values(VendorLibrary_t{
                             "nvapi/nvapi64.so", "[NvAPI] Current headset frequency", true,
                             Nv_HasDirectModeDisplay, Nv_GetAdapterLuidForEdidVendor,
                             "[NvAPI] HOTPLUG: 0"}));

/// The driver interface's wrapper, on the stand-in's display, without a compositor around it.
class NvAPIWrapper : public CompositorProcess {
protected:
    void SetUp() override {
        m_library = os::CLibrary::Load(support::BuildPath("testbin/vendor/nvapi/nvapi64.so"));
        ASSERT_TRUE(m_library);
        Connect();
        const CPropertyAccessor properties(vr_internal::VRProperties());
        const auto nVendorId = properties.Get<int32_t>(
            properties.TrackedDeviceToPropertyContainer(k_unTrackedDeviceIndex_Hmd),
            Prop_EdidVendorID_Int32);
        // Filled by the acquisition, then searched for the 90 Hz mode. That mode is set on the
        // display and used for each surface, so these steps cannot change places.
        std::vector<NvAPI::Mode_t> modes;
        ASSERT_TRUE(NvAPI::AcquireDirectModeDisplay(nVendorId, 1280, 720, m_pDevice.Get(),
                                                    &m_pDisplay, &modes));
        NvAPI::Mode_t mode;
        ASSERT_TRUE(NvAPI::SelectModeForRefresh(modes, 90, &mode));
        ASSERT_TRUE(NvAPI::SetDirectModeDisplayMode(m_pDisplay, mode, std::nullopt, k_unFormat));
        // Overwritten for each surface and not kept, because these tests present the surfaces
        // without drawing into them.
        uint64_t ulSharedHandle = 0;
        for (uint32_t& unSurface : m_surfaces) {
            ASSERT_TRUE(NvAPI::CreateDirectModeSurface(m_pDisplay, mode, std::nullopt, k_unFormat,
                                                       &unSurface, &ulSharedHandle));
        }
    }
    void TearDown() override { NvAPI::ReleaseDirectModeDisplay(&m_pDisplay); }

    /// Aimed at a vsync long past. The surfaces go in turn, as the driver shows them.
    bool PresentLate() {
        const bool bPresented =
            NvAPI::Present(m_pDevice.Get(), m_pDisplay, m_surfaces[m_unNext % 3], 1, 1);
        // Moves on only after an accepted present. From 0, a drop and then a success both offer
        // surface 0, and the next call offers surface 1.
        m_unNext += bPresented ? 1 : 0;
        return bPresented;
    }

    // The display mode and the surfaces share this format, so the two agree.
    static constexpr uint32_t k_unFormat = static_cast<uint32_t>(gpu::EFormat::B8G8R8A8_UNorm);

    std::optional<os::CLibrary> m_library;
    const gpu::CRef<gpu::IDevice> m_pDevice = gpu::CreateDevice();
    NvAPIDisplayHandle_t* m_pDisplay = nullptr;
    std::array<uint32_t, 3> m_surfaces{};
    uint32_t m_unNext = 0;
};

// Late presents alternate here: dropped, accepted, dropped, accepted. A success in between is what
// allows the next late one to be dropped again.
TEST_F(NvAPIWrapper, ALatePresentIsDroppedButNeverTwiceInARow) {
    EXPECT_FALSE(PresentLate());
    EXPECT_TRUE(PresentLate());
    uint32_t unFrameIndex = 0;
    EXPECT_TRUE(NvAPI::WaitForPresent(m_pDisplay, 100, &unFrameIndex));
    EXPECT_GT(unFrameIndex, 0u);
    EXPECT_FALSE(PresentLate());
    // The dropped present is not waited for; the one before it was on the panel already.
    EXPECT_TRUE(NvAPI::WaitForPresent(m_pDisplay, 100, nullptr));
    EXPECT_TRUE(PresentLate());
}

TEST_F(NvAPIWrapper, AWaitForAPresentFailsWhileTheDisplayIsUnpluggedAndNotAfter) {
    std::optional<CVendorControl> control = CVendorControl::Open();
    ASSERT_TRUE(control);
    // The first late present is dropped, so it takes a second one to have something on the display
    // to wait for.
    EXPECT_FALSE(PresentLate());
    ASSERT_TRUE(PresentLate());
    ASSERT_TRUE(NvAPI::WaitForPresent(m_pDisplay, 100, nullptr));
    (*control)->bUnplugged = 1;
    (*control)->changed.Set();
    // Nothing was presented since the wait that succeeded, so the unplugged display alone makes
    // this one fail.
    EXPECT_FALSE(NvAPI::WaitForPresent(m_pDisplay, 100, nullptr));
    EXPECT_TRUE(m_log.Contains("[NvAPI WaitForPresent] WaitForSingleObject(Present) failed!"));

    (*control)->bUnplugged = 0;
    (*control)->changed.Set();
    // The result of the present is ignored, since a late one may be dropped. The loop needs only a
    // wait that succeeds again.
    EXPECT_TRUE(support::WaitFor([&] {
        PresentLate();
        return NvAPI::WaitForPresent(m_pDisplay, 100, nullptr);
    }));
}

TEST_F(NvAPIWrapper, TheNearestRateIsChosenAndTheFirstOfEquals) {
    const std::vector<NvAPI::Mode_t> modes = {
        {1280, 720, 0, 0}, {1280, 720, 72, 1}, {1280, 720, 108, 1}, {1280, 720, 120, 1}};
    // For 90, the rates 72 and 108 are both 18 away and the first wins, index 1. For 115, 120 is 5
    // away and 108 is 7, so index 3. For 60, 72 is 12 away and the entry of 0 Hz is 60 away. For
    // 2000, even 120 is 1880 away, beyond the limit of 1000, so UINT32_MAX stands for no mode.
    for (const auto& [flRate, unChosen] :
         {std::pair{90.0f, 1u}, {115.0f, 3u}, {60.0f, 1u}, {2000.0f, UINT32_MAX}}) {
        NvAPI::Mode_t mode;
        const bool bFound = NvAPI::SelectModeForRefresh(modes, flRate, &mode);
        EXPECT_EQ(bFound, unChosen != UINT32_MAX) << flRate;
        if (bFound) {
            EXPECT_EQ(mode, modes[unChosen]) << flRate;
        }
    }
}

/// The other library's display and its present thread, without a compositor around them.
class LiquidVRPresents : public CompositorProcess {
protected:
    void SetUp() override {
        m_library = os::CLibrary::Load(support::BuildPath("testbin/vendor/liquidvr/amdlvr64.so"));
        ASSERT_TRUE(m_library);
        Connect();
        const CPropertyAccessor properties(vr_internal::VRProperties());
        const auto nVendorId = properties.Get<int32_t>(
            properties.TrackedDeviceToPropertyContainer(k_unTrackedDeviceIndex_Hmd),
            Prop_EdidVendorID_Int32);
        // The hidden display comes first: the device is opened on it, and the surfaces are made
        // from it.
        ASSERT_TRUE(LiquidVR::CreateHiddenDisplay(nVendorId, &m_pDisplay));
        ASSERT_TRUE(LiquidVR::OpenDisplay(m_pDevice.Get(), m_pDisplay, &m_pLiquidVRDevice, nullptr,
                                          nullptr));
        for (IALVRSurface*& pSurface : m_surfaces) {
            ASSERT_TRUE(LiquidVR::CreatePresentableSurface(
                m_pDisplay, static_cast<uint32_t>(gpu::EFormat::B8G8R8A8_UNorm), &pSurface));
        }
    }
    // Stops the present thread before anything is released, as it may still be using the surfaces
    // and the display. GoogleTest also calls TearDown when SetUp failed halfway, hence the null
    // checks.
    void TearDown() override {
        LiquidVR::StopPresentThread();
        for (IALVRSurface* pSurface : m_surfaces) {
            if (pSurface)
                pSurface->Release();
        }
        if (m_pLiquidVRDevice)
            m_pLiquidVRDevice->Release();
        if (m_pDisplay)
            m_pDisplay->Release();
    }

    std::optional<os::CLibrary> m_library;
    const gpu::CRef<gpu::IDevice> m_pDevice = gpu::CreateDevice();
    IALVRDisplay* m_pDisplay = nullptr;
    IALVRDevice* m_pLiquidVRDevice = nullptr;
    // Null until SetUp makes them, which TearDown relies on.
    std::array<IALVRSurface*, 3> m_surfaces{};
};

TEST_F(LiquidVRPresents, AThirdFrameIsRefusedWhileTheGpuHoldsBothSlots) {
    // The GPU is made to wait for a value that only the CPU will set, so work queued after this
    // stays unfinished for as long as the test likes.
    const gpu::CRef<gpu::IFence> pGate = m_pDevice->CreateFence(0, false);
    m_pDevice->GetImmediateContext().Wait(*pGate, 1);
    // The flag is also the index: surface 0 goes without the render wait and surface 1 with it.
    // Both are accepted and fill the two slots.
    for (const bool bRenderWait : {false, true})
        EXPECT_TRUE(LiquidVR::Present(m_surfaces[bRenderWait], true, bRenderWait));
    EXPECT_FALSE(LiquidVR::Present(m_surfaces[2], true, false));
    // Neither frame can have been presented while the gate is shut, so there is nothing to report.
    EXPECT_FALSE(LiquidVR::WaitForPresent());

    // The checks above are all EXPECT, not ASSERT, so this line is reached even when one fails and
    // the GPU is not left waiting.
    pGate->SetValue(1);
    // Asked repeatedly, as the GPU needs a moment after the gate opens. Once a present is done,
    // the surface refused before is accepted.
    EXPECT_TRUE(support::WaitFor([] { return LiquidVR::WaitForPresent(); }));
    EXPECT_TRUE(LiquidVR::Present(m_surfaces[2], true, false));
    EXPECT_TRUE(support::WaitFor([] { return LiquidVR::WaitForPresent(); }));
}

TEST_F(LiquidVRPresents, TheLibraryMakesAHighPriorityDeviceOnTheAdapterAskedFor) {
    // The LUID goes in with the request and must come back from the device, which shows that the
    // library took the adapter it was given.
    const uint64_t ulLuid = gpu::EnumerateAdapters().at(0).ulLuid;
    const gpu::CRef<gpu::IDevice> pDevice =
        LiquidVR::D3D11CreateDeviceHP3D({.ulAdapterLuid = ulLuid, .bHighPriority = true});
    ASSERT_TRUE(pDevice);
    EXPECT_EQ(pDevice->GetAdapter().ulLuid, ulLuid);
}

} // namespace
