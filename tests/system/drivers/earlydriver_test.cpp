/*
 * Runs the "early" test driver and looks at its one device from both ends. Poses and properties
 * are read as an application reads them, through IVRSystem, and input components straight from the
 * server's shared paths. Debug requests make the driver act, or tell what it has received.
 */
#include "generated_proto/vr_device_messages.pb.h"
#include "seconddriver.h"
#include "tandril/containerhandles.h"
#include "vrcommon/sharedstate/inputvalue.h"

using namespace vr;

namespace {

using EarlyDriver = SecondDriver;

TEST_F(EarlyDriver, ApplicationsSeeItsDeviceAndProperties) {
    StartWith("early");
    IVRSystem& system = *VRSystem();
    EXPECT_EQ(system.GetTrackedDeviceClass(k_unDevice), TrackedDeviceClass_Controller);
    EXPECT_THAT(GetPosition(0).v, testing::ElementsAre(1, 2, 3));

    char rchText[32];
    system.GetStringTrackedDeviceProperty(k_unDevice, Prop_SerialNumber_String, rchText, 32,
                                          nullptr);
    EXPECT_STREQ(rchText, "wand-1");
    system.GetStringTrackedDeviceProperty(k_unDevice, Prop_ModelNumber_String, rchText, 32,
                                          nullptr);
    EXPECT_STREQ(rchText, "Wand");
    EXPECT_TRUE(
        system.GetBoolTrackedDeviceProperty(k_unDevice, Prop_DeviceIsWireless_Bool, nullptr));
    EXPECT_EQ(system.GetFloatTrackedDeviceProperty(k_unDevice, Prop_DeviceBatteryPercentage_Float,
                                                   nullptr),
              0.5f);
    // Row 2, column 3 is the z of the matrix's translation.
    EXPECT_EQ(system
                  .GetMatrix34TrackedDeviceProperty(k_unDevice,
                                                    Prop_StatusDisplayTransform_Matrix34, nullptr)
                  .m[2][3],
              4);

    // Starts as success, so the error expected below can only come from the call.
    ETrackedPropertyError eError = TrackedProp_Success;
    system.GetUint64TrackedDeviceProperty(k_unDevice, Prop_FirmwareVersion_Uint64, &eError);
    EXPECT_EQ(eError, TrackedProp_ValueNotProvidedByDevice);
}

TEST_F(EarlyDriver, ItsButtonsAndAxesBecomeComponentsAndItFeelsPulses) {
    StartWith("early");
    const CPathAccessor paths(VRPaths());
    const auto Read = [&](const char* pchPath) {
        return paths.Get<InputValue_t>(MakeContainerHandle(ContainerKind_TrackedDevice, k_unDevice),
                                       pchPath);
    };
    // The inputs are read right after the reply, without a wait: the driver has to have updated
    // them by the time it answers.
    DebugRequest(k_unDevice, "pull");
    EXPECT_TRUE(Read("/input/grip/click").unBoolean);
    EXPECT_EQ(Read("/input/trigger/value").flScalar, 0.75f);

    CVRMsg_TriggerHapticPulse pulse;
    pulse.set_device_index(k_unDevice);
    pulse.set_duration_us(2000);
    // A one-way message brings no reply that would tell when the pulse has reached the driver, so
    // the driver is asked again and again until it reports the 2000 microseconds.
    SendOneWay<VRMsg_TriggerHapticPulse>(Server().GetPipe(), pulse);
    EXPECT_TRUE(support::WaitFor([&] { return DebugRequest(k_unDevice, "pulse") == "2000"; }));
}

} // namespace
