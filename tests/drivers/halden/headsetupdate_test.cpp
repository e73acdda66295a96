// What the headset does after each present, in the test's process: the driver's session with the
// stand-in runtime, the server's properties, and a host that keeps the poses and components.

#include "drivers/halden/oculushmdlatest.h"
#include "drivers/halden/ovrruntime.h"
#include "runtimeexpectations.h"

#include "libovr/haldencontrol.h"
#include "support/driverfakes/quietdriverhost.h"
#include "support/driverfakes/refusingdriverinput.h"
#include "support/logcapture.h"
#include "support/paths/pathsystem.h"

#include "os/library.h"

#include "tandril/containerhandles.h"

#include <gmock/gmock.h>

#include <cmath>

namespace {

using testing::ElementsAre;

// The tests activate the headset under this index, and the host keeps poses for this index alone.
constexpr vr::TrackedDeviceIndex_t k_unHeadset = 0;

/// The server as the headset sees it: it keeps the poses sent and the values of the boolean
/// components, by name. The headset calls it from one thread at a time, which the test is here.
class CHeadsetHost final : public CQuietDriverHost, public CRefusingDriverInput {
public:
    CHeadsetHost()
        : CRefusingDriverInput(vr::VRInputError_InvalidParam, vr::VRInputError_InvalidHandle) {}

    // Poses for other devices are dropped, so the size of the list counts the headset's poses and
    // nothing else.
    void TrackedDevicePoseUpdated(vr::TrackedDeviceIndex_t unDevice, const vr::DriverPose_t& pose,
                                  uint32_t) override {
        if (unDevice == k_unHeadset)
            poses.push_back(pose);
    }
    // Handles count from 1: the handle is the number of names after the new one is added, so the
    // first component gets 1 and 0 never names a component. Both lists grow by one entry here and
    // must stay in step, because the handle less 1 indexes either of them.
    vr::EVRInputError CreateBooleanComponent(vr::PropertyContainerHandle_t, const char* pchName,
                                             vr::VRInputComponentHandle_t* pulHandle) override {
        m_names.emplace_back(pchName);
        m_values.emplace_back();
        *pulHandle = m_names.size();
        return vr::VRInputError_None;
    }
    vr::EVRInputError UpdateBooleanComponent(vr::VRInputComponentHandle_t ulHandle, bool bValue,
                                             double) override {
        // Checked before the handle is used as an index. With two components, handles 1 and 2
        // pass, while 0 and 3 are refused.
        if (ulHandle == 0 || ulHandle > m_values.size())
            return vr::VRInputError_InvalidHandle;
        // Repeated values are kept too, so a test can tell a component written once from one
        // written with the same value at each update.
        m_values[ulHandle - 1].push_back(bValue);
        return vr::VRInputError_None;
    }

    // The history of the component with this name, oldest value first. A name that was never
    // created and a component that was never updated both give an empty list.
    std::vector<bool> Values(std::string_view svName) const {
        const auto found = std::ranges::find(m_names, svName);
        return found == m_names.end() ? std::vector<bool>{} : m_values[found - m_names.begin()];
    }

    std::vector<vr::DriverPose_t> poses;

private:
    std::vector<std::string> m_names; ///< By handle - 1.
    std::vector<std::vector<bool>> m_values;
};

// The fixture is itself the driver context that the headset is built with: GetGenericInterface
// hands out the recording host and the property manager, so what the driver sends to its server
// ends up in members that the tests can read.
class HaldenHeadsetUpdate : public support::PathSystem, private vr::IVRDriverContext {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_control);
        m_ulHeadset = CreateDevice(k_unHeadset);
        // The container comes before the property that is written into it. The handle is the one
        // GetDriverHandle returns, so the headset looks for the path in this same container.
        ASSERT_EQ(m_propertyManager.CreateSharedContainer(m_ulDriver), vr::TrackedProp_Success);
        m_properties.SetStringProperty(m_ulDriver, vr::Prop_UserConfigPath_String, TempPath());

