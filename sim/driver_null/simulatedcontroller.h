#pragma once

#include "driver_null/simulateddevice.h"

class CAnimResourceManager;

/// A hand controller, and the hand that is guessed from how its buttons are held.
class CSimulatedController final : public CSimulatedDevice {
public:
    /// Without the hand's animation resources there is no skeleton.
    CSimulatedController(const vr::DriverServices_t& services, bool bRightHand,
                         CAnimResourceManager* pAnimations);

    /// Moves the controller so that one of its pose components, such as "/pose/grip", is there.
    void PlaceComponent(const char* pchPath, const vr::HmdMatrix34_t& rawFromComponent);

private:
    using Bones = std::vector<vr::VRBoneTransform_t>;

    void OnActivate() override;
    void OnInputsReported() override;
    void CreateSkeleton();

    const bool m_bRightHand;
    CAnimResourceManager* const m_pAnimations;
    vr::VRInputComponentHandle_t m_ulSkeleton = 0;
    Bones m_openHand, m_gripLimit, m_fist;
};
