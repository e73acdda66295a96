/*
 * Drives the input server from both sides: the tests create and update components through its
 * driver interface, then read the results back through paths, the shared input state, device
 * properties and outgoing messages. The fixture is also the server's host, so messages and eye
 * gazes land in m_sent and m_gazes. Component values are read straight after an update, while
 * requests and activations are followed by RunFrame in their helpers.
 */
#include "support/logcapture.h"
#include "support/paths/pathsystem.h"
#include "support/waitfor.h"
#include "tandril/internal/trackingrecords.h"
#include "trackhub/core/clients/clientlist.h"
#include "trackhub/core/clients/eventqueue.h"
#include "trackhub/input/vrinputserver.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/mailbox/vrmailboxserver.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/paths/lazypathhandle.h"
#include "vrcommon/rendermodels/rendermodelmanager.h"
#include "vrcommon/resources/vrresources.h"
#include "vrcommon/settings/settingsmanager.h"
#include "vrcore/json.h"
#include "vrcore/timer.h"

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>

using namespace vr;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace {

/// The input server with real paths and properties. The test is the driver and the rest of the
/// server.
class InputDevices : public support::PathSystem, private IInputHost {
protected:
    using Handle = VRInputComponentHandle_t;

    InputDevices() {
        // Path handles cached during an earlier test would belong to a path system that is gone.
        CLazyPathHandle::ForgetAll();
        m_resources.SetSystemResourcePath(support::RuntimePath("resources"));
        // Each object is cast to its interface before it becomes a void pointer, since the address
        // of the whole object need not be that of the base.
        const std::map<std::string, void*> interfaces = {
            {IVRPaths_Version, static_cast<IVRPaths*>(&m_pathManager)},
            {IVRProperties_Version, static_cast<IVRProperties*>(&m_propertyManager)},
            {IVRMailbox_Version, static_cast<IVRMailbox*>(&m_mailboxes)},
            {IVRResources_Version, static_cast<IVRResources*>(&m_resources)}};
        // Set up before m_input.Init and cleared in the destructor, so that no later test meets
        // pointers to these members. A name outside the map gives null.
        InitInterfaceContext(
            [&](const char* pchName) {
                return interfaces.contains(pchName) ? interfaces.at(pchName) : nullptr;
            },
            false);
        EXPECT_EQ(m_input.Init(), VRInitError_None);
        EXPECT_TRUE(m_state.Init());
        m_properties.Set<int32_t>(m_ulDevice, Prop_DeviceClass_Int32,
                                  TrackedDeviceClass_Controller);
    }
    ~InputDevices() override { ClearInterfaceContext(); }

    Handle Boolean(const char* pchName) {
        Handle ulComponent = 0;
        EXPECT_EQ(m_driver.CreateBooleanComponent(0, m_ulDevice, pchName, &ulComponent),
                  VRInputError_None);
        return ulComponent;
    }
    Handle Scalar(const char* pchName, EVRScalarUnits eUnits = VRScalarUnits_NormalizedOneSided) {
        Handle ulComponent = 0;
        EXPECT_EQ(m_driver.CreateScalarComponent(0, m_ulDevice, pchName, &ulComponent,
                                                 VRScalarType_Absolute, eUnits),
                  VRInputError_None);
        return ulComponent;
    }
    // Returns the error instead of checking it, as some tests want a refusal. unGripBones is the
    // length claimed for the grip limit in m_bones; 0 is accepted, and 31 bones are then stored.
    EVRInputError Skeleton(const char* pchSkeleton, uint32_t unGripBones, Handle* pulComponent) {
        return m_driver.CreateSkeletonComponent(0, m_ulDevice, "/input/skeleton/left", pchSkeleton,
                                                "/pose/raw", SkeletalTrackingLevel_Partial, m_bones,
                                                unGripBones, pulComponent);
    }

    void Activate(const std::string& sProfile) {
        support::WriteFile(TempPath("profile.json"), sProfile);
        // The property must name the file before OnDeviceActivated, which is told only the
        // device's index.
        m_properties.SetString(m_ulDevice, Prop_InputProfilePath_String, TempPath("profile.json"));
        m_input.OnDeviceActivated(k_unDevice);
        m_input.RunFrame();
    }
    // A device of 0 takes the alias away.
    void SetAlias(const char* pchAlias, PropertyContainerHandle_t ulDevice) {
        m_pathManager.SetAliasPath(m_paths.ToHandle(pchAlias), k_ulRootPathContainer, ulDevice);
    }
    /// Sends a subscription request about the left hand, and runs a frame.
    void Request(const std::string& sType) {
        const std::string sText =
            R"({"device_path": "/user/hand/left", "returnAddress": "me", "mailbox": "me", "type": ")" +
            sType + "\"}";
        // The frame also sends value changes gathered since the last one, so a request can bring
        // out messages of an earlier subscription.
        m_mailboxes.SendMailboxMessage(k_ulInvalidMailbox, "input_server", sText.c_str());
        m_input.RunFrame();
    }

    InputValue_t Value(const char* pchName) const {
        return m_paths.Get<InputValue_t>(m_ulDevice, pchName);
    }
    InputComponentDesc_t Described(const char* pchName) const {
        // Takes the first entry with that path, even if the name was created more than once.
        // Without one an empty description comes back, so a zero field alone does not prove that
        // the entry exists.
        for (const InputComponentDesc_t& component : m_state.GetUnlocked()->GetComponents()) {
            if (component.ulComponentPath == m_paths.ToHandle(pchName))
                return component;
        }
        return {};
    }

    static constexpr TrackedDeviceIndex_t k_unDevice = 2;
    const PropertyContainerHandle_t m_ulDevice = CreateDevice(k_unDevice);
    VRBoneTransform_t m_bones[HandBone_Count]{};
    // Filled by the host calls below, and declared before m_input so that they exist for as long
    // as it does.
    std::vector<std::string> m_sent;
    std::vector<EyeGazeSample_t> m_gazes;
    support::CLogCapture m_log;

    CSettingsManager m_settings;
    CVRResourcesLatest m_resources;
    CVRMailboxServer m_mailboxes{m_pathManager};
    CRenderModelManager m_models;
    CEventQueue m_eventQueue;
    CClientList m_clients;
    // Built from the members above and this fixture as its host, so it has to come after them;
    // m_driver refers into it and comes later still.
    CVRInputServer m_input{{*this, m_settings, m_pathManager, m_resources, m_models, m_eventQueue,
                            m_clients, m_paths, m_properties}};
    CDriverComponents& m_driver = m_input.GetDriverComponents();
    CReadOnlySharedBlock<InputState_t> m_state;

private:
    void SendMailboxMessage(const std::string&, const Json::Value& message) override {
        // Compact text with the object's keys in alphabetical order, so that tests can compare
        // whole messages.
        m_sent.push_back(Json_ToCompactString(message));
    }
    void SetEyeGaze(const EyeGazeSample_t& sample) override { m_gazes.push_back(sample); }
    RegisteredInput_t GetRegisteredInput(const std::string&) override { return {}; }
    bool IsDriverPresent(const char*) override { return false; }
    bool IsDeviceConnected(TrackedDeviceIndex_t) override { return true; }
    bool IsQuarnAvailable() override { return false; }
};

