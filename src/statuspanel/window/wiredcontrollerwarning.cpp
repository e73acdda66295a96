// The warning about controllers of the headset's family that are played with on their cable,
// which wears the cable and the port: raised after 30 s of such use, and, once dismissed, not
// again for 30 days.

#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/log.h"

#include <QDateTime>
#include <QTimer>

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace vr;

namespace {

constexpr int k_nActivityMs = 30000;
// 2,592,000 seconds, added to the time of the last dismissal.
constexpr int64_t k_nQuietSeconds = 30 * 24 * 60 * 60;
// Compared with bits 24 to 31 of the hardware revision: 0x11000203 shifted right by 24 gives 0x11
// and matches.
constexpr uint64_t k_ulOnyxaControllerFamily = 0x11;
/// The warning's name, "_" and the key's own name, for the keys of its state beside it.
std::string WarningKey(std::string_view svName) {
    return CDismissableWarningStore::GetName(DismissableWarning_WiredOnyxaControllerActivity)
               .toStdString() +
           "_" + std::string(svName);
}

/// Set while the warning shows, so that it comes back after a restart. One for the machine.
const std::string& ActiveKey() {
    // Built once, at the first call, and without an account, unlike the keys of the two times.
    static const std::string s_sKey = WarningKey("Active");
    return s_sKey;
}

/// The times are kept per account of the store client's, behind the key prefix.
constexpr char k_szLastShown[] = "LastShownTime";
constexpr char k_szLastDismissed[] = "LastDismissedTime";

// The timeout level counts as use too, so a device that has only got that far does not interrupt
// the 30 seconds.
bool IsInUse(EDeviceActivityLevel eLevel) {
    return eLevel == DeviceActivityLevel_UserInteraction ||
           eLevel == DeviceActivityLevel_UserInteractionTimeout;
}

} // namespace

std::string CQVRStatusController::GetWiredControllerWarningKeyPrefix() {
    // Without a signed-in account of the store client's, the keys are the same for everybody.
    const std::string sAccount = CQVRController::Instance()->GetQuarnAccountId();
    // With account "42" the key for the last showing ends in "_42_LastShownTime", without one in
    // "_LastShownTime". The prefix is built anew at each call, so it follows a change of account.
    return WarningKey(sAccount.empty() ? std::string() : sAccount + "_");
}

bool CQVRStatusController::IsWiredOnyxaControllerInUse() const {
    IVRSystem* pSystem = VRSystem();
    // Controllers in use do not count while the headset itself is idle.
    if (!pSystem || !IsInUse(pSystem->GetTrackedDeviceActivityLevel(k_unTrackedDeviceIndex_Hmd)))
        return false;
    // Starts at 1, since index 0 is the headset, and stops at the first controller that fits.
    for (TrackedDeviceIndex_t unDevice = 1; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        if (!pSystem->IsTrackedDeviceConnected(unDevice) ||
            pSystem->GetTrackedDeviceClass(unDevice) != TrackedDeviceClass_Controller ||
            !IsInUse(pSystem->GetTrackedDeviceActivityLevel(unDevice))) {
            continue;
        }
        int nError = TrackedProp_Success;
        const uint64_t ulRevision =
            GetUint64Property(static_cast<int>(unDevice), Prop_HardwareRevision_Uint64, &nError);
        // A revision that cannot be read rules the controller out, as its family is then unknown.
        if (nError != TrackedProp_Success || (ulRevision >> 24 & 0xFF) != k_ulOnyxaControllerFamily)
            continue;
        int nWirelessError = TrackedProp_Success;
        const bool bWireless = GetBoolProperty(static_cast<int>(unDevice),
                                               Prop_DeviceIsWireless_Bool, &nWirelessError);
        int nChargingError = TrackedProp_Success;
        const bool bCharging = GetBoolProperty(static_cast<int>(unDevice),
                                               Prop_DeviceIsCharging_Bool, &nChargingError);
        // Either sign is enough: not wireless, or charging. Each counts only when its property was
        // read without error, so a failed read never passes for a cable.
        if ((nWirelessError == TrackedProp_Success && !bWireless) ||
            (nChargingError == TrackedProp_Success && bCharging)) {
            return true;
        }
    }
    return false;
}

void CQVRStatusController::UpdateOnyxaControllerActivityTimer() {
    // A running timer is left alone, because starting it again at every update would keep pushing
    // the end back. Use that is found interrupted stops it, and the 30 seconds then begin anew.
    if (!IsWiredOnyxaControllerInUse())
        m_pActivityTimer->stop();
    else if (!m_pActivityTimer->isActive())
        m_pActivityTimer->start(k_nActivityMs);
}

