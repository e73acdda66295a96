/*
 * Checks how an input profile is found for a device and read from a file. LoadDevice describes a
 * device through its properties and runs the loader, which leaves its result in m_profile and
 * m_sError for the test to examine. Later loads in a test reuse the same device, so properties and
 * paths set earlier still apply. The last test calls the two file loaders directly, without a
 * device.
 */
#include "vrcommon/input/inputprofile.h"

#include "inputfixture.h"

namespace {

class InputProfile : public InputFixture {
protected:
    // Components matter when the profile path is empty, as the loader then has to build a profile
    // from them.
    bool LoadDevice(vr::ETrackedDeviceClass eClass, const char* pchProfile,
                    std::vector<ProfileComponent_t> components = {}) {
        m_properties.Set<int32_t>(m_ulDevice, vr::Prop_DeviceClass_Int32, eClass);
        m_properties.SetString(m_ulDevice, vr::Prop_TrackingSystemName_String, "acme");
        m_properties.SetString(m_ulDevice, vr::Prop_InputProfilePath_String, pchProfile);
        return LoadInputProfileForDevice(m_profile, m_ulDevice, components, &m_sError);
    }

    const vr::PropertyContainerHandle_t m_ulDevice = CreateDevice(1);
    Json::Value m_profile;
    std::string m_sError;
};

TEST_F(InputProfile, IsMadeUpForADeviceThatHasNone) {
    constexpr auto k_eHidden = vr::InputValueVisibility_AvailableButHidden;
    ASSERT_TRUE(LoadDevice(vr::TrackedDeviceClass_Controller, "",
                           {{vr::InputValueType_Scalar, k_eHidden, "/input/Trigger/value"},
                            {vr::InputValueType_Boolean, k_eHidden, "/input/Trigger/click"},
                            {vr::InputValueType_Boolean, k_eHidden, "/input/grip/click"},
                            {vr::InputValueType_Scalar, k_eHidden, "/input/grip/force"},
                            {vr::InputValueType_Scalar, k_eHidden, "/input/thumbstick/x"},
                            {vr::InputValueType_Boolean, k_eHidden, "/input/a/click"},
                            {vr::InputValueType_Boolean, k_eHidden, "/proximity"},
                            {vr::InputValueType_Pose, k_eHidden, "/pose/raw"}}));
    // The made-up type joins the tracking system name "acme" to the device class, and the
    // interaction profile path ends in the same name.
    EXPECT_TRUE(m_sError.starts_with("Using fallback controller type for acme_controller"));
    EXPECT_EQ(m_profile["interaction_profile"], "/interaction_profiles/acme/acme_controller");
    EXPECT_EQ(m_profile["legacy_binding_uri"],
              "file://" + TempPath("config/legacy_bindings_generic.json"));
    EXPECT_EQ(m_profile["visibility"], "InputValueVisibility_AvailableButHidden");

    using Names = std::vector<std::string>;
    // Components are grouped by their lowercased source path, so Trigger/value and Trigger/click
    // both belong to /input/trigger. A scalar value or force beside a click makes a trigger, a
    // lone click a button, and an x axis a joystick.
    EXPECT_EQ(FindInputSourcesOfType(m_profile, "trigger"),
              (Names{"/input/grip", "/input/trigger"}));
    EXPECT_EQ(FindInputSourcesOfType(m_profile, "button"), (Names{"/input/a", "/proximity"}));
    EXPECT_EQ(FindInputSourcesOfType(m_profile, "joystick"), Names{"/input/thumbstick"});
    // Just /pose/raw was among the components; the two openxr poses are added to every result of
    // this kind.
    EXPECT_EQ(FindInputSourcesOfType(m_profile, "pose"),
              (Names{"/pose/openxr_pinch", "/pose/openxr_poke", "/pose/raw"}));
    const Json::Value& trigger = m_profile["input_source"]["/input/trigger"];
    // No touch component was given for the trigger, so the source must not claim one.
    EXPECT_TRUE(trigger["click"].asBool() && trigger["value"].asBool() &&
                !trigger["touch"].asBool());
}

TEST_F(InputProfile, TheDeviceDecidesBetweenRolesAndNamesItsType) {
    WriteJson("tracker.json",
              "{'controller_type': 'puck', 'tracker_types': {'TrackerRole_Waist': 'waist.json'}}");
    WriteJson("waist.json", "{'controller_type': 'puck_waist'}");
    const auto loadType = [&] {
        EXPECT_TRUE(LoadDevice(vr::TrackedDeviceClass_GenericTracker, "tracker.json")) << m_sError;
        return m_profile["controller_type"];
    };
    // No role is bound yet, so the type comes from tracker.json itself.
    EXPECT_EQ(loadType(), "puck");
    // The bound role picks waist.json out of tracker_types, and that file's type replaces "puck".
    m_paths.Set<int32_t>(m_ulDevice, "/bound_tracker_role", vr::TrackerRole_Waist);
    EXPECT_EQ(loadType(), "puck_waist");
    // A type set on the device itself wins over the one in either file.
    m_properties.SetString(m_ulDevice, vr::Prop_ControllerType_String, "gamepad");
    EXPECT_EQ(loadType(), "gamepad");
    // Neither JSON file has a priority, so the loader must have filled it in.
    EXPECT_EQ(m_profile["priority"], 5);

    // A missing file is an error for a controller, while a tracking reference loads successfully
    // with a null profile.
    EXPECT_FALSE(LoadDevice(vr::TrackedDeviceClass_Controller, "missing.json"));
    EXPECT_TRUE(LoadDevice(vr::TrackedDeviceClass_TrackingReference, "missing.json"));
    EXPECT_TRUE(m_profile.isNull());
}

TEST_F(InputProfile, AFileNeedsItsIdentityButNotItsRemapping) {
    WriteJson("short.json", "{'controller_type': 'a', 'remapping': 'remap.json'}");
    EXPECT_FALSE(LoadInputProfileFromPath(m_profile, "short.json", &m_sError));
    EXPECT_EQ(m_sError, "Resource input profile missing device_class from path short.json");

    // The same file passes here because the loader for headsets doesn't insist on device_class.
    // Since remap.json doesn't exist yet, the member is removed and not left behind as a bare file
    // name.
    EXPECT_TRUE(LoadHmdInputProfileFromPath(m_profile, "short.json", &m_sError));
    EXPECT_FALSE(m_profile.isMember("remapping"));
    WriteJson("remap.json", "{'layouts': 7}");
    EXPECT_TRUE(LoadHmdInputProfileFromPath(m_profile, "short.json", &m_sError));
    // Once the file exists, its content takes the place of its name.
    EXPECT_EQ(m_profile["remapping"]["layouts"], 7);
    EXPECT_EQ(m_sError, "");

    // Valid JSON that isn't an object is refused, and a null error pointer is accepted.
    WriteJson("list.json", "[1]");
    EXPECT_FALSE(LoadHmdInputProfileFromPath(m_profile, "list.json", nullptr));
}

} // namespace
