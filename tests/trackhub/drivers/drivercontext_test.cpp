/*
 * Checks what a loaded driver can reach through its context and what the server lets through.
 * Set-up installs four drivers and loads two, whose contexts the provider records; the tests call
 * the host, settings and log services through these and read the effects from a recording server.
 * Most cases set driver a, which owns device 1, against driver b, which does not. The last two
 * tests cover the adapters that turn numbered buttons, axes and pulses of older drivers into input
 * components.
 */
#include "recordingserver.h"
#include "support/drivers/driversystem.h"
#include "trackhub/drivers/adapters/earlierdriverinterfaces.h"
#include "trackhub/drivers/driverinputadaptermanager.h"
#include "trackhub/drivers/driverloader.h"
#include "vrcommon/buffers/vrblockqueuemanager.h"
#include "vrcommon/buffers/vriobuffer.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/registry/interfaceregistry.h"
#include "vrcore/timer.h"

#include <gmock/gmock.h>

#include <cmath>

using namespace vr;

namespace {

using testing::ElementsAre;
using testing::Pair;

/// The drivers "a" and "b" are loaded, and device 1 is a's.
class DriverContext : public support::DriverSystem {
protected:
    void SetUp() override {
        // The order of installation gives the indices used below: a is 0, b is 1, c is 2 and the
        // early driver is 3.
        for (const char* pchName : {"a", "b", "c"})
            Install(pchName);
        Install("early", "{}", "test_driver_early.so");
        ASSERT_EQ(m_drivers.Init(&m_propertyManager), 0);
        ASSERT_TRUE(m_server.ring.Init() && m_server.tracking.Init());
        m_server.settings.Init(m_drivers.GetSettingsDrivers());
        // Written before the drivers load, so a driver that polls must not see it.
        m_server.ring.Write({.eType = VREvent_Quit});
        InitInterfaceContext(CreateRegisteredInterface, false);

        EVRInitError eError = VRInitError_None;
        ASSERT_TRUE(m_loader.LoadAndInitDriver(0, eError) && m_loader.LoadAndInitDriver(1, eError));
        ASSERT_EQ(m_a.Init(m_provider.contexts[0]), 0);
        ASSERT_EQ(m_b.Init(m_provider.contexts[1]), 0);
        ASSERT_EQ(AddDevice(0, m_device, TrackedDeviceClass_Controller), 0);
    }

    static std::vector<uint32_t> PollAll(const DriverServices_t& driver) {
        std::vector<uint32_t> types;
        // Stops at the first poll that yields nothing, and uses up the events that driver could
        // see.
        for (VREvent_t event; driver.pHost->PollNextEvent(&event);)
            types.push_back(event.eType);
        return types;
    }

