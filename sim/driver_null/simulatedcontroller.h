#pragma once

#include "driver_null/simulateddevice.h"

class CAnimResourceManager;

/// The firmware that a controller reports: the version of its main and radio firmware, and the
/// main firmware's version in the driver's manifest. A version of 0 reports no firmware at all.
struct ControllerFirmware_t {
    uint64_t ulVersion = 0;
    uint64_t ulOfferedVersion = 0;
};

/// A hand controller, and the hand that is guessed from how its buttons are held.
class CSimulatedController final : public CSimulatedDevice {
public:
    /// The hardware revision that a controller with firmware reports.
    static constexpr uint64_t k_ulHardwareRevision = 0x81010500;

    /// Without the hand's animation resources there is no skeleton.
    CSimulatedController(const vr::DriverServices_t& services, bool bRightHand,
                         CAnimResourceManager* pAnimations, ControllerFirmware_t firmware = {});

    /// Moves the controller so that one of its pose components, such as "/pose/grip", is there.
    void PlaceComponent(const char* pchPath, const vr::HmdMatrix34_t& rawFromComponent);

private:
    using Bones = std::vector<vr::VRBoneTransform_t>;

    struct ReportedFirmware_t {
        uint64_t ulMain = 0;
        uint64_t ulRadio = 0;
    };
    /// About once a second at the tracking rate: a controller updated over its cable reports its
    /// new firmware once it runs it, without being switched off and on.
    static constexpr uint32_t k_unSamplesPerFirmwareCheck = 90;

    void OnActivate() override;
    void OnSample() override;
    void OnInputsReported() override;
    void CreateSkeleton();
    /// Sets the version properties where they changed.
    void ReportFirmware();

    const bool m_bRightHand;
    const ControllerFirmware_t m_firmware;
    // Under the device's lock.
    ReportedFirmware_t m_reported;
    uint32_t m_unSamplesSinceFirmwareCheck = 0;
    CAnimResourceManager* const m_pAnimations;
    vr::VRInputComponentHandle_t m_ulSkeleton = 0;
    Bones m_openHand, m_gripLimit, m_fist;
};
