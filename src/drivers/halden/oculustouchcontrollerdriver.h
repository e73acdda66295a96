#pragma once

#include "drivers/halden/oculusdevicedriver.h"

#include "tandril/inputtypes.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class HandAnimEvaluator;
class CHandPoseLogic_OculusTouch;

/// One of the maker's Touch controllers, left or right: its pose, its buttons, touch sensors,
/// stick, trigger and grip, its haptic output, and a hand that follows what the fingers do.
///
/// UpdateFromTrackingState runs on the thread that updates the headset; HandleServerEvent and
/// RunFrame on the server's frame thread. They share only atomic values.
class COculusTouchControllerDriver final : public IOculusTrackedDeviceDriver {
public:
    static constexpr int32_t k_nLeftHand = 0;
    static constexpr int32_t k_nRightHand = 1;
    /// The shortest pulse that the motor shows, in seconds.
    static constexpr double k_dMinimumPulseSeconds = 0.04;

    COculusTouchControllerDriver(COculusState& state, const OculusDeviceHost_t& host);
    ~COculusTouchControllerDriver() override;

    /// Names the controller after the headset and the hand. False for a hand other than 0 or 1.
    bool Initialize(int32_t nHand, uint32_t unControllerMask);

    void Deactivate() override;
    vr::DriverPose_t GetPose() override;
    void UpdateFromTrackingState(const OvrTrackingState_t& tracking) override;
    bool IsConnected() const override { return m_bConnected; }
    const std::string& GetSerialNumber() const override { return m_sSerialNumber; }
    const std::string& GetRenderModelName() const { return m_sRenderModelName; }
    void HandleServerEvent(const vr::VREvent_t& event) override;
    void RunFrame() override;

    /// The runtime's vibration frequency, 0 to 1, for one in Hz: 160 Hz and less give 0, 320 Hz
    /// and more give 1.
    static float ToVibrationFrequency(float flHertz);
    /// The render model of a hand of a headset type's controllers.
    static const char* RenderModelFor(int32_t nHmdType, int32_t nHand);
    /// The hand's pose in a tracking state, with `dNow` on the runtime's clock.
    static vr::DriverPose_t ConvertTouchPose(const OvrTrackingState_t& tracking, int32_t nHand,
                                             bool bConnected, double dNow);

private:
    enum EComponent : size_t {
        Component_JoystickClick,
        Component_JoystickTouch,
        Component_TriggerTouch,
        Component_XClick,
        Component_XTouch,
        Component_YClick,
        Component_YTouch,
        Component_SystemClick,
        Component_AClick,
        Component_ATouch,
        Component_BClick,
        Component_BTouch,
        Component_GesturePointing,
        Component_GestureThumbUp,
        Component_ThumbRestTouch,
        Component_BooleanCount,
    };
    enum EScalar : size_t {
        Scalar_JoystickX,
        Scalar_JoystickY,
        Scalar_TriggerValue,
        Scalar_GripValue,
        Scalar_Count,
    };

    void SetupProperties() override;
    void SetupInputComponents() override;
    void CreateHandSkeleton();
    void DestroyHandSkeleton();

    /// The connection as the runtime reports it; on a loss, the one pose and the releases that
    /// tell the server.
    bool UpdateConnection(const vr::DriverPose_t& pose);
    void ReleaseHeldInputs();
    void UpdateInputs();
    void SendChangedBooleans(uint32_t unButtons, uint32_t unTouches);
    void UpdateHandPose(const OvrInputState_t& input, uint32_t unButtons, uint32_t unTouches);
    bool IsOn(size_t unComponent, uint32_t unButtons, uint32_t unTouches) const;
    void SetVibration(float flFrequency, float flAmplitude);

    int32_t m_nHand = k_nLeftHand;
    uint32_t m_unControllerMask = 0;
    int32_t m_nHmdType = 0;
    std::string m_sSerialNumber;
    std::string m_sModelNumber;
    std::string m_sRenderModelName;

    vr::VRInputComponentHandle_t m_ulHaptic = vr::k_ulInvalidInputComponentHandle;
    std::array<vr::VRInputComponentHandle_t, Component_BooleanCount> m_rgulBooleans{};
    std::array<vr::VRInputComponentHandle_t, Scalar_Count> m_rgulScalars{};

    std::atomic<bool> m_bConnected = false;
    /// The runtime's bits as last sent; only the hand's own bits count.
    uint32_t m_unSentButtons = 0;
    uint32_t m_unSentTouches = 0;

    /// The server may deactivate the controller while an update is under way.
    std::mutex m_handMutex;
    CHandPoseLogic_OculusTouch* m_pHandPoseLogic = nullptr; ///< Owned by the skeleton.
    std::unique_ptr<HandAnimEvaluator> m_pHandSkeleton;

    /// Seconds since the system started; 0 while no pulse runs.
    std::atomic<double> m_dHapticStopTime = 0;
};