    GenericInterfaceRegistration m_registration{IVRProperties_Version,
                                                static_cast<IVRProperties*>(&m_propertyManager)};
    GenericInterfaceRegistration m_pathsRegistration{IVRPaths_Version,
                                                     static_cast<IVRPaths*>(&m_pathManager)};
    RecordingServer_t m_server{m_drivers};
    CDriverLoader m_loader{m_server, m_propertyManager};
    DriverServices_t m_a, m_b;
    support::TestDevice_t m_device;
};

TEST_F(DriverContext, AnswersItsOwnVersionsInAnyCaseAndEarlierOnesPerDriver) {
    struct Adapter_t {
        explicit Adapter_t(IVRSettings& owner) : pOwner(&owner) {}
        IVRSettings* pOwner;
    };
    // Makes one adapter per driver, each around that driver's own settings object, which is why
    // asking through b leads to b's settings.
    PerOwnerInterfaceRegistration<Adapter_t, Adapter_t, IVRSettings> earlier("IVRSettings_000");
    EXPECT_EQ(GetDriverInterface<Adapter_t>(*m_b.pContext, "IVRSettings_000")->pOwner,
              m_b.pSettings);

    // Registered for the process as a whole, yet a driver asking for this version is refused: the
    // host interface comes from the driver's own context or not at all.
    const GenericInterfaceRegistration shared("ITrackHubDriverHost_007", this);
    const std::tuple<const char*, void*, int> rgCases[] = {
        {"itrackhubdriverhost_006", m_a.pHost, 0},
        {"ITrackHubDriverHost_007", nullptr, 105},
        {"ivrsettings_000", nullptr, 105},
        {"ivrproperties_001", nullptr, 105},
        {"IVRIPCResourceManagerClient_001", nullptr, 300},
        {nullptr, nullptr, 105},
    };
    for (const auto& [pchVersion, pExpected, nExpected] : rgCases) {
        // Starts as a failure, so a successful lookup has to clear it to 0.
        EVRInitError eError = VRInitError_Driver_Failed;
        EXPECT_EQ(m_a.pContext->GetGenericInterface(pchVersion, &eError), pExpected);
        EXPECT_EQ(eError, nExpected);
    }
    EXPECT_EQ(m_properties.GetString(m_b.pContext->GetDriverHandle(), Prop_UserConfigPath_String),
              ConfigPath("b"));
    // The text must be logged as it stands; used as a format, the %s would read an argument that
    // was not passed.
    m_b.pLog->Log("100%s");
    EXPECT_TRUE(m_log.Contains("b: 100%s"));
}

TEST_F(DriverContext, ADriverThatFailsLeavesNoDevicesWaiting) {
    m_provider.eInitResult = VRInitError_Init_HmdNotFound;
    EVRInitError eError = VRInitError_None;
    EXPECT_FALSE(m_loader.LoadAndInitDriver(2, eError));
    EXPECT_EQ(eError, VRInitError_Init_HmdNotFound);
    // The server is told to drop what driver 2 had announced, as the driver is not there to
    // activate it.
    EXPECT_THAT(m_server.dropped, ElementsAre(2));
}

TEST_F(DriverContext, OnlySoundPosesOfOwnDevicesGetThrough) {
    const DriverPose_t sound{.qRotation = {1, 0, 0, 0}, .bPoseValid = true};
    // Puts a NaN into each floating-point number ahead of the result field, one at a time, by
    // viewing the pose as an array of doubles. A single one is enough to have the pose discarded.
    for (size_t unNumber = 0; unNumber < offsetof(DriverPose_t, eResult) / sizeof(double);
         ++unNumber) {
        auto numbers = std::bit_cast<std::array<double, sizeof(sound) / sizeof(double)>>(sound);
        numbers[unNumber] = NAN;
        m_a.pHost->TrackedDevicePoseUpdated(1, std::bit_cast<DriverPose_t>(numbers));
    }
    EXPECT_TRUE(
        m_log.Contains("pose.vVelocity contains one or more NaNs. Discarding pose for 1 from a"));
    // Refused for its record size. The calls after it are refused because device 1 is not b's, and
    // 0, 2 and 64 are not a's.
    m_a.pHost->TrackedDevicePoseUpdated(1, sound, 288);
    m_b.pHost->TrackedDevicePoseUpdated(1, sound);
    for (const TrackedDeviceIndex_t unDevice : {0, 2, 64})
        m_a.pHost->TrackedDevicePoseUpdated(unDevice, sound);
    EXPECT_EQ(m_server.nPoses, 0);

    m_a.pHost->TrackedDevicePoseUpdated(1, sound);
    // Numbers are checked only in a pose that claims to be valid, so this one still gets through
    // and can report lost tracking.
    m_a.pHost->TrackedDevicePoseUpdated(1, {.timeOffset = NAN, .bPoseValid = false});
    support::TestDevice_t eager;
    // A driver may send poses from within activation, so its ownership of the new index must be in
    // place before that call.
    eager.onActivate = [&](TrackedDeviceIndex_t unDevice) {
        m_b.pHost->TrackedDevicePoseUpdated(unDevice, sound);
        return VRInitError_None;
    };
    AddDevice(1, eager, TrackedDeviceClass_GenericTracker);
    // The sound pose, the invalid one and the one sent during activation.
    EXPECT_EQ(m_server.nPoses, 3);
}

TEST_F(DriverContext, DriversRaiseOnlyTheirOwnKindsOfEvent) {
    // Both ends of the range 10000 to 19999 pass and their outer neighbours do not; 706 is let
    // through besides, but 700 is not. Driver b adds nothing, because the device is a's.
    for (const int nType : {9999, 10000, 19999, 20000, 700, 706}) {
        m_a.pHost->VendorSpecificEvent(1, EVREventType(nType), {}, 0);
        m_b.pHost->VendorSpecificEvent(1, EVREventType(nType), {}, 0);
    }
    EXPECT_THAT(m_server.events, ElementsAre(10000, 19999, 706));
}

TEST_F(DriverContext, EachDriverPollsWhatIsMeantForItSinceItWasLoaded) {
    m_server.ring.Write({.eType = EVREventType(1)});
    // Only the driver with index 1 may get this. The two events after it are addressed to a
    // process and to an overlay, so no driver gets them.
    m_server.ring.Write({.eType = EVREventType(2), .nTargetDriver = 1});
    m_server.ring.Write({.eType = EVREventType(3), .unTargetProcessId = 7});
    m_server.ring.Write({.eType = EVREventType(4), .ulOverlay = 7});

    VREvent_t event;
    // A size too small for an event fails without using the event up, since the same driver still
    // receives it below.
    EXPECT_FALSE(m_a.pHost->PollNextEvent(&event, 15));
    // Past the deadline a poll yields nothing, but the events are kept for later.
    m_server.bPastDeadline = true;
    EXPECT_THAT(PollAll(m_a), ElementsAre());
    m_server.bPastDeadline = false;
    EXPECT_THAT(PollAll(m_a), ElementsAre(1));
    EXPECT_THAT(PollAll(m_b), ElementsAre(1, 2));
}

TEST_F(DriverContext, RawPosesArePredictedUpToTheLimit) {
    constexpr HmdQuaternion_t k_identity{1, 0, 0, 0};
    m_server.tracking.Lock()->PublishSample(1, {.nReceivedTicks = GetTicks(),
                                                .qWorldFromDriverRotation = k_identity,
                                                .qDriverFromHeadRotation = k_identity,
                                                .vPosition = {1, 0, 0},
                                                .vVelocity = {1, 0, 0},
                                                .qRotation = k_identity,
                                                .bPoseValid = true});
    // Marked valid beforehand, so entries without a pose must be cleared by the call, even those
    // beyond the number of devices.
    std::vector<TrackedDevicePose_t> poses(70, {.bPoseIsValid = true});
    m_b.pHost->GetRawTrackedDevicePoses(1, poses.data(), 70);
    // Asked for one second ahead at speed 1 from x = 1, the result is 1.1 and not 2: prediction
    // stops at 0.1 seconds.
    EXPECT_FLOAT_EQ(poses[1].xfDeviceToAbsoluteTracking.m[0][3], 1.1f);
    EXPECT_FALSE(poses[2].bPoseIsValid || poses[69].bPoseIsValid);
}

TEST_F(DriverContext, FrameTimingsComeOldestFirstInTheCallersRecordSize) {
    m_server.timings.local.unNewestIndex = 129;
    // Fills the 128 frames from 2 to 129, fewer than the 500 asked for.
    for (uint32_t unFrame = 2; unFrame <= 129; ++unFrame)
        m_server.timings.local.At(unFrame).unFrameIndex = unFrame;

    std::vector<uint32_t> words(2 * 500);
    // The caller states its record size in the first word, here 8 bytes, so each record takes two
    // words: the size and the frame index.
    words[0] = 2 * sizeof(uint32_t);
    EXPECT_EQ(
        m_a.pHost->GetCompositorFrameTimings(reinterpret_cast<FrameTiming_t*>(words.data()), 500),
        128u);
    EXPECT_EQ(words[1], 2u);
    // Record 127 starts at word 2 * 127 = 254 and holds the newest frame. The words after it stay
    // zero, so nothing is written past the last record.
    EXPECT_THAT(std::vector(&words[254], &words[258]), ElementsAre(8, 129, 0, 0));
}

TEST_F(DriverContext, ARestartNeedsAllOrNothingOfItsProgram) {
    const auto Read = [&](const char* pchPath) {
        return m_paths.GetString(k_ulRootPathContainer, pchPath);
    };
    // A program without a working directory is only half a request, so no event is raised.
    m_a.pHost->RestartRequest("update", "tool", "", nullptr);
    EXPECT_THAT(m_server.events, ElementsAre());
    m_a.pHost->RestartRequest("update", "tool", "-x", "/opt");
    EXPECT_EQ(Read("/restart/arguments"), "-x");
    // Without a program this is a plain restart. Its arguments are not kept, and those of the
    // request before are wiped, so joining the three values gives just the source.
    m_b.pHost->RestartRequest("", nullptr, "-y", nullptr);
    EXPECT_EQ(Read("/restart/source") + Read("/restart/reason") + Read("/restart/arguments"), "b");
    EXPECT_THAT(m_server.events, ElementsAre(705, 705));
}

TEST_F(DriverContext, DriversCannotChangeTheUsersResolution) {
    m_server.settings.SetFloat("lumetra", "supersampleScale", 1.5f);
    EVRSettingsError rgErrors[3] = {};
    // The protected key is recognised in any case, and removing it is refused as well as setting
    // it. The same key in the driver's own section is free.
    m_a.pSettings->SetFloat("LUMETRA", "SupersampleScale", 3, &rgErrors[0]);
    m_a.pSettings->RemoveKeyInSection("lumetra", "supersampleScale", &rgErrors[1]);
    m_a.pSettings->SetFloat("driver_a", "supersampleScale", 3, &rgErrors[2]);
    EXPECT_THAT(rgErrors, ElementsAre(6, 6, 0));
    EXPECT_EQ(m_a.pSettings->GetFloat("lumetra", "supersampleScale"), 1.5f);
}

TEST_F(DriverContext, NumberedButtonsBecomeComponentsAndHapticsPulses) {
    struct Controller_t final : IVRControllerComponent {
        VRControllerState_t ReadControllerState() override { return {}; }
        bool PulseHaptics(uint32_t, uint16_t usMicroseconds) override {
            pulses.push_back(usMicroseconds);
            return true;
        }
        std::vector<int> pulses;
    } controller;
    CDriverInputAdapterManager legacy(m_server, m_propertyManager);
    const auto ulDevice = m_properties.TrackedDeviceToPropertyContainer(1);
    // Bit 2 stands for the grip, and bits 32 to 34 for axes 0 to 2.
    m_properties.Set<uint64_t>(ulDevice, Prop_SupportedButtons_Uint64, 0x7'0000'0004);
    m_properties.Set<int32_t>(ulDevice, Prop_Axis0Type_Int32, k_eControllerAxis_TrackPad);
    m_properties.Set<int32_t>(ulDevice, Prop_Axis1Type_Int32, k_eControllerAxis_Trigger);
    m_properties.Set<int32_t>(ulDevice, Prop_Axis2Type_Int32, k_eControllerAxis_TrackPad);
    // The device offers no controller component yet, so nothing is created; adding it again once
    // it has one works.
    legacy.AddDevice(1);
    EXPECT_THAT(m_server.input.paths, ElementsAre());

    m_device.components[IVRControllerComponent_Version] = &controller;
    legacy.AddDevice(1);
    ASSERT_EQ(m_server.input.paths.back(), "/output/haptic");
    // The recording server's handles count up from 1, so the number of paths is the handle of the
    // last one, the haptic output.
    const uint64_t ulHaptic = m_server.input.paths.size();
    // Amplitudes are limited to 0 to 1 and scaled to 4000 microseconds: 1.7 gives 4000 and 0.5
    // gives 2000. A negative one and a NaN both give 0.
    for (const float flAmplitude : {1.7f, 0.5f, -0.5f, NAN})
        legacy.OnHapticEvent({.haptic = {ulDevice, ulHaptic, 0, 0, flAmplitude}});
    // Names a component that is not the haptic output, so no fifth pulse follows.
    legacy.OnHapticEvent({.haptic = {ulDevice, 1, 0, 0, 1}});
    EXPECT_THAT(controller.pulses, ElementsAre(4000, 2000, 0, 0));

    legacy.SetButtonTouched(1, k_EButton_Grip, 0);
    legacy.SetButtonTouched(1, k_EButton_ProximitySensor, 0);
    // Gets a component although its bit is not among the supported ones. Button 64 and device 64
    // are out of range and leave no value.
    legacy.SetButtonPressed(1, EVRButtonId(40), 0);
    legacy.SetButtonPressed(1, EVRButtonId(64), 0);
    legacy.SetButtonPressed(64, k_EButton_A, 0);
    // Axis 1 is a trigger and uses only the first number. Axis 2 is the second trackpad, hence
    // trackpad1, and uses both. Axes 3 to 5 have no type here and yield nothing.
    for (uint32_t unAxis = 1; unAxis <= 5; ++unAxis)
        legacy.UpdateAxis(1, unAxis, {0.25f, 0.5f});
    legacy.SetProximity(1, true);
    // Values are listed by path, not in the order of the calls.
    EXPECT_THAT(m_server.input.values,
                ElementsAre(Pair("/input/button40/click", 1), Pair("/input/grip/touch", 1),
                            Pair("/input/trackpad1/x", 0.25f), Pair("/input/trackpad1/y", 0.5f),
                            Pair("/input/trigger/value", 0.25f), Pair("/proximity", 1)));
}

TEST_F(DriverContext, AnEarlyDriversButtonsAndPulsesPassThroughItsAdapters) {
    CDriverInputAdapterManager legacy(m_server, m_propertyManager);
    CVRIOBuffer ioBuffers(m_propertyManager);
    CVRBlockQueueManager blockQueues(m_propertyManager, m_pathManager, &m_pathManager);
    const CEarlierDriverInterfaces earlier(legacy, m_pathManager, ioBuffers, blockQueues);
    const auto GetInput = [](DriverServices_t& driver) {
        return driver.pContext->GetGenericInterface("IVRDriverInput_002");
    };
    // A driver gets the same adapter each time it asks, and two drivers do not share one.
    EXPECT_TRUE(GetInput(m_a) == GetInput(m_a) && GetInput(m_a) != GetInput(m_b));

    EVRInitError eError = VRInitError_None;
    ASSERT_TRUE(m_loader.LoadAndInitDriver(3, eError));
    // The early driver has only announced its device so far. Adding it here gives it index 2, the
    // next after a's.
    ASSERT_EQ(m_drivers.AddServerDevice(3, m_server.announced.at(0), TrackedDeviceClass_Controller,
                                        "wand", nullptr),
              0);
    legacy.AddDevice(2);
    legacy.OnHapticEvent({.haptic = {m_properties.TrackedDeviceToPropertyContainer(2),
                                     m_server.input.paths.size(), 0, 0, 0.5f}});

    char rchPulse[8];
    // The driver answers with the last pulse it felt, as text: amplitude 0.5 arrives as 2000
    // microseconds.
    m_drivers.GetTrackedDeviceDriver(2)->DebugRequest("pull", rchPulse, sizeof(rchPulse));
    EXPECT_STREQ(rchPulse, "2000");
    EXPECT_THAT(m_server.input.values,
                ElementsAre(Pair("/input/grip/click", 1), Pair("/input/trigger/value", 0.75f)));
}

} // namespace
