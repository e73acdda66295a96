#pragma once

#include <cstdint>

/// What the headset's type decides of its properties. Types below the second development kit
/// have neither a profile nor a photon delay; types above the first consumer headset track
/// themselves.
struct HeadsetTraits_t {
    bool bWillDriftInYaw;
    bool bHasProximitySensor;
    /// Null: the property is not written.
    const char* pchInputProfilePath;
    /// Negative: the property is not written.
    float flSecondsFromVsyncToPhotons;
    /// Also what direct mode counts from the vsync to the photons.
    float flDirectModeVsyncToPhotons;
    int32_t nExpectedTrackingReferenceCount;
    int32_t nTrackingStyle; ///< As Prop_HmdTrackingStyle_Int32 has it.
    float flDashboardScale;
};

/// flFramePeriod is the panel's, in seconds.
HeadsetTraits_t GetHeadsetTraits(int32_t nHmdType, float flFramePeriod);

/// One over the refresh rate, else a ninetieth of a second when the rate is unknown.
float GetFramePeriod(float flRefreshRate);
