#include "statuspanel/window/dismissablewarnings.h"

#include "tandril/tandril_api.h"
#include "vrcore/log.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <bit>

namespace {

struct WarningEntry_t {
    const char* pchName;
    std::optional<EDismissCategory> eCategory;
    bool bShownWithStatusAlerts;
};

constexpr auto k_none = std::nullopt;
constexpr auto k_untilRaised = DismissCategory_UntilRaisedAgain;
constexpr auto k_forThisRun = DismissCategory_ForThisRun;
constexpr auto k_permanent = DismissCategory_Permanent;

/// Indexed by the warning's bit.
const std::array<WarningEntry_t, 46> k_catalogue{{
    {"DismissableWarning_RunTutorialAgain", k_permanent, false},
    {"DismissableWarning_BasestationsTooFarApart", k_permanent, false},
    {"DismissableWarning_OpticalBasestationSyncWarning", k_untilRaised, true},
    {"DismissableWarning_BasestationSingleBaseModeHint", k_permanent, false},
    {"DismissableWarning_WarningsForTheFirstTime", k_permanent, false},
    {"DismissableWarning_MissedFrames", k_untilRaised, false},
    {"DismissableWarning_PowerSchemeIsNotHighPerformance", k_none, false},
    {"DismissableWarning_BluetoothDriverNeedsInstallation", k_forThisRun, false},
    {"DismissableWarning_BluetoothDriverNeedsUpdate", k_forThisRun, false},
    {"DismissableWarning_BluetoothLinkServiceNotFound", k_forThisRun, true},
    {"DismissableWarning_BluetoothLinkServiceError", k_forThisRun, true},
    {"DismissableWarning_BluetoothLinkCommunicationFailed", k_forThisRun, true},
    {"DismissableWarning_SomeDisplaysAreMirroring", k_forThisRun, true},
    {"DismissableWarning_UnknownHardwareDetected", k_permanent, true},
    {"DismissableWarning_WindowsAeroDisabled", k_forThisRun, false},
    {"DismissableWarning_Windows8", k_forThisRun, false},
    {"DismissableWarning_DisplayInExtendedMode", k_forThisRun, false},
    {"DismissableWarning_IssuesWithOneDongle", k_forThisRun, true},
    {"DismissableWarning_IssuesWithTwoDongles", k_forThisRun, false},
    {"DismissableWarning_BaseStationUpdateFailedToComplete", k_forThisRun, false},
    {"DismissableWarning_NewDriverInstalled", k_forThisRun, true},
    {"DismissableWarning_SceneApplicationUsingWrongGraphicsAdapter", k_untilRaised, true},
    {"DismissableWarning_BasestationsSyncOnBeamChannelConflict", k_forThisRun, true},
    {"DismissableWarning_UpgradeGraphicsDriver", k_forThisRun, true},
    {"DismissableWarning_LumetraInSafeMode", k_forThisRun, true},
    {"DismissableWarning_LumetraUpdated", k_untilRaised, false},
    {"DismissableWarning_HeadsetDisplayDisconnected", k_untilRaised, true},
    {"DismissableWarning_HDCPError", k_untilRaised, true},
    {"DismissableWarning_OutOfVideoMemory", k_untilRaised, true},
    {"DismissableWarning_HeadsetTetherDisconnected", k_untilRaised, true},
    {"DismissableWarning_MultiRefreshRatePrompt", k_permanent, false},
    {"DismissableWarning_DevelopmentHardwareNotSupported", k_forThisRun, true},
    {"DismissableWarning_OpenXRDefaultRuntimePrompt", k_permanent, true},
    {"DismissableWarning_EnableAppContainers", k_forThisRun, true},
    {"DismissableWarning_HDCPErrorWithToggleOption", k_untilRaised, true},
    {"DismissableWarning_InstallWMRPrompt", k_permanent, false},
    {"DismissableWarning_RequestDisconnectReconnect", k_untilRaised, true},
    {"DismissableWarning_InstallVivePro2Prompt", k_permanent, true},
    {"DismissableWarning_BadNvGraphicsDriver", k_forThisRun, true},
    {"DismissableWarning_WiredOnyxaControllerActivity", k_untilRaised, true},
    {"DismissableWarning_QuarnBetaNeeded", k_forThisRun, false},
    {"DismissableWarning_InstallBigscreenBeyondPrompt", k_permanent, true},
    {"DismissableWarning_FirewallRulesNeedConfiguration", k_permanent, true},
    {"DismissableWarning_RequiresQuarnUpdate", k_forThisRun, false},
    {"DismissableWarning_QuarnStreamingAudioEndpointDisabled", k_forThisRun, false},
    {"DismissableWarning_InstallHtcViveHubPrompt", k_permanent, true},
}};

/// Null for 0, for an id of more than one bit and for a bit beyond the catalogue.
const WarningEntry_t* FindEntry(EDismissableWarning eWarning) {
    if (eWarning == 0 || (eWarning & (eWarning - 1)) != 0)
        return nullptr;
    const auto unBit = static_cast<size_t>(std::countr_zero(eWarning));
    return unBit < k_catalogue.size() ? &k_catalogue[unBit] : nullptr;
}

QString DisplayName(EDismissableWarning eWarning) {
    const QByteArray name = CDismissableWarningStore::GetName(eWarning).toUtf8();
    return QCoreApplication::translate("CQVRStatusController", name.constData());
}

} // namespace

