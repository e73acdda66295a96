/*
 * Reads the throttling and prediction counts for the current scene process from the settings each
 * time a frame timing arrives, and keeps them for the getters.
 */
#include "appcore/openxr/backends/zentra/framerategovernor.h"

#include "tandril/applications.h"
#include "tandril/settings.h"
#include "vrcommon/context/interfacecontext.h"

#include <algorithm>

void CVRFramerateGovernor::OnFrameTiming(uint64_t, const lattice::FrameTiming_t*) {
    constexpr int32_t k_nMaxThrottle = 7, k_nMaxExtraPrediction = 3;

    // Cleared first, so a process without an application key runs with no throttling and no extra
    // prediction.
    m_nFramesToThrottle = m_nFramesToPredict = 0;
    vr::IVRApplications& applications = *vr_internal::VRApplications();
    char rchKey[128];
    if (applications.GetApplicationKeyForProcess(applications.GetCurrentSceneProcessId(), rchKey,
                                                 sizeof(rchKey)))
        return;

    const auto read = [&](const char* pchSetting, int32_t nUnset, int32_t nMax) {
        vr::EVRSettingsError eError;
        const int32_t nValue = vr_internal::VRSettings()->GetInt32(rchKey, pchSetting, &eError);
        return eError == vr::VRSettingsError_UnsetSettingHasNoDefault ? nUnset
                                                                      : std::clamp(nValue, 0, nMax);
    };
    // The order matters, as the throttle sets the default and the limit of the prediction. A
    // throttle of 9 is clamped to 7; the prediction is then 7 if unset, and at most 10.
    m_nFramesToThrottle = read("framesToThrottle", 0, k_nMaxThrottle);
    m_nFramesToPredict = read("additionalFramesToPredict", m_nFramesToThrottle,
                              m_nFramesToThrottle + k_nMaxExtraPrediction);
}
