#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

/// A dismissable warning: one bit of a 64-bit mask.
using EDismissableWarning = uint64_t;

inline constexpr EDismissableWarning DismissableWarning_None = 0;
inline constexpr EDismissableWarning DismissableWarning_RunTutorialAgain = 1ull << 0;
inline constexpr EDismissableWarning DismissableWarning_BasestationsTooFarApart = 1ull << 1;
inline constexpr EDismissableWarning DismissableWarning_OpticalBasestationSyncWarning = 1ull << 2;
inline constexpr EDismissableWarning DismissableWarning_BasestationSingleBaseModeHint = 1ull << 3;
inline constexpr EDismissableWarning DismissableWarning_WarningsForTheFirstTime = 1ull << 4;
inline constexpr EDismissableWarning DismissableWarning_MissedFrames = 1ull << 5;
inline constexpr EDismissableWarning DismissableWarning_PowerSchemeIsNotHighPerformance = 1ull << 6;
inline constexpr EDismissableWarning DismissableWarning_BluetoothDriverNeedsInstallation = 1ull
                                                                                           << 7;
inline constexpr EDismissableWarning DismissableWarning_BluetoothDriverNeedsUpdate = 1ull << 8;
inline constexpr EDismissableWarning DismissableWarning_BluetoothLinkServiceNotFound = 1ull << 9;
inline constexpr EDismissableWarning DismissableWarning_BluetoothLinkServiceError = 1ull << 10;
inline constexpr EDismissableWarning DismissableWarning_BluetoothLinkCommunicationFailed = 1ull
                                                                                           << 11;
inline constexpr EDismissableWarning DismissableWarning_SomeDisplaysAreMirroring = 1ull << 12;
inline constexpr EDismissableWarning DismissableWarning_UnknownHardwareDetected = 1ull << 13;
inline constexpr EDismissableWarning DismissableWarning_WindowsAeroDisabled = 1ull << 14;
inline constexpr EDismissableWarning DismissableWarning_Windows8 = 1ull << 15;
inline constexpr EDismissableWarning DismissableWarning_DisplayInExtendedMode = 1ull << 16;
inline constexpr EDismissableWarning DismissableWarning_IssuesWithOneDongle = 1ull << 17;
inline constexpr EDismissableWarning DismissableWarning_IssuesWithTwoDongles = 1ull << 18;
inline constexpr EDismissableWarning DismissableWarning_BaseStationUpdateFailedToComplete = 1ull
                                                                                            << 19;
inline constexpr EDismissableWarning DismissableWarning_NewDriverInstalled = 1ull << 20;
inline constexpr EDismissableWarning DismissableWarning_SceneApplicationUsingWrongGraphicsAdapter =
    1ull << 21;
inline constexpr EDismissableWarning DismissableWarning_BasestationsSyncOnBeamChannelConflict =
    1ull << 22;
inline constexpr EDismissableWarning DismissableWarning_UpgradeGraphicsDriver = 1ull << 23;
inline constexpr EDismissableWarning DismissableWarning_LumetraInSafeMode = 1ull << 24;
inline constexpr EDismissableWarning DismissableWarning_LumetraUpdated = 1ull << 25;
inline constexpr EDismissableWarning DismissableWarning_HeadsetDisplayDisconnected = 1ull << 26;
inline constexpr EDismissableWarning DismissableWarning_HDCPError = 1ull << 27;
inline constexpr EDismissableWarning DismissableWarning_OutOfVideoMemory = 1ull << 28;
inline constexpr EDismissableWarning DismissableWarning_HeadsetTetherDisconnected = 1ull << 29;
inline constexpr EDismissableWarning DismissableWarning_MultiRefreshRatePrompt = 1ull << 30;
inline constexpr EDismissableWarning DismissableWarning_DevelopmentHardwareNotSupported = 1ull
                                                                                          << 31;