QString CDismissableWarningStore::GetName(EDismissableWarning eWarning) {
    if (eWarning == 0)
        return "DismissableWarning_None";
    if (const WarningEntry_t* pEntry = FindEntry(eWarning))
        return pEntry->pchName;
    return QString("DismissableWarning_UnknownWarning_%1")
        .arg(static_cast<uint32_t>(eWarning), 0, 16);
}

std::optional<EDismissCategory>
CDismissableWarningStore::GetCategory(EDismissableWarning eWarning) {
    const WarningEntry_t* pEntry = FindEntry(eWarning);
    return pEntry ? pEntry->eCategory : std::nullopt;
}

bool CDismissableWarningStore::IsShownWithStatusAlerts(EDismissableWarning eWarning) {
    const WarningEntry_t* pEntry = FindEntry(eWarning);
    return pEntry && pEntry->bShownWithStatusAlerts;
}

bool CDismissableWarningStore::Add(EDismissableWarning eWarning, const QStringList& arguments) {
    const bool bWasActive = m_active.contains(eWarning);
    m_active.insert(eWarning, QDateTime::currentDateTime());
    m_arguments.insert(eWarning, arguments);
    if (bWasActive)
        return false;
    QString sLine = DisplayName(eWarning);
    for (const QString& sArgument : arguments)
        sLine += ' ' + sArgument;
    LogInfo("[Dismissable Warning Added] %s\n", sLine.toUtf8().constData());
    return true;
}

bool CDismissableWarningStore::Remove(EDismissableWarning eWarning) {
    if (!m_active.remove(eWarning))
        return false;
    LogInfo("[Dismissable Warning Removed] %s\n", DisplayName(eWarning).toUtf8().constData());
    return true;
}

bool CDismissableWarningStore::HasActiveShownWithStatusAlerts() const {
    const QList<EDismissableWarning> active = m_active.keys();
    return std::ranges::any_of(active, &CDismissableWarningStore::IsShownWithStatusAlerts);
}

uint64_t CDismissableWarningStore::GetActiveMask() const {
    uint64_t ulMask = 0;
    for (auto it = m_active.keyBegin(); it != m_active.keyEnd(); ++it)
        ulMask |= *it;
    return ulMask;
}

void CDismissableWarningStore::Dismiss(EDismissableWarning eWarning, bool bAlwaysStore) {
    Remove(eWarning);
    const std::optional<EDismissCategory> eCategory = GetCategory(eWarning);
    if (bAlwaysStore || eCategory == DismissCategory_Permanent) {
        if (vr::IVRSettings* pSettings = vr::VRSettings())
            pSettings->SetBool(k_pchSettingsSection, GetName(eWarning).toUtf8().constData(), true);
    } else if (eCategory == DismissCategory_ForThisRun) {
        m_dismissedForThisRun.insert(eWarning, QDateTime::currentDateTime());
    } else if (!eCategory) {
        LogInfo("DismissWarning of unknown type %llx:\n",
                static_cast<unsigned long long>(eWarning));
    }
}

bool CDismissableWarningStore::IsDismissed(EDismissableWarning eWarning) const {
    if (m_dismissedForThisRun.contains(eWarning))
        return true;
    vr::IVRSettings* pSettings = vr::VRSettings();
    return pSettings &&
           pSettings->GetBool(k_pchSettingsSection, GetName(eWarning).toUtf8().constData());
}

void CDismissableWarningStore::ResetDismissed(EDismissableWarning eWarning) {
    if (vr::IVRSettings* pSettings = vr::VRSettings())
        pSettings->RemoveKeyInSection(k_pchSettingsSection, GetName(eWarning).toUtf8().constData());
    m_dismissedForThisRun.remove(eWarning);
    m_loggedAsDismissed.remove(eWarning);
}

void CDismissableWarningStore::ResetAllDismissed() {
    if (vr::IVRSettings* pSettings = vr::VRSettings())
        pSettings->RemoveSection(k_pchSettingsSection);
    m_active.clear();
    m_dismissedForThisRun.clear();
    m_loggedAsDismissed.clear();
}
