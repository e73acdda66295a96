/*
 * Chooses the display's refresh rate and changes it between presents. CheckPreferredRate finds the
 * wanted rate and starts a countdown, and OnPresented counts it down, makes the change and then
 * counts again before lifting the black cover. A failed change goes back to the last rate that
 * worked, while a successful one updates the headset's frequency property and announces it.
 */
#include "scenemixer/frameloop/refreshratecontrol.h"

#include "scenemixer/frameloop/framesettings.h"
#include "scenemixer/output/deviceproperties.h"
#include "scenemixer/output/graphicsdevice.h"
#include "tandril/settings.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/sharedstate/globalevents.h"
#include "vrcore/strings.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/tracing.h"

namespace {

constexpr float k_flDefaultRate = 90;
constexpr uint32_t k_unCoveredPresents = 5;

/// A display that stays this near to the wanted rate is not worth telling the user about.
constexpr float k_flTolerableDifference = 5;

/// 0 for none.
float ReadPreferredRate(const char* pchSection) {
    // A negative setting counts as none.
    return std::max(vr_internal::VRSettings()->GetFloat(pchSection, "preferredRefreshRate"), 0.0f);
}

bool HeadsetSupportsChange() {
    return ReadDeviceProperty<bool>(vr::Prop_DisplaySupportsRuntimeFramerateChange_Bool)
        .value_or(false);
}

} // namespace

float CRefreshRateControl::ReadInitialRate() {
    const float flRate = ReadPreferredRate("lumetra");
    return flRate > 0 ? flRate : k_flDefaultRate;
}

void CRefreshRateControl::CheckPreferredRate() {
    const std::string sKey = GetSceneApplicationKey();
    // The application's own setting wins, and the general one fills in when it is 0. With 0 for
    // the application and 120 in general, the result is 120.
    float flRate = sKey.empty() ? 0 : ReadPreferredRate(sKey.c_str());
    if (flRate == 0)
        flRate = ReadPreferredRate("lumetra");
    // Compared with the rate last asked for, not the one in force, so that a rate that failed is
    // not tried again at each change of the scene application. With no preference at all, the rate
    // stays as it is.
    if (flRate == 0 || flRate == m_flTargetRate)
        return;

    const bool bHeadsetSupports = HeadsetSupportsChange();
    const bool bDeviceSupports = m_device.SupportsRuntimeFramerateChange();
    Json::Value message;
    message["type"] = "refresh_rate_change";
    message["app_supports"] = true;
    message["hmd_supports"] = bHeadsetSupports;
    message["graphicsdevice_supports"] = bDeviceSupports;
    m_context.mailbox.SendJsonMessage("settings", message);

    // The picture goes black only when a change will really be tried and the compositor itself
    // presents.
    if (bHeadsetSupports && bDeviceSupports && !m_bDriverPresents)
        m_context.FadeToColor(0, {0, 0, 0, 1}, FadeType_Foreground);
    m_flTargetRate = flRate;
    // Also set when a change is not supported, because UpdateRefreshRate is what reports that. A
    // new request during a countdown starts it over.
    m_unPresentsUntilChange = m_bDriverPresents ? 1 : k_unCoveredPresents;
}

void CRefreshRateControl::OnPresented() {
    // One counter moves per present, the change first. From 5, the rate changes after the fifth
    // present and the cover is lifted after the tenth; when the driver presents, these are the
    // first and the sixth.
    if (m_unPresentsUntilChange > 0) {
        if (--m_unPresentsUntilChange == 0) {
            UpdateRefreshRate();
            m_unPresentsUntilFadeBack = k_unCoveredPresents;
        }
    } else if (m_unPresentsUntilFadeBack > 0 && --m_unPresentsUntilFadeBack == 0) {
        m_context.FadeToColor(0, {}, FadeType_Foreground);
    }
}

