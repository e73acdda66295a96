// What the Touch controllers and the remote send to the server's input, frame by frame, with the
// stand-in runtime bound in this process.

#include "drivers/halden/oculusremote.h"
#include "drivers/halden/oculustouchcontrollerdriver.h"
#include "drivers/halden/ovrruntime.h"

#include "libovr/haldencontrol.h"
#include "support/driverfakes/refusingdriverinput.h"
#include "support/privatefolders.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

/// Gives each component a handle and keeps its updates, in order.
class CInputRecorder final : public CRefusingDriverInput {
public:
    CInputRecorder()
        : CRefusingDriverInput(vr::VRInputError_InvalidHandle, vr::VRInputError_InvalidHandle) {}

    struct Update_t {
        std::string sPath;
        float flValue;
        bool operator==(const Update_t&) const = default;
    };

    // Moves the updates of one kind out of the list and leaves the other kind in it, so a test can
    // take the booleans first and still count the scalars of the same frames. The predicate copies
    // each match before it is erased.
    std::vector<Update_t> Take(bool bScalars = false) {
        std::vector<Update_t> updates;
        std::erase_if(m_updates, [&](const Update_t& update) {
            const bool bScalar = m_scalars.contains(update.sPath);
            if (bScalar == bScalars)
                updates.push_back(update);
            return bScalar == bScalars;
        });
        return updates;
    }

    vr::EVRInputError CreateBooleanComponent(vr::PropertyContainerHandle_t, const char* pchName,
                                             vr::VRInputComponentHandle_t* pulComponent) override {
        return Create(pchName, pulComponent);
    }
    vr::EVRInputError UpdateBooleanComponent(vr::VRInputComponentHandle_t ulComponent, bool bValue,
                                             double) override {
        return Record(ulComponent, bValue ? 1.f : 0.f);
    }
    vr::EVRInputError CreateScalarComponent(vr::PropertyContainerHandle_t, const char* pchName,
                                            vr::VRInputComponentHandle_t* pulComponent,
                                            vr::EVRScalarType, vr::EVRScalarUnits) override {
        // Record() stores both kinds as floats, so the path noted here is what lets Take() tell a
        // scalar from a boolean.
        m_scalars.emplace(pchName, true);
        return Create(pchName, pulComponent);
    }
    vr::EVRInputError UpdateScalarComponent(vr::VRInputComponentHandle_t ulComponent, float flValue,
                                            double) override {
        return Record(ulComponent, flValue);
    }
    vr::EVRInputError CreateHapticComponent(vr::PropertyContainerHandle_t, const char* pchName,
                                            vr::VRInputComponentHandle_t* pulComponent) override {
        return Create(pchName, pulComponent);
    }

private:
    vr::EVRInputError Create(const char* pchName, vr::VRInputComponentHandle_t* pulComponent) {
        // The handle is the count after the path is added: the first component gets 1, and 0 never
        // names one.
        m_paths.emplace_back(pchName);
        *pulComponent = m_paths.size();
        return vr::VRInputError_None;
    }
    vr::EVRInputError Record(vr::VRInputComponentHandle_t ulComponent, float flValue) {
        // Handles start at 1, so 0 and those past the end are refused; handle 3 reads m_paths[2].
        if (ulComponent == 0 || ulComponent > m_paths.size())
            return vr::VRInputError_InvalidHandle;
        m_updates.push_back({m_paths[ulComponent - 1], flValue});
        return vr::VRInputError_None;
    }

    std::vector<std::string> m_paths;
    // Only the presence of a path counts; the value is not read.
    std::map<std::string, bool> m_scalars;
    std::vector<Update_t> m_updates;
};

/// The runtime, once loaded, keeps the control block of the first system it ran in; so the tests
/// share one.
class HaldenInput : public testing::Test {
protected:
    // If Open() gives nothing, s_control stays empty, and SetUp() turns that into a failure of
    // each test.
    static void SetUpTestSuite() {
        s_pFolders = std::make_unique<support::CPrivateFolders>();
        if (std::optional<CHaldenControl> control = CHaldenControl::Open())
            s_control.emplace(std::move(*control));
    }
    static void TearDownTestSuite() {
        s_control.reset();
        s_pFolders.reset();
    }

