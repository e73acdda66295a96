#pragma once

#include "tethra/driver_tethra/devices/trlbasecontrollerdriver.h"

/// A bare hand that the headset tracks, as a controller-class device with a skeleton, tip and
/// grip poses, and pinch and point gestures as buttons. It has no mutex: the activated flag is
/// its only guard, since its updates come from the link's receive thread alone.
class TRLHandTrackingDriver final : public TRLBaseControllerDriver {
public:
    static constexpr char k_pchControllerType[] = "trl_hand_interaction_augmented";

    TRLHandTrackingDriver(int nHand, ITRLDeviceSession& session);
    ~TRLHandTrackingDriver() override;

    vr::EVRInitError Activate(vr::TrackedDeviceIndex_t unObjectId) override;
    void Deactivate() override { m_bActivated = false; }
    void EnterStandby() override {}
    void* GetComponent(const char* /*pchVersion*/) override { return nullptr; }

    void ProcessEvent(const vr::VREvent_t& /*event*/) override {}
    using TRLBaseControllerDriver::OnTrackingInput;
    void OnTrackingInput(int nHand, const TRLTrackingRecord_t& record,
                         const vr::DriverPose_t& handPose) override;
    using TRLBaseControllerDriver::OnHandRecord;
    void OnHandRecord(const TRLHandRecord_t& record) override;
    void StopHandAnimation() override { m_bActivated = false; }

private:
    struct Gesture_t {
        Handle_t ulValue = 0;
        Handle_t ulClick = 0;
    };

    void WriteOwnFamily();
    void CreateComponents();
    void UpdateGesture(const Gesture_t& gesture, bool bOn);
    void UpdatePose(Handle_t ulComponent, const std::array<float, 4>& rotation,
                    const std::array<float, 3>& position);

    std::array<Handle_t, k_unMaskBits> m_clickComponents{};
    std::array<Handle_t, k_unAxisCount> m_scalarComponents{};
    Handle_t m_ulTipPose = 0;
    Handle_t m_ulGripPose = 0;
    Handle_t m_ulSystemClick = 0;
    Gesture_t m_indexPoint;
    Gesture_t m_middlePinch;
    Gesture_t m_ringPinch;
    Gesture_t m_pinkyPinch;
    Handle_t m_ulHaptic = 0;
    Handle_t m_ulSkeleton = 0;
};
