#include "generated_proto/vr_device_messages.pb.h"
#include "generated_proto/vr_session_messages.pb.h"
#include "support/paths/pathsystem.h"
#include "system/server/scriptedsystem.h"
#include "tandril/distortion.h"

#include <set>
#include <utility>

using namespace support;
using namespace vr;

namespace {

class ScriptedDriver : public ScriptedSystem {
protected:
    void Start(const char* pchScript) {
        SetScript(pchScript);
        StartSystem();
    }

    int GetDriverError(const char* pchDriver) {
        CVRMsg_GetDriverDetail request;
        request.set_driver_name(pchDriver);
        return Server().Request<VRMsg_GetDriverDetail>(request).init_error();
    }
};

TEST_F(ScriptedDriver, ApplicationsAreRefusedWithTheBestErrorUntilAHeadsetComes) {
    Start("add 1 absent 215\nadd 2 hand");
    CServerConnection client;
    EXPECT_EQ(client.Connect(VRApplication_Overlay), VRInitError_Driver_WirelessHmdNotConnected);
    EXPECT_EQ(GetDriverError("scripted"), VRInitError_Driver_WirelessHmdNotConnected);
    EXPECT_EQ(GetDriverError("nobody"), VRInitError_Driver_Unknown);
    EXPECT_FALSE(client.LockTracking()->devices[0].bConnected);

    EXPECT_EQ(DebugRequest(1, "add 1 present"), "yes");
    const auto early = client.WaitForEvent([](const VREventRecord_t& event) {
        return event.eType >= VREvent_VendorSpecific_Reserved_Start;
    });
    ASSERT_TRUE(early);
    EXPECT_EQ(early->eType, VREvent_VendorSpecific_Reserved_Start) << "The failed one's is gone";
    EXPECT_TRUE(client.LockTracking()->devices[0].bConnected);
    EXPECT_EQ(client.Connect(VRApplication_Overlay), VRInitError_None);
    EXPECT_EQ(client.LockTracking()->eHmdError, VRInitError_None);
    EXPECT_EQ(GetDriverError("scripted"), VRInitError_None);
}

TEST_F(ScriptedDriver, MayNotAddEveryDevice) {
    SetSetting("lumetra", "forcedHmd", "wanted");
    Start("add 1 other\nadd 1 wanted\nadd 2 hand\nadd 2 hand");
    EXPECT_EQ(DebugRequest(0, "add 2 hand"), "no");
    SetSetting("lumetra", "forcedHmd", "");
    EXPECT_EQ(DebugRequest(0, "add 1 second"), "no");
    for (const char* pchLine : {
             "Can't add device scripted.other: Does not match user setting \"forcedHmd\"",
             "Rejecting duplicate pending tracked device serial number hand",
             "scripted.hand: Device matching that serial number already exists",
             "scripted.second: Can't add a second HMD",
         }) {
        EXPECT_TRUE(WaitForServerLog(pchLine)) << pchLine;
    }
    EXPECT_EQ(Server().LockTracking()->devices[2].eClass, TrackedDeviceClass_Invalid);
    EXPECT_EQ(Server().DebugRequest(2, "standby"), std::nullopt);
}

TEST_F(ScriptedDriver, APoseWithANaNIsDropped) {
    StartSystem();
    DebugRequest(0, "nan");
    EXPECT_TRUE(WaitForServerLog(
        "pose.vVelocity contains one or more NaNs. Discarding pose for 0 from scripted"));
    EXPECT_EQ(Server().LockTracking()->currentSamples[0].vVelocity.v[1], 0);
}

TEST_F(ScriptedDriver, AnInverseThatTheLensLacksIsComputed) {
    StartSystem();
    CVRMsg_ComputeDistortionBatched request;
    request.set_channel(DistortionChannel_InverseBlue);
    request.set_output_ndc(true);
    auto& point = *request.add_coordinates();
    point.set_u(0.75f * 0.75f + 0.1f);
    point.set_v(0.2f);
    const auto response = Server().Request<VRMsg_ComputeDistortionBatched>(request);
    ASSERT_EQ(response.coordinates_size(), 1);
    EXPECT_NEAR(response.coordinates(0).u(), 0.5, 1e-4);
    EXPECT_NEAR(response.coordinates(0).v(), 0.6, 1e-4);

    request.set_channel(DistortionChannel_Count);
    EXPECT_ANY_THROW(CServerConnection().Request<VRMsg_ComputeDistortionBatched>(request));
}

TEST_F(ScriptedDriver, AnIdleHeadsetGoesOnStandbyAndComesBack) {
    // A base station stands by with the system, as it was left alone as long.
    Start("add 1 head\nadd 4 station");
    SetSetting("power", "standbyTimeout", 5);
    CVRMsg_ExtendActivityTimeout extension;
    for (const uint32_t unDevice : {0u, 1u}) {
        extension.set_device_index(unDevice);
        SendOneWay<VRMsg_ExtendActivityTimeout>(Server().GetPipe(), extension);
    }
    // Each device's use ends in a frame of its own, which may come after the headset's standby.
    std::set<std::pair<EVREventType, TrackedDeviceIndex_t>> awaited = {
        {VREvent_TrackedDeviceUserInteractionEnded, 0},
        {VREvent_TrackedDeviceUserInteractionEnded, 1},
        {VREvent_EnterStandbyMode, k_unTrackedDeviceIndex_Hmd},
    };
    ASSERT_TRUE(Server().WaitForEvent([&](const VREventRecord_t& event) {
        awaited.erase({event.eType, event.unDeviceIndex});
        return awaited.empty();
    }));
    for (const uint32_t unDevice : {0u, 1u}) {
        EXPECT_EQ(Server().LockTracking()->currentSamples[unDevice].eActivityLevel,
                  DeviceActivityLevel_Standby)
            << "device " << unDevice;
    }
    EXPECT_EQ(DebugRequest(0, "standby"), "yes");

    extension.set_device_index(0);
    extension.set_seconds(1000);
    SendOneWay<VRMsg_ExtendActivityTimeout>(Server().GetPipe(), extension);
    ASSERT_TRUE(Server().WaitForEvent(VREvent_TrackedDeviceUserInteractionStarted));
    ASSERT_TRUE(Server().WaitForEvent(VREvent_LeaveStandbyMode));
    EXPECT_EQ(DebugRequest(0, "standby"), "no");
    // The station, still idle, no longer stands by once the system does not.
    EXPECT_EQ(Server().LockTracking()->currentSamples[1].eActivityLevel,
              DeviceActivityLevel_IdleTimeout);
}

TEST_F(ScriptedDriver, ATrackerIsWornWhereItsSettingSays) {
    Start("add 1 head\nadd 3 Foot");
    CServerConnection client;
    ASSERT_EQ(client.Connect(VRApplication_Utility), VRInitError_None);
    const PathClient_t view;
    const auto ulTracker = view.properties.TrackedDeviceToPropertyContainer(1);
    const auto LeadsTo = [&](const char* pchPath, PropertyContainerHandle_t ulDevice) {
        return WaitFor(
            [&] { return view.paths.Get<uint64_t>(k_ulRootPathContainer, pchPath) == ulDevice; });
    };
    EXPECT_TRUE(LeadsTo("/devices/scripted/foot", ulTracker));

    SetSetting("trackers", "Foot", "/user/foot/left,left_foot");
    EXPECT_TRUE(LeadsTo("/user/foot/left", ulTracker));
    EXPECT_EQ(view.properties.GetString(ulTracker, Prop_ControllerType_String), "left_foot");

    SetSetting("trackers", "Foot", "");
    EXPECT_TRUE(LeadsTo("/user/foot/left", k_ulInvalidPropertyContainer));
    EXPECT_EQ(view.properties.GetString(ulTracker, Prop_ControllerType_String), "scripted_tracker");
}

TEST_F(ScriptedDriver, CanEndTheSystem) {
    StartSystem();
    CVRMsg_DriverDebugRequest request;
    request.set_request("event " + std::to_string(VREvent_DriverRequestedQuit));
    SendOneWay<VRMsg_DriverDebugRequestAsync>(Server().GetPipe(), request);
    EXPECT_EQ(ServerProcess().Wait(), 0);
}

} // namespace