        // Load has to succeed before OvrApi() is used to initialize the runtime; if it fails, the
        // assertion leaves SetUp here and the test body does not run.
        ASSERT_EQ(GetOvrRuntime().Load(), OvrSuccess);
        const OvrInitParams_t params{};
        ASSERT_EQ(OvrApi()->ovr_Initialize(&params), OvrSuccess);
    }

    // GoogleTest calls this even when an assertion ended SetUp early, hence the checks for a
    // headset and for a loaded runtime. The order is the reverse of the start: the headset goes
    // first, then the session it was built on, then the runtime that the session belongs to.
    void TearDown() override {
        if (m_pHmd) {
            m_pHmd->Deactivate();
            m_pHmd.reset();
        }
        m_state.DestroySession();
        if (OvrApi())
            OvrApi()->ovr_Shutdown();
    }

    /// The headset, activated as device 0.
    COculusHmdLatest& Activate() {
        // The checks here are EXPECT and not ASSERT because a fatal assertion returns without a
        // value, which a function that returns a reference cannot do.
        EXPECT_EQ(m_state.CreateSession(), vr::VRInitError_None);
        // The cast has to be made here. The context is a private base, so make_unique, which would
        // otherwise have to convert the pointer itself, has no access to it.
        m_pHmd =
            std::make_unique<COculusHmdLatest>(m_state, static_cast<vr::IVRDriverContext*>(this));
        EXPECT_TRUE(m_pHmd->InitHeadsetDisplay());
        EXPECT_EQ(m_pHmd->Activate(k_unHeadset), vr::VRInitError_None);
        return *m_pHmd;
    }

    template <class Change>
    auto Control(Change&& change) {
        return m_control->With(std::forward<Change>(change));
    }

    const std::vector<vr::DriverPose_t>& Poses() { return m_host.poses; }

    support::CLogCapture m_log;
    // Opened while the fixture is constructed, so it exists before SetUp loads the runtime. It is
    // empty if the opening failed, and SetUp then stops the test.
    std::optional<CHaldenControl> m_control = CHaldenControl::Open();
    CHeadsetHost m_host;
    vr::PropertyContainerHandle_t m_ulHeadset = vr::k_ulInvalidPropertyContainer;
    const vr::PropertyContainerHandle_t m_ulDriver =
        vr::MakeContainerHandle(vr::ContainerKind_Driver, 1);
    // Declared before the headset, so that it would still be destroyed after it if TearDown had
    // not already taken both apart.
    COculusState m_state;
    std::unique_ptr<COculusHmdLatest> m_pHmd;

private:
    // Interfaces are matched by the text of the version string and not by its address. An unknown
    // version gives null, and the error argument is left untouched.
    void* GetGenericInterface(const char* pchVersion, vr::EVRInitError*) override {
        const std::string_view svVersion = pchVersion;
        // The result is a void pointer, so the caller gets exactly the address returned. The host
        // has two interfaces as bases at different addresses, and each cast picks the one that was
        // asked for.
        if (svVersion == vr::ITrackHubDriverHost_Version)
            return static_cast<vr::ITrackHubDriverHost*>(&m_host);
        if (svVersion == vr::IVRDriverInput_Version)
            return static_cast<vr::IVRDriverInput*>(&m_host);
        if (svVersion == vr::IVRProperties_Version)
            return static_cast<vr::IVRProperties*>(&m_propertyManager);
        return nullptr;
    }
    vr::DriverHandle_t GetDriverHandle() override { return m_ulDriver; }
};