    // The order matters: the runtime must be loaded before OvrApi() is used, and initialized
    // before a session is made. The first failed step ends SetUp(), but googletest still calls
    // TearDown().
    void SetUp() override {
        ASSERT_TRUE(s_control);
        ASSERT_EQ(GetOvrRuntime().Load(), OvrSuccess);
        const OvrInitParams_t params{};
        ASSERT_EQ(OvrApi()->ovr_Initialize(&params), OvrSuccess);
        ASSERT_EQ(m_state.CreateSession(), vr::VRInitError_None);
    }
    // The session goes before the runtime it was made in is shut down. After a SetUp() that failed
    // early there may be no API to call, hence the check.
    void TearDown() override {
        m_state.DestroySession();
        if (const LibOvrApi_t* pApi = OvrApi())
            pApi->ovr_Shutdown();
    }

    // Sets the whole input state in one go, so nothing carries over from an earlier call: leaving
    // out the remote's buttons releases them.
    void Control(uint32_t unConnected, uint32_t unTouchButtons, uint32_t unRemoteButtons = 0) {
        s_control->With([&](HaldenControl_t& control) {
            control.unConnectedControllers = unConnected;
            control.touchInput.unButtons = unTouchButtons;
            control.remoteInput.unButtons = unRemoteButtons;
            return 0;
        });
    }

    // These two live for the whole suite, while m_state and m_input are new in each test, so
    // handles start at 1 again and no update is left over.
    static inline std::unique_ptr<support::CPrivateFolders> s_pFolders;
    static inline std::optional<CHaldenControl> s_control;
    COculusState m_state;
    CInputRecorder m_input;
};

TEST_F(HaldenInput, TheRemoteSendsAllItsButtonsEveryFrameWhileItIsConnected) {
    COculusRemote remote(m_state, &m_input);
    remote.SetupInputComponents(7);
    Control(OvrControllerType_Remote, 0, OvrButton_Up | OvrButton_Back);
    remote.Update("HS1");
    remote.Update("HS1");
    // One frame, in the order sent: the two buttons held are 1 and the other four are 0. Two
    // frames without any change must give this list twice, twelve updates in all.
    const std::vector<CInputRecorder::Update_t> k_frame = {
        {"/input/remote_dpad/down/click", 0},  {"/input/remote_dpad/up/click", 1},
        {"/input/remote_dpad/right/click", 0}, {"/input/remote_dpad/left/click", 0},
        {"/input/remote_dpad/enter/click", 0}, {"/input/remote_back/click", 1}};
    std::vector<CInputRecorder::Update_t> twice = k_frame;
    twice.insert(twice.end(), k_frame.begin(), k_frame.end());
    EXPECT_EQ(m_input.Take(), twice);

    // Up is still held, but the connected bit is gone. The remote then sends nothing, not even a
    // release, unlike the Touch controller in the next test.
    Control(0, 0, OvrButton_Up);
    remote.Update("HS1");
    EXPECT_TRUE(m_input.Take().empty());
}

TEST_F(HaldenInput, ATouchSendsButtonsOnChangeScalarsEveryFrameAndLetsGoWhenSwitchedOff) {
    COculusTouchControllerDriver touch(m_state, {.pInput = &m_input});
    ASSERT_TRUE(
        touch.Initialize(COculusTouchControllerDriver::k_nLeftHand, OvrControllerType_LTouch));
    touch.Activate(1);
    const OvrTrackingState_t tracking{};
    using Updates = std::vector<CInputRecorder::Update_t>;

    // The right hand's A is not the left controller's.
    Control(OvrControllerType_LTouch, OvrButton_X | OvrButton_A);
    touch.UpdateFromTrackingState(tracking);
    // The second frame changes nothing, so it adds no button update. It does add scalars: the
    // eight counted below come from both frames, four from each.
    touch.UpdateFromTrackingState(tracking);
    EXPECT_EQ(m_input.Take(), (Updates{{"/input/x/click", 1}}));
    EXPECT_EQ(m_input.Take(true).size(), 8u);

    // X stays held in the runtime's state, so the single 0 comes from the lost connection and not
    // from the button. The second frame must not repeat it.
    Control(0, OvrButton_X);
    touch.UpdateFromTrackingState(tracking);
    touch.UpdateFromTrackingState(tracking);
    EXPECT_EQ(m_input.Take(), (Updates{{"/input/x/click", 0}}));
    EXPECT_TRUE(m_input.Take(true).empty());
    EXPECT_FALSE(touch.IsConnected());

    // Held through the loss: pressed again once it is back.
    Control(OvrControllerType_LTouch, OvrButton_X | OvrButton_Y);
    touch.UpdateFromTrackingState(tracking);
    // X was let go at the loss, so it counts as a change again, along with the newly held Y. The
    // comparison also fixes their order.
    EXPECT_EQ(m_input.Take(), (Updates{{"/input/x/click", 1}, {"/input/y/click", 1}}));
}

} // namespace