void CRefreshRateControl::UpdateRefreshRate() {
    VR_TRACE_SCOPE("vr::CHmdDistort::UpdateRefreshRate", "%s", "");
    // Setting a display mode can block for long, which the watchdog would otherwise take for a
    // hang. It lasts until the method returns, and so covers the restoring as well.
    const CThreadWatchdogSuspension suspension;
    const float flRate = m_flTargetRate;
    const bool bHeadsetSupports = HeadsetSupportsChange();
    const bool bDeviceSupports = m_device.SupportsRuntimeFramerateChange();
    LogInfo("Request to change refresh to %fHz (hmdsupport:%d graphicsdevicesupport:%d)\n", flRate,
            bHeadsetSupports, bDeviceSupports);
    // Asked again here, since several presents may have passed since CheckPreferredRate.
    if (!bHeadsetSupports || !bDeviceSupports) {
        LogInfo("Dynamically setting display mode is not supported.\n");
        return PostGlobalEvent(vr::VREvent_Compositor_DisplayModeNotSupported);
    }

    if (const vr::EVRInitError eError = m_device.SetDisplayMode(flRate)) {
        // From 90, a failed change to 120 is reported to the user, while one to 92 is not.
        if (std::abs(flRate - m_flCurrentRate) > k_flTolerableDifference)
            PostGlobalEvent(vr::VREvent_Compositor_DisplayModeNotSupported);
        return RestoreRefreshRate(eError);
    }
    LogInfo("Success!\n");
    // Stored only after a success, so that RestoreRefreshRate has a rate that is known to have
    // worked.
    m_flCurrentRate = flRate;
    PublishDisplayFrequency();
}

void CRefreshRateControl::RestoreRefreshRate(vr::EVRInitError eFailure) {
    // This one error ends here without setting a mode again; after any other, the old rate is set
    // once more.
    if (eFailure == vr::VRInitError_Compositor_DisplayModeNotSupported)
        return LogInfo("Dynamically setting display mode is not currently supported.\n");

    LogWithLevel(LogLevel_Error, "Failed with %s!\n", EVRInitErrorToString(eFailure));
    LogInfo("Restoring last successful refresh rate (%fHz)...\n", m_flCurrentRate);
    // If even the old rate fails, there is no mode left to fall back on, and the compositor quits.
    if (const vr::EVRInitError eError = m_device.SetDisplayMode(m_flCurrentRate)) {
        LogWithLevel(LogLevel_Error, "Failed with %s! Quitting.\n", EVRInitErrorToString(eError));
        return m_context.RequestQuit();
    }
    LogInfo("Success!\n");
}

void CRefreshRateControl::PublishDisplayFrequency() const {
    const auto LogFailure = [](const std::string& sReason) {
        LogWithLevel(LogLevel_Error, "Failed to update HMD DisplayFrequency! %s.\n",
                     sReason.c_str());
    };
    // The frequency comes from the device's timing rather than from the rate asked for. A period
    // of 0.0125 seconds is published as 80 Hz; zero or less is refused, as it has no meaningful
    // inverse.
    const float flInterval = m_device.GetTiming().flFramePeriod;
    if (flInterval <= 0)
        return LogFailure(FormatString("Invalid timing (%f)", flInterval));

    const vr::CPropertyAccessor properties(vr_internal::VRProperties());
    const vr::PropertyContainerHandle_t ulHeadset =
        properties.TrackedDeviceToPropertyContainer(vr::k_unTrackedDeviceIndex_Hmd);
    if (ulHeadset == vr::k_ulInvalidPropertyContainer)
        return LogFailure("Unable to get property container");
    if (const auto eError =
            properties.Set(ulHeadset, vr::Prop_DisplayFrequency_Float, 1 / flInterval))
        return LogFailure(FormatString("Error Updating HMD DisplayFrequency: %d", eError));

    LogInfo("Updated HMD Prop_DisplayFrequency_Float to %f\n", 1 / flInterval);
    // Posted after the property is written, so that a listener that reads it on this event finds
    // the new value.
    PostGlobalEvent(vr::VREvent_PropertyChanged,
                    {.property = {ulHeadset, vr::Prop_DisplayFrequency_Float}}, 0,
                    vr::k_unTrackedDeviceIndex_Hmd);
}
