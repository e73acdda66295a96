// The status icons that the headset driver names for its devices.

#include "drivers/halden/deviceicons.h"

#include "outside/libovr.h"

#include <gtest/gtest.h>

namespace {

TEST(HaldenDeviceIcons, NameTheFamilyOfTheHeadsetAndTheKindOfDevice) {
    // Several headsets share a family's pictures: Quest 2 uses "quest", the left controller of
    // Quest 3 uses "rifts", and the unlisted type 99 falls back to "cv1". The searching states are
    // .gif files, the others .png. The alert part comes before "searching" but after "ready", so
    // the name cannot be joined in one fixed order.
    const struct {
        int32_t nHmdType;
        const char* pchKind;
        vr::ETrackedDeviceProperty eProperty;
        const char* pchPath;
        // Two rows give an empty path for different reasons: the low alert is a known property
        // without a picture and succeeds, while 4999 is no icon property and reports an error.
        vr::ETrackedPropertyError eError;
    } k_cases[] = {
        {OvrHmd_CV1, "headset", vr::Prop_NamedIconPathDeviceOff_String,
         "{halden}/icons/cv1_headset_off.png", vr::TrackedProp_Success},
        {OvrHmd_DK2, "camera", vr::Prop_NamedIconPathDeviceSearching_String,
         "{halden}/icons/dk2_camera_searching.gif", vr::TrackedProp_Success},
        {OvrHmd_RiftS, "left_controller", vr::Prop_NamedIconPathDeviceSearchingAlert_String,
         "{halden}/icons/rifts_left_controller_alert_searching.gif", vr::TrackedProp_Success},
        {OvrHmd_Quest2, "headset", vr::Prop_NamedIconPathDeviceReady_String,
         "{halden}/icons/quest_headset_ready.png", vr::TrackedProp_Success},
        {OvrHmd_Quest3, "left_controller", vr::Prop_NamedIconPathDeviceReadyAlert_String,
         "{halden}/icons/rifts_left_controller_ready_alert.png", vr::TrackedProp_Success},
        {OvrHmd_CB, "right_controller", vr::Prop_NamedIconPathDeviceNotReady_String,
         "{halden}/icons/cb_right_controller_error.png", vr::TrackedProp_Success},
        {99, "headset", vr::Prop_NamedIconPathDeviceStandby_String,
         "{halden}/icons/cv1_headset_standby.png", vr::TrackedProp_Success},
        {OvrHmd_CV1, "headset", vr::Prop_NamedIconPathDeviceAlertLow_String, "",
         vr::TrackedProp_Success},
        {OvrHmd_CV1, "headset", static_cast<vr::ETrackedDeviceProperty>(4999), "",
         vr::TrackedProp_ValueNotProvidedByDevice},
    };
    for (const auto& c : k_cases) {
        // Starts at a value that no row expects, so a success must really have been written by the
        // call.
        vr::ETrackedPropertyError eError = vr::TrackedProp_UnknownProperty;
        EXPECT_EQ(BuildIconPath(c.nHmdType, c.pchKind, c.eProperty, &eError), c.pchPath)
            << c.nHmdType << " " << c.pchKind << " " << c.eProperty;
        EXPECT_EQ(eError, c.eError) << c.eProperty;
    }
}

} // namespace
