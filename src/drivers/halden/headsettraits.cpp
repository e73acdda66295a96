#include "drivers/halden/headsettraits.h"

#include "outside/libovr.h"

namespace {

/// Values of Prop_HmdTrackingStyle_Int32.
constexpr int32_t k_nTrackedByOutsideCameras = 2;
constexpr int32_t k_nTrackedByOwnCameras = 3;

constexpr float k_flDevKitVsyncToPhotons = 0.00696f;
constexpr float k_flUnknownFramePeriod = 0.011111111f;
constexpr float k_flSelfTrackedDashboardScale = 0.97f;

} // namespace

float GetFramePeriod(float flRefreshRate) {
    return flRefreshRate > 0 ? 1.0f / flRefreshRate : k_flUnknownFramePeriod;
}

HeadsetTraits_t GetHeadsetTraits(int32_t nHmdType, float flFramePeriod) {
    const bool bCameraTracked = nHmdType <= OvrHmd_CV1;
    HeadsetTraits_t traits{
        .bWillDriftInYaw = nHmdType == OvrHmd_DK1,
        .bHasProximitySensor = nHmdType == OvrHmd_CV1,
        .pchInputProfilePath = nullptr,
        .flSecondsFromVsyncToPhotons = -1,
        .flDirectModeVsyncToPhotons =
            nHmdType == OvrHmd_DK2 ? k_flDevKitVsyncToPhotons : flFramePeriod,
        .nExpectedTrackingReferenceCount = bCameraTracked ? 2 : 0,
        .nTrackingStyle = bCameraTracked ? k_nTrackedByOutsideCameras : k_nTrackedByOwnCameras,
        .flDashboardScale = nHmdType == OvrHmd_RiftS ? k_flSelfTrackedDashboardScale : 1.0f,
    };
    if (nHmdType == OvrHmd_DK2) {
        traits.pchInputProfilePath = "{halden}/input/rift_dk2.json";
        traits.flSecondsFromVsyncToPhotons = k_flDevKitVsyncToPhotons;
    } else if (nHmdType > OvrHmd_DK2) {
        traits.pchInputProfilePath = "{halden}/input/rift_profile.json";
        traits.flSecondsFromVsyncToPhotons = flFramePeriod;
    }
    return traits;
}
