#pragma once

#include "appcore/system/systemposes.h"

/// Buttons, axes and haptic pulses for applications that use no actions. For any thread.
class CSystemControllers {
public:
    CSystemControllers(const SystemContext_t& context, const CSystemPoses& poses)
        : m_context(context), m_poses(poses) {}

    /// A state of another size than ours is left zeroed. `pPose` may be null.
    bool GetControllerStateInternal(vr::ETrackingUniverseOrigin eOrigin,
                                    vr::TrackedDeviceIndex_t unDevice,
                                    vr::VRControllerState_t* pState, uint32_t unStateSize,
                                    vr::TrackedDevicePose_t* pPose) const;

    /// Drops a pulse that follows another on the same axis within 5 ms.
    void TriggerHapticPulse(vr::TrackedDeviceIndex_t unDevice, uint32_t unAxis,
                            uint16_t usMicroseconds);

private:
    ILegacyInputPeer::TimedState_t ReadState(vr::TrackedDeviceIndex_t unDevice) const;

    const SystemContext_t& m_context;
    const CSystemPoses& m_poses;
    PerDevice_t<std::array<std::atomic<int64_t>, vr::k_unControllerStateAxisCount>> m_pulseTicks{};
};