TEST_F(InputDevices, BadCallsAreRefusedAndLeaveNothingBehind) {
    const Handle ulButton = Boolean("/input/a/click");
    Handle ulSkeleton = 0, ulEyes = 0, ulPose = 0, ulUnused = 0;
    ASSERT_EQ(Skeleton("/skeleton/hand/left", 0, &ulSkeleton), VRInputError_None);
    ASSERT_EQ(m_driver.CreateEyeTrackingComponent(0, m_ulDevice, "/eyetracking", &ulEyes),
              VRInputError_None);
    ASSERT_EQ(m_driver.CreatePoseComponent(0, m_ulDevice, "/pose/tip", &ulPose), VRInputError_None);
    // The upper half equals the device's index, 2, and the lower half is 3 for the third component
    // made.
    EXPECT_EQ(ulEyes, 0x200000003u);

    constexpr auto k_eRange = SkeletalMotionRange_WithController;
    // The calls run here, in order, while the list is built; the loop below only compares.
    // Arguments other than the one under test are kept valid: the skeleton with 20 bones has a
    // good name, and the null bone array comes with the right count of 31.
    const std::pair<EVRInputError, EVRInputError> cases[] = {
        {m_driver.CreateBooleanComponent(0, m_ulDevice, "/b", nullptr), VRInputError_InvalidParam},
        {m_driver.CreateHapticComponent(0, k_ulRootPathContainer, "/b", &ulUnused),
         VRInputError_InvalidParam},
        {m_driver.CreatePoseComponent(0, m_ulDevice, nullptr, &ulUnused),
         VRInputError_NameNotFound},
        {m_driver.CreateEyeTrackingComponent(0, m_ulDevice, "/eyetracking", &ulUnused),
         VRInputError_PermissionDenied},
        {Skeleton("/skeleton/foot", 0, &ulUnused), VRInputError_InvalidSkeleton},
        {Skeleton("/skeleton/hand/left", 20, &ulUnused), VRInputError_InvalidBoneCount},
        {m_driver.UpdateBooleanComponent(0, ulButton + 99, true, 0), VRInputError_InvalidHandle},
        {m_driver.UpdateBooleanComponent(0, ~0ull, true, 0), VRInputError_InvalidHandle},
        {m_driver.UpdateScalarComponent(0, ulButton, 1, 0), VRInputError_WrongType},
        {m_driver.UpdatePoseComponent(0, ulPose, nullptr, 0), VRInputError_InvalidParam},
        {m_driver.UpdateEyeTrackingComponent(0, ulEyes, nullptr, 0), VRInputError_InvalidParam},
        {m_driver.UpdateSkeletonComponent(0, ulSkeleton, k_eRange, m_bones, 30),
         VRInputError_InvalidBoneCount},
        {m_driver.UpdateSkeletonComponent(0, ulSkeleton, k_eRange, nullptr, 31),
         VRInputError_InvalidParam},
    };
    for (const auto& result : cases)
        EXPECT_EQ(result.first, result.second) << "case " << &result - cases;
    // No refused create has written a handle, and the table still holds just the four components
    // made at the start.
    EXPECT_EQ(ulUnused, 0u);
    EXPECT_EQ(m_state.Lock()->unComponentCount, 4u);
}