TEST_F(HaldenHeadsetUpdate, TheHeadIsReportedAsTheRuntimeTracksIt) {
    struct Case_t {
        const char* pchName;
        uint32_t unStatus;
        bool bValid;
        vr::ETrackingResult eResult;
        bool bWillDrift;
    };
    // Orientation decides whether the pose is valid; position decides only whether the yaw is said
    // to drift. Orientation without position is therefore still a running, valid pose, while
    // position without orientation is an uninitialized one.
    const Case_t k_cases[] = {
        {"tracked", OvrStatus_OrientationValid | OvrStatus_PositionValid, true,
         vr::TrackingResult_Running_OK, false},
        {"turned but not placed", OvrStatus_OrientationValid, true, vr::TrackingResult_Running_OK,
         true},
        {"not turned", OvrStatus_PositionValid, false, vr::TrackingResult_Uninitialized, false},
    };
    COculusHmdLatest& hmd = Activate();
    for (const Case_t& c : k_cases) {
        SCOPED_TRACE(c.pchName);
        Control([&](HaldenControl_t& control) {
            // The four parts of the rotation all differ, so a swapped pair would show. Their
            // squares, 0.01 + 0.04 + 0.09 + 0.86, add up to 1.
            control.tracking.head.pose = {{0.1f, 0.2f, 0.3f, 0.927362f}, {0.5f, 1.6f, -0.25f}};
            control.tracking.head.linearVelocity = {0, 0, 0.125f};
            // The tracked bit is set in each case, so the cases differ in their valid bits alone.
            control.tracking.unHeadStatus = OvrStatus_OrientationTracked | c.unStatus;
        });
        // The host's list keeps growing from case to case, so each case compares with the count
        // before its own update and expects exactly one more pose.
        const size_t unBefore = Poses().size();
        hmd.UpdateAfterPresent();
        ASSERT_EQ(Poses().size(), unBefore + 1);
        const vr::DriverPose_t& pose = Poses().back();
        EXPECT_EQ(pose.bPoseValid, c.bValid);
        EXPECT_EQ(pose.eResult, c.eResult);
        EXPECT_EQ(pose.bWillDriftInYaw, c.bWillDrift);
        EXPECT_TRUE(pose.bConnected);
        // The position is passed on in all three cases, also where the runtime does not call it
        // valid.
        EXPECT_THAT(pose.vPosition.v, ElementsAre(0.5f, 1.6f, -0.25f));
        EXPECT_EQ(pose.vVelocity.v[2], 0.125f);
        // The runtime's order is x, y, z, w; the system's w, x, y, z.
        if (c.bValid) {
            EXPECT_FLOAT_EQ(float(pose.qRotation.w), 0.927362f);
            EXPECT_FLOAT_EQ(float(pose.qRotation.x), 0.1f);
            EXPECT_FLOAT_EQ(float(pose.qRotation.z), 0.3f);
        } else {
            // Without a valid orientation the scripted 0.927362 must not come through; a w of 1 is
            // that of the identity rotation.
            EXPECT_EQ(pose.qRotation.w, 1);
        }
        // The offset is in seconds: the pose describes the moment of sending or one less than 100
        // ms before it.
        EXPECT_LE(pose.timeOffset, 0);
        EXPECT_GT(pose.timeOffset, -0.1);
    }
}

TEST_F(HaldenHeadsetUpdate, OutOfSightTheFlagsStillFollowTheFocus) {
    COculusHmdLatest& hmd = Activate();
    // Reads the properties in the order of the shared list. ElementsAre with four values also
    // checks that the list has four entries.
    const auto flags = [&] {
        std::vector<bool> values;
        for (const vr::ETrackedDeviceProperty eProperty : support::k_sessionFlagProperties)
            values.push_back(m_properties.Get<bool>(m_ulHeadset, eProperty));
        return values;
    };
    hmd.UpdateAfterPresent();
    EXPECT_THAT(flags(), ElementsAre(false, false, false, false));
    EXPECT_EQ(Poses().size(), 1u);
    // The wearing state is written at the first update. The list checked at the end of the test
    // has one more entry after two more updates, so only a change is written.
    EXPECT_THAT(m_host.Values("/proximity"), ElementsAre(true));

    Control([](HaldenControl_t& control) {
        control.sessionStatus.bIsVisible = false;
        control.sessionStatus.bHasInputFocus = false;
    });
    hmd.UpdateAfterPresent();
    EXPECT_THAT(flags(), ElementsAre(true, true, true, true));
    // The count stays at 1 from here on: a session that is not visible sends no head pose, though
    // its flags are still brought up to date.
    EXPECT_EQ(Poses().size(), 1u);

    Control([](HaldenControl_t& control) {
        // The control keeps its earlier values, so the session is still not visible here. Only the
        // focus returns, and that alone clears the flags.
        control.sessionStatus.bHasInputFocus = true;
        control.sessionStatus.bHmdMounted = false;
    });
    hmd.UpdateAfterPresent();
    EXPECT_THAT(flags(), ElementsAre(false, false, false, false));
    EXPECT_EQ(Poses().size(), 1u);
    EXPECT_THAT(m_host.Values("/proximity"), ElementsAre(true, false));
}

TEST_F(HaldenHeadsetUpdate, ARecenterRequestIsClearedOnceEvenWithoutTheCompositor) {
    COculusHmdLatest& hmd = Activate();
    Control([](HaldenControl_t& control) { control.sessionStatus.bShouldRecenter = true; });
    hmd.UpdateAfterPresent();
    // The second update finds the request already cleared. A driver that cleared the flag at each
    // update would bring the count below to 2.
    hmd.UpdateAfterPresent();
    Control([](HaldenControl_t& control) {
        EXPECT_FALSE(control.sessionStatus.bShouldRecenter);
        EXPECT_EQ(control.unRecenterFlagClears, 1u);
    });
    // The line shows that the compositor's mailbox could not be opened, so the request was cleared
    // without it.
    EXPECT_TRUE(m_log.Contains("Failed to open oculus_hmd mailbox ("));
}