inline constexpr EDismissableWarning DismissableWarning_OpenXRDefaultRuntimePrompt = 1ull << 32;
inline constexpr EDismissableWarning DismissableWarning_EnableAppContainers = 1ull << 33;
inline constexpr EDismissableWarning DismissableWarning_HDCPErrorWithToggleOption = 1ull << 34;
inline constexpr EDismissableWarning DismissableWarning_InstallMixedDisplayPrompt = 1ull << 35;
inline constexpr EDismissableWarning DismissableWarning_RequestDisconnectReconnect = 1ull << 36;
inline constexpr EDismissableWarning DismissableWarning_InstallPartnerHeadsetPrompt = 1ull << 37;
inline constexpr EDismissableWarning DismissableWarning_BadNvGraphicsDriver = 1ull << 38;
inline constexpr EDismissableWarning DismissableWarning_WiredOnyxaControllerActivity = 1ull << 39;
inline constexpr EDismissableWarning DismissableWarning_QuarnBetaNeeded = 1ull << 40;
inline constexpr EDismissableWarning DismissableWarning_InstallWidefieldHeadsetPrompt = 1ull << 41;
inline constexpr EDismissableWarning DismissableWarning_FirewallRulesNeedConfiguration = 1ull << 42;
inline constexpr EDismissableWarning DismissableWarning_RequiresQuarnUpdate = 1ull << 43;
inline constexpr EDismissableWarning DismissableWarning_QuarnStreamingAudioEndpointDisabled = 1ull
                                                                                              << 44;
inline constexpr EDismissableWarning DismissableWarning_InstallPartnerHubPrompt = 1ull << 45;

/// How long a dismissal holds.
enum EDismissCategory : int32_t {
    DismissCategory_UntilRaisedAgain = 0,
    DismissCategory_ForThisRun = 1,
    DismissCategory_Permanent = 2,
};

/// The warnings that checks raised and the user may dismiss. A permanent dismissal is kept in the
/// runtime's settings, section "DismissedWarnings", under the warning's name, so it outlives the
/// status app and the system; the others last for this process. GUI thread only.
class CDismissableWarningStore {
public:
    static constexpr const char* k_pchSettingsSection = "DismissedWarnings";

    /// "DismissableWarning_LumetraUpdated"; an id outside the catalogue gets a name of its own.
    static QString GetName(EDismissableWarning eWarning);
    /// Nothing for an id outside the catalogue, and for one that cannot be dismissed.
    static std::optional<EDismissCategory> GetCategory(EDismissableWarning eWarning);
    /// Whether it stays on show beside status alerts.
    static bool IsShownWithStatusAlerts(EDismissableWarning eWarning);

    /// True when it was not active before. The dismissed state is not consulted.
    bool Add(EDismissableWarning eWarning, const QStringList& arguments);
    /// True when it was active.
    bool Remove(EDismissableWarning eWarning);

    bool IsActive(EDismissableWarning eWarning) const { return m_active.contains(eWarning); }
    bool HasActive() const { return !m_active.isEmpty(); }
    bool HasActiveShownWithStatusAlerts() const;
    uint64_t GetActiveMask() const;
    /// Invalid when the warning is not active.
    QDateTime GetTime(EDismissableWarning eWarning) const { return m_active.value(eWarning); }
    /// The arguments of its last raise; kept after it was removed.
    QStringList GetArguments(EDismissableWarning eWarning) const {
        return m_arguments.value(eWarning);
    }

    /// Removes it, and records the dismissal as its category says; bAlwaysStore keeps it for
    /// good whatever the category.
    void Dismiss(EDismissableWarning eWarning, bool bAlwaysStore);
    bool IsDismissed(EDismissableWarning eWarning) const;
    /// Forgets one dismissal, stored or not.
    void ResetDismissed(EDismissableWarning eWarning);
    /// Forgets every dismissal and every active warning.
    void ResetAllDismissed();

    bool WasDismissedLogged(EDismissableWarning eWarning) const {
        return m_loggedAsDismissed.contains(eWarning);
    }
    void MarkDismissedLogged(EDismissableWarning eWarning) {
        m_loggedAsDismissed.insert(eWarning, QDateTime::currentDateTime());
    }

private:
    QHash<EDismissableWarning, QDateTime> m_active;
    QHash<EDismissableWarning, QStringList> m_arguments;
    QHash<EDismissableWarning, QDateTime> m_dismissedForThisRun;
    QHash<EDismissableWarning, QDateTime> m_loggedAsDismissed;
};