TEST_F(InputDevices, ValuesAreClampedTimedCountedAndResetWithTheDevice) {
    const Handle ulTrigger = Scalar("/input/trigger/value");
    const Handle ulAxis = Scalar("/input/stick/x", VRScalarUnits_NormalizedTwoSided);
    // The value given, then what a range from 0 to 1 and one from -1 to 1 keep of it. NaN goes to
    // the lower end of either range.
    const std::array<float, 3> givenOneSidedTwoSided[] = {
        {-0.2f, 0, -0.2f}, {-3, 0, -1}, {NAN, 0, -1}, {1.5f, 1, 1}};
    for (const auto& [flGiven, flOneSided, flTwoSided] : givenOneSidedTwoSided) {
        m_driver.UpdateScalarComponent(0, ulTrigger, flGiven, 0);
        m_driver.UpdateScalarComponent(0, ulAxis, flGiven, 0);
        EXPECT_EQ(Value("/input/trigger/value").flScalar, flOneSided) << flGiven;
        EXPECT_EQ(Value("/input/stick/x").flScalar, flTwoSided) << flGiven;
    }

    const Handle ulButton = Boolean("/input/system/click");
    // The last argument is an offset in seconds from now, here 100 seconds ago. The second call
    // changes nothing, so the time of the first one stays.
    m_driver.UpdateBooleanComponent(0, ulButton, true, -100);
    m_driver.UpdateBooleanComponent(0, ulButton, true, 0);
    const InputValue_t pressed = Value("/input/system/click");
    EXPECT_TRUE(pressed.unBoolean);
    EXPECT_LE(pressed.nTimeTicks, GetTicks() - SecondsToTicks(100));
    EXPECT_EQ(pressed.eVisibility, InputValueVisibility_LumetraInternal);
    // The count is 1 after two calls for the button and eight for the axes, so it is not a count
    // of calls.
    EXPECT_EQ(m_paths.Get<int32_t>(m_ulDevice, "/total_component_updates"), 1);

    // The trigger stood at 1 after the last row of the table, so the 0 below can only come from
    // the reset.
    m_input.ProcessEvent({.eType = VREvent_TrackedDeviceDeactivated, .unDeviceIndex = k_unDevice});
    EXPECT_FALSE(Value("/input/system/click").unBoolean);
    EXPECT_EQ(Value("/input/trigger/value").flScalar, 0);
}

