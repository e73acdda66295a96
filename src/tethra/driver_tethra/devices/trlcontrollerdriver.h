#pragma once

#include "tethra/driver_tethra/devices/trlbasecontrollerdriver.h"
#include "tethra/driver_tethra/session/itrldebugpaneldevices.h"

#include <memory>
#include <mutex>

class CHandPoseLogic_OculusTouch;
class CHandPoseLogic_OnyxaController;
class HandAnimEvaluator;

/// A hand controller of the standalone headset: its family's properties, profile, render model
/// and icons, its buttons and axes from the tracking records, the hand it shows, and its haptics
/// back to the headset.
class TRLControllerDriver final : public TRLBaseControllerDriver {
public:
    TRLControllerDriver(int nHand, ITRLDeviceSession& session);
    ~TRLControllerDriver() override;

    vr::EVRInitError Activate(vr::TrackedDeviceIndex_t unObjectId) override;
    void Deactivate() override;
    void EnterStandby() override {}
    void* GetComponent(const char* /*pchVersion*/) override { return nullptr; }

    void ProcessEvent(const vr::VREvent_t& event) override;
    using TRLBaseControllerDriver::OnTrackingInput;
    void OnTrackingInput(int nHand, const TRLTrackingRecord_t& record,
                         const vr::DriverPose_t& handPose) override;
    bool GetDriverFromHeadOffset(vr::HmdQuaternion_t& qRotation,
                                 vr::HmdVector3_t& vTranslation) override;
    void StopHandAnimation() override;

    /// The button words and the first analog bytes as they last arrived, for the debug log.
    TRLDebugControllerInput_t DebugInput();

    /// The controller types that older headsets send for the Veyra controller.
    static std::vector<std::string> VeyraAliases(vr::IVRSettings& settings);

private:
    /// Writes the family's properties, or the unknown headset's settings; false when the
    /// controller type has no components.
    void ApplyFamily();
    void ApplyUnknownHeadsetSettings();
    bool CreateComponents();
    void CreateTouchFamilyComponents();
    void CreateVeyraComponents();
    void CreateBoolean(std::array<Handle_t, k_unMaskBits>& table, size_t unIndex,
                       const char* pchPath);
    void CreateScalar(size_t unIndex, const char* pchPath, vr::EVRScalarUnits eUnits);
    void SendHapticRecord(const vr::HapticEventData_t& haptic, uint32_t unEventTime);
    /// Replaces the hand animation with one for the controller type, or none.
    void StartHandAnimation();
    /// Under the controller mutex: hands the input to the logic of the controller's family.
    void FeedHandPose(const TRLHandInputBlock_t& input, const vr::HmdQuaternion_t& qOrientation);
    /// Under the controller mutex; the caller destroys what it returns outside it.
    std::unique_ptr<HandAnimEvaluator> TakeHandAnimation();

    std::mutex m_controllerMutex;
    uint32_t m_unHapticCounter = 0;
    std::array<Handle_t, k_unMaskBits> m_touchComponents{};
    std::array<Handle_t, k_unMaskBits> m_clickComponents{};
    std::array<Handle_t, k_unAxisCount> m_scalarComponents{};
    Handle_t m_ulHapticComponent = 0;

    std::unique_ptr<HandAnimEvaluator> m_pHandAnimation;
    /// Owned by the hand animation; at most one is set.
    CHandPoseLogic_OculusTouch* m_pThumbRestLogic = nullptr;
    CHandPoseLogic_OnyxaController* m_pVeyraLogic = nullptr;

    bool m_bOffset = false;
    vr::HmdQuaternion_t m_qOffsetRotation{1, 0, 0, 0};
    vr::HmdVector3_t m_vOffsetTranslation{};
};