TEST_F(HaldenHeadsetUpdate, TheEyeDistanceIsWrittenOnceItIsKnownAndWhenItSteps) {
    // Places the eyes evenly about the middle: 0.064 puts the left one at -0.032 and the right one
    // at 0.032.
    const auto spreadEyes = [this](float flDistance) {
        Control([flDistance](HaldenControl_t& control) {
            control.eyeOffsets[OvrEye_Left].position.x = -flDistance / 2;
            control.eyeOffsets[OvrEye_Right].position.x = flDistance / 2;
        });
    };
    spreadEyes(0.064f);
    COculusHmdLatest& hmd = Activate();
    vr::ETrackedPropertyError eError = vr::TrackedProp_Success;
    // The value itself is of no interest, only the error: activation alone leaves the distance not
    // yet available, although the runtime already has the offsets.
    m_properties.TryGet<float>(m_ulHeadset, vr::Prop_UserIpdMeters_Float, &eError);
    EXPECT_EQ(eError, vr::TrackedProp_NotYetAvailable);

    // One sample is enough for the first value to be written.
    hmd.UpdateAfterPresent();
    EXPECT_NEAR(m_properties.Get<float>(m_ulHeadset, vr::Prop_UserIpdMeters_Float), 0.064f, 1e-6);
    spreadEyes(0.0648f);
    // The median of the last tenth of a second moves once most of its samples have.
    for (int nFrame = 0; nFrame < 3; ++nFrame)
        hmd.UpdateAfterPresent();
    // Of the samples 0.064, 0.0648, 0.0648 and 0.0648 the median is the new distance. The step is
    // 0.0008 and the tolerance 0.000001, so the old value cannot pass.
    EXPECT_NEAR(m_properties.Get<float>(m_ulHeadset, vr::Prop_UserIpdMeters_Float), 0.0648f, 1e-6);
}

TEST_F(HaldenHeadsetUpdate, AHiddenAreaThatPointsPastItsVerticesIsLeftOut) {
    // Set before the activation, because that is when the meshes are written; no update follows in
    // this test.
    Control([](HaldenControl_t& control) { control.bStencilIndexPastVertices = 1; });
    Activate();
    // The two eyes of a type lie side by side and the types are two apart: type value 2 for eye 1
    // is the first property plus 5.
    const auto meshHas = [&](int nEye, vr::EHiddenAreaMeshType eType) {
        return m_properties.Has(m_ulHeadset,
                                static_cast<vr::ETrackedDeviceProperty>(
                                    vr::Prop_DisplayHiddenArea_First + nEye + 2 * eType));
    };
    for (const int nEye : {0, 1}) {
        SCOPED_TRACE(nEye);
        EXPECT_FALSE(meshHas(nEye, vr::HiddenAreaMesh_Standard));
        EXPECT_FALSE(meshHas(nEye, vr::HiddenAreaMesh_Inverse));
        // The outline takes its vertices in order, without the indices.
        EXPECT_TRUE(meshHas(nEye, vr::HiddenAreaMesh_LineLoop));
    }
}

TEST_F(HaldenHeadsetUpdate, AReplacementRuntimeIsGivenEachFramesThrottling) {
    // The replacement is in the process before the headset is activated, and it stays in this
    // variable for the rest of the test.
    const auto replacement =
        os::CLibrary::Load(support::BuildPath("testbin/vendor/halden_replacement/") +
                           "VirtualDesktop.LibOVRRT64_1.so");
    ASSERT_TRUE(replacement);
    COculusHmdLatest& hmd = Activate();
    // The two values differ, so that one passed in place of the other would be noticed below.
    const vr::DriverDirectThrottling_t throttling{.unFramesToThrottle = 2,
                                                  .unAdditionalFramesToPredict = 3};
    hmd.ThrottleReplacementRuntime(&throttling);
    // The same values again: the count of 2 shows that an unchanged throttling is handed on at
    // each call and not held back as a repeat.
    hmd.ThrottleReplacementRuntime(&throttling);
    Control([](HaldenControl_t& control) {
        EXPECT_EQ(control.unThrottlingUpdates, 2u);
        EXPECT_EQ(control.unLastFramesToThrottle, 2u);
    });
    EXPECT_TRUE(m_properties.Get<bool>(m_ulHeadset, vr::Prop_Hmd_SupportsAppThrottling_Bool));
}

} // namespace