TEST_F(InputDevices, ComponentsBeyondTheTableStillCarryValues) {
    // A boolean may be created again under the same name, and each one takes a place, so 512 fill
    // the table. The next one gets no place, but its handle still works for updates.
    for (int nIndex = 0; nIndex < 512; ++nIndex)
        Boolean("/input/a/click");
    m_driver.UpdateBooleanComponent(0, Boolean("/input/late/click"), true, 0);
    SetAlias("/user/hand/left", m_ulDevice);
    EXPECT_EQ(m_state.Lock()->unComponentCount, 512u);
    EXPECT_TRUE(Value("/input/late/click").unBoolean);
}

TEST_F(InputDevices, PathsFollowTheAliasAndLeadToTheBones) {
    m_driver.UpdateBooleanComponent(0, Boolean("/input/a/click"), true, 0);
    Handle ulSkeleton = 0;
    ASSERT_EQ(Skeleton("/skeleton/hand/left", 0, &ulSkeleton), VRInputError_None);
    m_bones[5].position.v[0] = 7;
    ASSERT_EQ(m_driver.UpdateSkeletonComponent(0, ulSkeleton, SkeletalMotionRange_WithoutController,
                                               m_bones, 31),
              VRInputError_None);

    SetAlias("/user/hand/left", m_ulDevice);
    // An alias that comes and goes must not displace the left hand, and a component made after the
    // alias must get its full path as well.
    SetAlias("/devices/other", m_ulDevice);
    SetAlias("/devices/other", 0);
    Scalar("/input/late/value");
    EXPECT_EQ(m_paths.ToString(Described("/input/a/click").ulFullPath),
              "/user/hand/left/input/a/click");
    EXPECT_EQ(m_paths.ToString(Value("/input/late/value").ulFullPath),
              "/user/hand/left/input/late/value");
    EXPECT_TRUE(Value("/input/a/click").unBoolean);

    const SkeletonValuePaths_t paths = Value("/input/skeleton/left").skeleton;
    const auto Bones = [&](PathHandle_t ulPath) {
        return m_paths.GetArray<VRBoneTransform_t>(k_ulRootPathContainer, ulPath);
    };
    // Only the range that was updated has bones. The grip limit has all 31 although Skeleton was
    // given 0, and at(5) would throw on an empty array.
    EXPECT_EQ(Bones(paths.ulDataWithoutController).at(5).position.v[0], 7);
    EXPECT_EQ(Bones(paths.ulData).size(), 0u);
    EXPECT_EQ(Bones(paths.ulGripLimit).size(), 31u);
    EXPECT_EQ(m_paths.Get<int32_t>(k_ulRootPathContainer, paths.ulTrackingLevel),
              SkeletalTrackingLevel_Partial);

    // Taking the last alias away must clear what was built from it: in the component table, in the
    // values and in the skeleton's own paths.
    SetAlias("/user/hand/left", 0);
    EXPECT_EQ(Described("/input/a/click").ulDevicePath, 0u);
    EXPECT_EQ(Value("/input/a/click").ulFullPath, 0u);
    EXPECT_EQ(Value("/input/skeleton/left").skeleton.ulData, 0u);
    EXPECT_FALSE(m_paths.Has(m_ulDevice, "/best_alias_path"));
}