void CQVRStatusController::OnOnyxaControllerActivityTimeout() {
    // Asked again, since the use may have ended after the last update of the timer.
    if (!IsWiredOnyxaControllerInUse())
        return;
    if (!std::exchange(m_bWiredControllerUseLogged, true))
        LogWithLevel(LogLevel_Info, "Onyxa controllers active while wired\n");
    if (IsDismissableWarningActive(DismissableWarning_WiredOnyxaControllerActivity))
        return;
    const int64_t nNow = QDateTime::currentSecsSinceEpoch();
    // Without settings neither the quiet time nor the records below apply, but the warning is
    // still shown.
    if (IVRSettings* pSettings = vr_internal::VRSettings()) {
        // A time of 0 means no known dismissal. After one at 1,700,000,000 the warning stays away
        // until 1,702,592,000. The sum is made in 64 bits so that it cannot wrap around.
        if (const uint32_t unDismissed = ReadWiredControllerTime(k_szLastDismissed);
            unDismissed != 0 && nNow < int64_t(unDismissed) + k_nQuietSeconds) {
            return;
        }
        // RestoreWiredControllerWarning looks for this mark; OnWiredControllerWarningDismissed
        // removes it.
        pSettings->SetBool(CDismissableWarningStore::k_pchSettingsSection, ActiveKey().c_str(),
                           true);
        pSettings->SetString(CDismissableWarningStore::k_pchSettingsSection,
                             (GetWiredControllerWarningKeyPrefix() + k_szLastShown).c_str(),
                             std::to_string(nNow).c_str());
    }
    // Takes the earlier dismissal back before the warning is added; the 30 days rest on the stored
    // time alone.
    ResetDismissedWarning(DismissableWarning_WiredOnyxaControllerActivity);
    AddDismissableWarning(DismissableWarning_WiredOnyxaControllerActivity, {});
    CQVRController::Instance()->GetStatsTracker().CountWiredControllerWarning();
    LogWithLevel(LogLevel_Info, "Warned about Onyxa controllers wired use\n");
}

void CQVRStatusController::OnWiredControllerWarningDismissed() {
    IVRSettings* pSettings = VRSettings();
    if (!pSettings)
        return;
    // Starts the quiet time for the account signed in now, while the removal of the mark below
    // holds for the whole machine.
    pSettings->SetString(CDismissableWarningStore::k_pchSettingsSection,
                         (GetWiredControllerWarningKeyPrefix() + k_szLastDismissed).c_str(),
                         std::to_string(QDateTime::currentSecsSinceEpoch()).c_str());
    pSettings->RemoveKeyInSection(CDismissableWarningStore::k_pchSettingsSection,
                                  ActiveKey().c_str());
}

// Brings back a warning that was showing and had not been dismissed. It neither asks for the quiet
// time nor renews the time of the last showing.
void CQVRStatusController::RestoreWiredControllerWarning() {
    IVRSettings* pSettings = VRSettings();
    if (!pSettings ||
        !pSettings->GetBool(CDismissableWarningStore::k_pchSettingsSection, ActiveKey().c_str())) {
        return;
    }
    ResetDismissedWarning(DismissableWarning_WiredOnyxaControllerActivity);
    AddDismissableWarning(DismissableWarning_WiredOnyxaControllerActivity, {});
}

uint32_t CQVRStatusController::GetWiredControllerLastShownTime() const {
    return ReadWiredControllerTime(k_szLastShown);
}

uint32_t CQVRStatusController::GetWiredControllerLastDismissedTime() const {
    return ReadWiredControllerTime(k_szLastDismissed);
}

uint32_t CQVRStatusController::ReadWiredControllerTime(const char* pchKey) const {
    IVRSettings* pSettings = VRSettings();
    // 0 stands for every failure here: no settings, a key that cannot be read, or a text without a
    // leading number. Callers therefore cannot tell these from a time that was never stored.
    if (!pSettings)
        return 0;
    std::array<char, 4096> rchValue{};
    EVRSettingsError eError = VRSettingsError_None;
    pSettings->GetString(CDismissableWarningStore::k_pchSettingsSection,
                         (GetWiredControllerWarningKeyPrefix() + pchKey).c_str(), rchValue.data(),
                         rchValue.size(), &eError);
    // A text that is no number counts as no time.
    return eError == VRSettingsError_None
               ? static_cast<uint32_t>(std::strtoul(rchValue.data(), nullptr, 10))
               : 0;
}
