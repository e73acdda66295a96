/*
 * Answers for the refresh rate of a display that a driver runs, using properties that the headset
 * announces; setting a rate looks it up among those and changes the compositor's timing alone.
 */
#include "scenemixer/output/driveroutput.h"

#include "scenemixer/output/deviceproperties.h"

bool CDriverOutput::SupportsRuntimeFramerateChange() const {
    return ReadDeviceProperty<bool>(vr::Prop_DisplaySupportsRuntimeFramerateChange_Bool)
        .value_or(false);
}

// The first announced rate less than 0.1 Hz away wins: a request for 89.95 takes 90 and a period
// of 1/90 s, while 89.5 is refused and leaves the timing as it was.
vr::EVRInitError CDriverOutput::SetDisplayMode(float flRefreshRate) {
    constexpr float k_flToleranceHz = 0.1f;

    const vr::CPropertyAccessor properties(vr_internal::VRProperties());
    for (const float flRate : properties.GetArray<float>(
             properties.TrackedDeviceToPropertyContainer(vr::k_unTrackedDeviceIndex_Hmd),
             vr::Prop_DisplayAvailableFrameRates_Float_Array)) {
        // Not by the difference, which for 90.1 and 90 rounds to just under a tenth.
        if (flRate > 0.0f && flRefreshRate < flRate + k_flToleranceHz &&
            flRefreshRate > flRate - k_flToleranceHz) {
            OutputTiming_t& timing = m_setup.timing;
            timing.flFramePeriod = 1.0f / flRate;
            timing.flSecondsFromVsyncToPhotons = 0.0f;
            timing.flDisplayRedirectLatency = 0.0f;
            timing.flSecondsFromPhotonsToVblank = 0.0f;
            timing.flVSyncToFlipSeconds = 0.0f;
            return vr::VRInitError_None;
        }
    }
    return vr::VRInitError_Compositor_DisplayModeNotSupported;
}
