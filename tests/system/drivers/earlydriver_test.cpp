#include "seconddriver.h"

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
    EXPECT_EQ(system
                  .GetMatrix34TrackedDeviceProperty(k_unDevice,
                                                    Prop_StatusDisplayTransform_Matrix34, nullptr)
                  .m[2][3],
              4);

    ETrackedPropertyError eError = TrackedProp_Success;
    system.GetUint64TrackedDeviceProperty(k_unDevice, Prop_FirmwareVersion_Uint64, &eError);
    EXPECT_EQ(eError, TrackedProp_ValueNotProvidedByDevice);
}

} // namespace