TEST_F(InputDevices, OnlyTheHeadsetsEyesGiveAGaze) {
    const EyeTrackingData_t eyes{.bTracked = true, .vGazeTarget = {{0, 0, -1}}};
    for (const auto ulDevice : {m_ulDevice, CreateDevice(k_unTrackedDeviceIndex_Hmd)}) {
        Handle ulEyes = 0;
        // With 2 m between them, the eyes sit 1 m to either side of the middle. The target is 1 m
        // straight ahead, so the left eye looks along (1, 0, -1), which scaled to length one has
        // an x of the root of 0.5; the right eye mirrors it.
        m_properties.Set(ulDevice, Prop_UserIpdMeters_Float, 2.0f);
        m_driver.CreateEyeTrackingComponent(0, ulDevice, "/eyetracking", &ulEyes);
        m_driver.UpdateEyeTrackingComponent(0, ulEyes, &eyes, 0);
    }
    ASSERT_EQ(m_gazes.size(), 2u);
    // The controller's update reaches the host too, but marked as not valid.
    EXPECT_FALSE(m_gazes[0].bValid);
    EXPECT_TRUE(m_gazes[1].bValid);
    EXPECT_FLOAT_EQ(m_gazes[1].vDirections[Eye_Left].v[0], std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(m_gazes[1].vDirections[Eye_Right].v[0], -std::sqrt(0.5f));
}

/// Another process cut the device's header short: the container counts its values again, and the
/// driver's updates go on where they were, with nothing refused.
TEST_F(InputDevices, UpdatesGoOnWhenAnotherProcessCutsTheDevicesHeaderShort) {
    EyeTrackingData_t eyes{.bTracked = true};
    Handle ulEyes = 0;
    ASSERT_EQ(m_driver.CreateEyeTrackingComponent(0, m_ulDevice, "/eyetracking", &ulEyes),
              VRInputError_None);
    ASSERT_EQ(m_driver.UpdateEyeTrackingComponent(0, ulEyes, &eyes, 0), VRInputError_None);
    std::string sHeader;
    for (const auto& file : std::filesystem::recursive_directory_iterator(RunPath())) {
        if (file.path().filename().string().starts_with("PC_100000002_header"))
            sHeader = file.path();
    }
    ASSERT_FALSE(sHeader.empty());
    const auto unHeaderSize = std::filesystem::file_size(sHeader);

    ASSERT_EQ(truncate(sHeader.c_str(), 0), 0);
    // The target's z moves from 0 to -2, so the value read back below can only come from an update
    // after the cut.
    eyes.vGazeTarget = {{0, 0, -2}};
    // Each try updates again, as one call need not be enough to restore everything. The wait ends
    // when a single try sees the update accepted, the header back at its old length and the new
    // target readable through the path.
    ASSERT_TRUE(support::WaitFor([&] {
        return m_driver.UpdateEyeTrackingComponent(0, ulEyes, &eyes, 0) == VRInputError_None &&
               std::filesystem::file_size(sHeader) == unHeaderSize &&
               Value("/eyetracking").eyeTracking.vGazeTarget.v[2] == -2;
    }));
    EXPECT_EQ(Value("/eyetracking").eType, InputValueType_EyeTracking);
    EXPECT_THAT(m_log.Text(), Not(HasSubstr("UpdateEyeTrackingComponent failed")));
}

/// The device's container is gone while its driver still updates it: the container refuses the
/// driver's every update, and the log tells of it once.
TEST_F(InputDevices, UpdatesThatTheDevicesContainerRefusesAreLoggedOnce) {
    const EyeTrackingData_t eyes{.bTracked = true};
    Handle ulEyes = 0;
    ASSERT_EQ(m_driver.CreateEyeTrackingComponent(0, m_ulDevice, "/eyetracking", &ulEyes),
              VRInputError_None);
    ASSERT_EQ(m_driver.UpdateEyeTrackingComponent(0, ulEyes, &eyes, 0), VRInputError_None);

    ASSERT_EQ(m_propertyManager.DestroySharedContainer(m_ulDevice), TrackedProp_Success);
    // Each of the 50 calls must return the same error, although the log may hold just one line
    // about them.
    for (int n = 0; n < 50; ++n)
        EXPECT_EQ(m_driver.UpdateEyeTrackingComponent(0, ulEyes, &eyes, 0),
                  VRInputError_InvalidParam);
    const std::string sLog = m_log.Text();
    size_t unLines = 0;
    // Each search starts one character past the last hit; starting at the hit itself would find it
    // for ever.
    for (size_t i = sLog.find("UpdateEyeTrackingComponent failed"); i != std::string::npos;
         i = sLog.find("UpdateEyeTrackingComponent failed", i + 1)) {
        ++unLines;
    }
    EXPECT_EQ(unLines, 1u) << sLog;
}

TEST_F(InputDevices, ActivationAppliesTheProfileAndAddsPoses) {
    Boolean("/input/a/click");
    Boolean("/input/application_menu/click");
    Handle ulTip = 0, ulRaw = 0;
    const HmdMatrix34_t tip = Matrix34_FromTranslation({{0, 0, -1}});
    m_driver.CreatePoseComponent(0, m_ulDevice, "/pose/tip", &ulTip);
    m_driver.UpdatePoseComponent(0, ulTip, &tip, 0);
    Activate(
        R"({"controller_type": "Grippet_EV1", "hand_priority": 3, "input_source": {"/input/a": {"type": "button"}}})");

    // Only /input/a is in the profile, so the menu button is left without an input source. The
    // type is stored in lower case, whatever the profile's spelling.
    EXPECT_EQ(m_paths.ToString(Described("/input/a/click").ulInputSource), "/input/a");
    EXPECT_EQ(Described("/input/application_menu/click").ulInputSource, 0u);
    EXPECT_EQ(m_properties.GetString(m_ulDevice, Prop_ControllerType_String), "grippet_ev1");
    EXPECT_EQ(m_properties.Get<int32_t>(m_ulDevice, Prop_ControllerHandSelectionPriority_Int32), 3);
    EXPECT_EQ(m_properties.Get<int32_t>(m_ulDevice, Prop_Axis4Type_Int32),
              k_eControllerAxis_Trigger);
    EXPECT_EQ(m_properties.Get<uint64_t>(m_ulDevice, Prop_SupportedButtons_Uint64), 0x700000007u);
    EXPECT_EQ(m_input.GetControllerTypes().Find("grippet_ev1")->unActiveDeviceCount, 1u);

    // The tip keeps the -1 that the driver gave it before activation, while the grip, which the
    // driver did not create, is there with a 1 on its diagonal.
    EXPECT_EQ(Value("/pose/tip").pose.m[2][3], -1);
    EXPECT_EQ(Value("/pose/grip").pose.m[0][0], 1);
    m_driver.CreatePoseComponent(0, m_ulDevice, "/pose/raw", &ulRaw);
    // Described finds the first entry for the name, so a second entry for /pose/raw would show
    // here as a different handle.
    EXPECT_EQ(ulRaw, Described("/pose/raw").ulComponent);
}

TEST_F(InputDevices, BuiltInTypesStayButForHeadsets) {
    CControllerTypes& types = m_input.GetControllerTypes();
    EXPECT_FALSE(m_log.Contains("Unable to load default input profile"));
    EXPECT_TRUE(types.Find("vive_tracker_left_foot"));
    EXPECT_FALSE(types.Find("holographic_controller"));

    Json::Value profile;
    // "vive" takes the first profile and keeps it against the second, while "vive_controller"
    // refuses both and keeps its built-in binding, a file URI.
    for (const char* pchName : {"first", "second"}) {
        profile["legacy_binding_uri"] = pchName;
        for (const char* pchType : {"vive", "vive_controller"}) {
            profile["controller_type"] = pchType;
            types.CreateOrUpdateControllerType(profile, false);
        }
    }
    EXPECT_EQ(types.Find("vive")->sLegacyBindingUri, "first");
    EXPECT_THAT(types.Find("vive_controller")->sLegacyBindingUri, testing::StartsWith("file:///"));
}

TEST_F(InputDevices, ADeviceThatChangesItsTypeIsCountedAnew) {
    Activate(R"({"controller_type": "old"})");
    m_properties.SetString(m_ulDevice, Prop_ControllerType_String, "new");
    // The test has to send this event itself, as it plays the rest of the server. The counts are
    // read after the next frame, and the old type stays known with no active device.
    VREventRecord_t event{.eType = VREvent_PropertyChanged, .unDeviceIndex = k_unDevice};
    event.data.property = {m_ulDevice, Prop_ControllerType_String};
    m_input.ProcessEvent(event);
    m_input.RunFrame();
    EXPECT_EQ(m_input.GetControllerTypes().Find("old")->unActiveDeviceCount, 0u);
    EXPECT_EQ(m_input.GetControllerTypes().Find("new")->unActiveDeviceCount, 1u);
}

TEST_F(InputDevices, SubscribersHearOfValuesAndOfUse) {
    const Handle ulButton = Boolean("/input/a/click");
    const Handle ulGrip = Scalar("/input/grip/force");
    // The grip has a threshold of 0.5 on its force; /input/a names no activity path, yet its click
    // must still report it as in use.
    Activate(R"({"controller_type": "wand", "input_source": {"/input/a": {},
        "/input/grip": {"input_activity_path": "/input/grip/force", "input_activity_threshold": 0.5}}})");
    Request("request_input_state_updates");
    // Without a device behind the hand, the request is logged and sends nothing: the first entry
    // in m_sent answers the second request.
    EXPECT_TRUE(m_log.Contains("No property container set for device /user/hand/left"));

    SetAlias("/user/hand/left", m_ulDevice);
    Request("request_input_state_updates");
    // No frame runs between the two values, so the next Request sends only the last, and only for
    // the component that changed. 0.25 is exact in binary, so its text is too.
    for (const float flValue : {1.0f, 0.25f})
        m_driver.UpdateScalarComponent(0, ulGrip, flValue, 0);
    Request("request_input_in_use_updates");
    Request("cancel_input_state_updates");
    // 0.4 is below the threshold, 0.6 reports use once and 0.7 does not repeat it. State updates
    // are cancelled by now, so the values themselves are not sent.
    for (const float flValue : {0.4f, 0.6f, 0.7f})
        m_driver.UpdateScalarComponent(0, ulGrip, flValue, 0);
    m_driver.UpdateBooleanComponent(0, ulButton, true, 0);
    Request("cancel_input_in_use_updates");
    // The release comes after the cancel, so no message with a false state is expected.
    m_driver.UpdateBooleanComponent(0, ulButton, false, 0);

    // Starts with the brace that closes the components, which the texts below leave open.
    const std::string sTail = R"(},"device":"/user/hand/left","type":"update_component_states"})";
    EXPECT_THAT(
        m_sent,
        ElementsAre(R"({"components":{"/input/a/click":false,"/input/grip/force":0.0)" + sTail,
                    R"({"components":{"/input/grip/force":0.25)" + sTail,
                    R"({"input_path":"/input/grip","state":true,"type":"input_active_state"})",
                    R"({"input_path":"/input/a","state":true,"type":"input_active_state"})"));
}

} // namespace
