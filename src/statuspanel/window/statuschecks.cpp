// The status controller's checks of the machine, the headset's tether and the base stations, and
// its watch on the play-area file.

#include "statuspanel/window/vrstatuscontroller.h"

#include "os/system.h"
#include "os/usb.h"
#include "statuspanel/diagnostics/systemreportworker.h"
#include "statuspanel/hid/usbpresence.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "statuspanel/system/systeminformation.h"
#include "tandril/propertyaccessor.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/hostsystem/audiodevices.h"
#include "vrcommon/hostsystem/displayinfo.h"
#include "vrcore/environment.h"
#include "vrcore/log.h"
#include "vrcore/openxrregistry.h"
#include "vrcore/systeminfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <algorithm>
#include <array>
#include <cmath>

using namespace vr;

namespace {

/// The play-area file, in the Qt search path of the runtime's config folder.
constexpr char k_szPlayAreaFile[] = "config:chaperone_info.vrchap";
constexpr char k_szConfigFolder[] = "config:";

/// After this many status checks that saw two base stations, their distance is judged.
constexpr int k_nChecksBeforeDistance = 10;
/// Metres that two base stations can cover between them, unless the first says it reaches
/// farther.
constexpr float k_flMaxBaseStationDistance = 5.6f;

/// Consecutive tether checks that find the hub without the headset before it counts as unplugged.
constexpr int k_nTetherChecksForDisconnect = 4;

/// The drivers of other makers' devices, prompted for when such a device is plugged in without
/// its driver, in the order asked.
struct InstallPrompt_t {
    const char* pchDriverName;
    uint16_t usVendorId;
    uint16_t usProductId;
    EDismissableWarning eWarning;
};
constexpr uint16_t k_usWidefieldUsbVendorId = 0x35BD;
constexpr std::array<InstallPrompt_t, 2> k_promptsWithHeadset{{
    {"bigscreenbeyond", k_usWidefieldUsbVendorId, 0x0101,
     DismissableWarning_InstallWidefieldHeadsetPrompt},
    {"vive_ultimate_tracker", os::k_usPartnerUsbVendorId, 0x0350,
     DismissableWarning_InstallPartnerHubPrompt},
}};
constexpr std::array<InstallPrompt_t, 2> k_promptsWithoutHeadset{{
    {"viveVR", os::k_usPartnerUsbVendorId, 0x0342, DismissableWarning_InstallPartnerHeadsetPrompt},
    {"htc_business_streaming", os::k_usPartnerUsbVendorId, 0x0352,
     DismissableWarning_InstallPartnerHubPrompt},
}};

// Compares names without regard to case. The buffer is new and zeroed for each driver, so nothing
// of the previous name can be left in it.
bool HasDriverNamed(IVRDriverManager& drivers, const char* pchName) {
    for (uint32_t unDriver = 0; unDriver < drivers.GetDriverCount(); ++unDriver) {
        std::array<char, 128> rchName{};
        drivers.GetDriverName(unDriver, rchName.data(), rchName.size());
        if (strcasecmp(rchName.data(), pchName) == 0)
            return true;
    }
    return false;
}

// Qt returns an empty path when the file does not exist, and both watcher handlers rely on that.
QString CanonicalPlayAreaPath() {
    return QFileInfo(k_szPlayAreaFile).canonicalFilePath();
}

} // namespace

// Returns true only if it raised the warning, which the callers use to stop at the first prompt.
// The USB lookup comes last, after the dismissal and the driver list have had their chance to rule
// the prompt out.
bool CQVRStatusController::CheckInstallDriverPrompt(const char* pchDriverName, int nUsbVendorId,
                                                    int nUsbProductId,
                                                    EDismissableWarning eWarning) {
    IVRDriverManager* pDrivers = VRDriverManager();
    if (IsWarningDismissed(eWarning) || !pDrivers || HasDriverNamed(*pDrivers, pchDriverName))
        return false;
    if (!os::IsUsbDevicePresent(static_cast<uint16_t>(nUsbVendorId),
                                static_cast<uint16_t>(nUsbProductId))) {
        return false;
    }
    AddDismissableWarning(eWarning, {QString()});
    return true;
}

void CQVRStatusController::CheckInstallPromptsWithHeadset() {
    // The search is run for its side effect: it stops at the first prompt raised, so one call
    // raises at most one, and the table's order decides which.
    std::ranges::any_of(k_promptsWithHeadset, [this](const InstallPrompt_t& prompt) {
        return CheckInstallDriverPrompt(prompt.pchDriverName, prompt.usVendorId, prompt.usProductId,
                                        prompt.eWarning);
    });
}

bool CQVRStatusController::CheckInstallWMRPrompt() {
    /// The mixed-display headsets, by their makers' USB ids.
    struct UsbId_t {
        uint16_t usVendorId;
        uint16_t usProductId;
    };
    constexpr std::array<UsbId_t, 3> k_mixedDisplayHeadsets{
        {{0x03F0, 0x0580}, {0x045E, 0x0659}, {0x04E8, 0x7312}}};
    /// From this build on, the system's own driver for them is gone.
    constexpr uint32_t k_unLastBuildWithHolographicDriver = 26100;
    IVRDriverManager* pDrivers = VRDriverManager();
    if (IsWarningDismissed(DismissableWarning_InstallMixedDisplayPrompt) || !pDrivers)
        return false;
    OSVersionInfo_t version;
    GetOSVersionInfo(version);
    // The "holographic" driver only counts on builds below 26100, while "oasis" counts on every
    // build. On build 26100 with only "holographic" present, the prompt can therefore still
    // appear.
    if ((version.unBuild < k_unLastBuildWithHolographicDriver &&
         HasDriverNamed(*pDrivers, "holographic")) ||
        HasDriverNamed(*pDrivers, "oasis")) {
        return false;
    }
    const bool bPluggedIn = std::ranges::any_of(k_mixedDisplayHeadsets, [](const UsbId_t& id) {
        return os::IsUsbDevicePresent(id.usVendorId, id.usProductId);
    });
    if (!bPluggedIn)
        return false;
    AddDismissableWarning(DismissableWarning_InstallMixedDisplayPrompt, {QString()});
    return true;
}

bool CQVRStatusController::CheckInstallPromptsWithoutHeadset() {
    // The mixed-display prompt goes first, and if it is raised the table is not looked at. As with
    // a headset, one call raises at most one prompt.
    if (CheckInstallWMRPrompt())
        return true;
    return std::ranges::any_of(k_promptsWithoutHeadset, [this](const InstallPrompt_t& prompt) {
        return CheckInstallDriverPrompt(prompt.pchDriverName, prompt.usVendorId, prompt.usProductId,
                                        prompt.eWarning);
    });
}

void CQVRStatusController::CheckTether() {
    // The headset's own hub is plugged in and the headset behind it is not: its tether is off.
    if (HasOnyxaHubWithoutHeadset()) {
        // Testing for equality emits the signal once, on the fourth consecutive finding; the count
        // then goes on rising without emitting again.
        if (++m_nTetherCount == k_nTetherChecksForDisconnect)
            emit SIG_TetherDisconnected();
        return;
    }
    // Any other finding resets the count. The reconnect signal goes out only if the disconnect
    // signal did: after three findings the count drops back to 0 silently.
    if (std::exchange(m_nTetherCount, 0) >= k_nTetherChecksForDisconnect)
        emit SIG_TetherReconnected();
}

// Judges only the first two stations listed. With fewer than two the distance is 0, which is not
// too far. The distance is stored and handed out even when the first station's reach overrules it,
// so a false result can come with a large distance.
bool CQVRStatusController::AreBaseStationsTooFarApart(float* pflDistance) {
    const QVector<int> indices = GetBaseStationIndices();
    float flDistance = 0;
    if (indices.size() >= 2) {
        const HmdMatrix34_t first = GetDevicePose(indices[0]);
        const HmdMatrix34_t second = GetDevicePose(indices[1]);
        float flSquared = 0;
        // The fourth column of a pose matrix holds the position. Stations at (0, 2, 0) and (4, 2,
        // 4) are the square root of 32 apart, about 5.66 metres, which is just over the limit of
        // 5.6.
        for (int nRow = 0; nRow < 3; ++nRow) {
            const float flDelta = first.m[nRow][3] - second.m[nRow][3];
            flSquared += flDelta * flDelta;
        }
        flDistance = std::sqrt(flSquared);
    }
    m_flLastBaseStationDistance = flDistance;
    if (pflDistance)
        *pflDistance = flDistance;
    // A station that says it reaches farther covers the distance itself.
    if (!indices.isEmpty() && VRSystem() &&
        GetFloatProperty(indices[0], Prop_TrackingRangeMaximumMeters_Float) >
            k_flMaxBaseStationDistance) {
        return false;
    }
    return flDistance > k_flMaxBaseStationDistance;
}

// Meant to be called repeatedly: it does nothing until the universe is known, and nothing more
// once a verdict has been reached. A headset of another tracking system settles it at once,
// without a measurement.
void CQVRStatusController::CheckBaseStationDistance() {
    if (m_bDistanceCheckDone || !m_bUniverseKnown)
        return;
    if (!CQVRController::Instance()->IsFarspireHeadset()) {
        m_bDistanceCheckDone = true;
        return;
    }
    if (GetBaseStationIndices().size() < 2)
        return;
    // Seeing two stations disproves the single-station hint, so it is withdrawn on each such
    // check, well before the distance is judged.
    RemoveDismissableWarning(DismissableWarning_BasestationSingleBaseModeHint);
    m_bSingleBaseStationHintSeen = false;
    // The first ten checks that see two stations only count, and the eleventh measures. Checks
    // that see fewer return earlier and leave the count as it is.
    if (++m_nTwoBaseStationChecks <= k_nChecksBeforeDistance)
        return;
    float flDistance = 0;
    const bool bTooFar = AreBaseStationsTooFarApart(&flDistance);
    LogInfo("[System] Distance between basestations is %f meters.\n", flDistance);
    if (bTooFar) {
        // The flag is set even if the warning was dismissed, so it tells about the stations and
        // not about what is shown.
        m_bBaseStationsTooFarApart = true;
        if (!IsWarningDismissed(DismissableWarning_BasestationsTooFarApart))
            AddDismissableWarning(DismissableWarning_BasestationsTooFarApart, {});
    }
    m_bDistanceCheckDone = true;
}

// Watches the folder as well as the file, because a file that is created or replaced later is
// noticed only through its folder. Canonical paths are added so that the handlers can compare them
// with CanonicalPlayAreaPath.
void CQVRStatusController::WatchConfigFolder() {
    m_pConfigWatcher = new QFileSystemWatcher(this);
    if (const QFileInfo folder(k_szConfigFolder); folder.exists())
        m_pConfigWatcher->addPath(folder.canonicalFilePath());
    if (const QFileInfo file(k_szPlayAreaFile); file.exists()) {
        // Remembering the present time keeps the first notification from counting as a change when
        // the file is still the same.
        m_playAreaFileTime = file.lastModified();
        m_pConfigWatcher->addPath(file.canonicalFilePath());
    }
    connect(m_pConfigWatcher, &QFileSystemWatcher::directoryChanged, this,
            &CQVRStatusController::OnConfigDirectoryChanged);
    connect(m_pConfigWatcher, &QFileSystemWatcher::fileChanged, this,
            &CQVRStatusController::OnConfigFileChanged);
}

void CQVRStatusController::OnConfigDirectoryChanged(QString) {
    const QString sPath = CanonicalPlayAreaPath();
    // While the file is gone there is nothing to follow, and the remembered time stays, so a new
    // file with another time still counts as a change.
    if (sPath.isEmpty() || !m_pConfigWatcher)
        return;
    // A file that was replaced is a new file, which the watcher no longer follows.
    if (!m_pConfigWatcher->files().contains(sPath))
        m_pConfigWatcher->addPath(sPath);
    NotePlayAreaFileTime();
}

void CQVRStatusController::OnConfigFileChanged(QString strFile) {
    // For a deleted file the canonical path is empty and matches nothing, so a deletion emits no
    // signal.
    if (!strFile.isEmpty() && strFile == CanonicalPlayAreaPath())
        NotePlayAreaFileTime();
}

// One save can reach this through both the folder and the file handler. Comparing times lets only
// the first of them emit. Any different time counts, an older one too.
void CQVRStatusController::NotePlayAreaFileTime() {
    const QDateTime modified = QFileInfo(k_szPlayAreaFile).lastModified();
    if (modified == m_playAreaFileTime)
        return;
    m_playAreaFileTime = modified;
    emit SIG_ChaperoneDataHasChanged();
}

// Suggests the next faster rate if the render scale, lowered in proportion, stays at 0.8 or more.
// With rates 80, 90, 120 and 144, a current 90 and scale 1.2, the next rate is 120, the new scale
// is 90 / 120 * 1.2 = 0.9, and the advice reads 90, 120, 120, 90. At scale 1.0 the result would be
// 0.76, so there is no advice.
std::optional<CQVRStatusController::RefreshRateAdvice_t>
CQVRStatusController::AdviseRefreshRate(std::vector<float> rates, float flCurrentHz,
                                        float flScale) {
    constexpr float k_flSameRateHz = 1.0f;
    constexpr float k_flLowestScaleAfter = 0.8f;
    // The search for the current rate and the step to the next one both need ascending order. The
    // vector is a copy, so the caller's order is untouched.
    std::ranges::sort(rates);
    std::optional<size_t> unCurrent;
    for (size_t unRate = 0; unRate < rates.size(); ++unRate) {
        // Reported rates may be slightly off, so 89.9 matches 90. If two rates lie that close, the
        // higher one wins.
        if (std::fabs(rates[unRate] - flCurrentHz) < k_flSameRateHz)
            unCurrent = unRate;
    }
    // From one of the two fastest rates there is nothing worth the step.
    if (!unCurrent || *unCurrent + 2 >= rates.size())
        return std::nullopt;
    const float flNextHz = rates[*unCurrent + 1];
    // In steps of 0.02, as the render scale is offered.
    const float flScaleAfter = std::floor(flCurrentHz / flNextHz * flScale * 50 + 0.5f) * 0.02f;
    if (flScaleAfter < k_flLowestScaleAfter)
        return std::nullopt;
    // Adding a half and truncating rounds correctly only for values that are not negative, which
    // rates and scales are here.
    const auto Round = [](float flValue) { return static_cast<int32_t>(flValue + 0.5f); };
    return RefreshRateAdvice_t{Round(flCurrentHz), Round(flNextHz), Round(flScale * 100),
                               Round(flScaleAfter * 100)};
}

void CQVRStatusController::CheckMultiRefreshRatePrompt() {
    IVRSettings* pSettings = VRSettings();
    if (IsWarningDismissed(DismissableWarning_MultiRefreshRatePrompt) || !VRSystem() || !pSettings)
        return;
    const float flScale = pSettings->GetFloat("GpuSpeed", "gpuSpeedRenderTargetScale");
    // Advice is given only at a scale of 1 or more that has not been set by hand, as the suggested
    // step lowers the scale.
    if (flScale < 1 || pSettings->GetBool("lumetra", "supersampleManualOverride"))
        return;
    const CPropertyAccessor properties(vr_internal::VRProperties());
    const PropertyContainerHandle_t ulHeadset =
        properties.TrackedDeviceToPropertyContainer(k_unTrackedDeviceIndex_Hmd);
    // A headset that does not report the property is treated as having a single rate.
    if (ulHeadset == k_ulInvalidPropertyContainer ||
        !properties.TryGet<bool>(ulHeadset, Prop_DisplaySupportsMultipleFramerates_Bool)
             .value_or(false)) {
        return;
    }
    const std::vector<float> rates =
        properties.GetArray<float>(ulHeadset, Prop_DisplayAvailableFrameRates_Float_Array);
    if (rates.size() < 2)
        return;
    const std::optional<float> flCurrentHz =
        properties.TryGet<float>(ulHeadset, Prop_DisplayFrequency_Float);
    if (!flCurrentHz || *flCurrentHz <= 0) {
        LogWithLevel(LogLevel_Error, "Invalid headset display frequency reported: %f\n",
                     flCurrentHz.value_or(0));
        return;
    }
    // Uses the same tolerance of 1 Hz as AdviseRefreshRate. After this test, a missing advice
    // means that no step is worthwhile and not that the current rate is unknown.
    const bool bKnownRate = std::ranges::any_of(
        rates, [&](float flRate) { return std::fabs(flRate - *flCurrentHz) < 1.0f; });
    if (!bKnownRate) {
        QStringList available;
        for (const float flRate : rates)
            available << QString::asprintf("%f", flRate);
        LogWithLevel(LogLevel_Error,
                     "Couldn't determine current display mode from current and available "
                     "frequencies!\n  Current=%f Available=%s\n",
                     *flCurrentHz, available.join(", ").toUtf8().constData());
        return;
    }
    const std::optional<RefreshRateAdvice_t> advice =
        AdviseRefreshRate(rates, *flCurrentHz, flScale);
    if (!advice)
        return;
    // The order is fixed: current rate, next rate, current scale and new scale in percent, then
    // the translated recommendation.
    const QStringList arguments = {
        QString::number(advice->nCurrentHz), QString::number(advice->nNextHz),
        QString::number(advice->nScalePercent), QString::number(advice->nScaleAfterPercent),
        QCoreApplication::translate(
            "CQVRStatusController",
            "Warning_DismissableWarning_MultiRefreshRatePrompt_Recommended")};
    // Has to be read before the warning is added, because afterwards it could no longer tell a new
    // warning from a repeated one.
    const bool bShown = IsDismissableWarningActive(DismissableWarning_MultiRefreshRatePrompt);
    AddDismissableWarning(DismissableWarning_MultiRefreshRatePrompt, arguments);
    // Raised again, it only takes the new arguments, which its row shows once asked to.
    if (bShown)
        emit SIG_StatusWindowUpdateRequested();
}

// Acts on a change of the connection, not on every call. A disconnect is only recorded, which arms
// the check for the next connection.
void CQVRStatusController::CheckQuarnClientVersion(bool bStoreClientConnected) {
    constexpr size_t k_unRuntimeCapability = 1;
    if (!m_trackingState.IsValid() || bStoreClientConnected == m_bLastStoreClientConnected)
        return;
    if (!bStoreClientConnected) {
        m_bLastStoreClientConnected = false;
        return;
    }
    bool bCapable = false;
    {
        // The lock covers just the reading of the capabilities and is released before the warning
        // is added. Returning from inside this block leaves the last connection state unchanged,
        // which is what makes the next call look again.
        const auto tracking = m_trackingState.Lock();
        // Until the server and the store client have told each other what they can, every check
        // looks again.
        if (!tracking->bCapabilitiesExchanged)
            return;
        bCapable = tracking->mutualCapabilities[k_unRuntimeCapability] != 0;
    }
    m_bLastStoreClientConnected = true;
    if (bCapable)
        return;
    AddDismissableWarning(CQVRController::Instance()->IsNonDefaultQuarnBranch()
                              ? DismissableWarning_QuarnBetaNeeded
                              : DismissableWarning_RequiresQuarnUpdate,
                          {});
}

void CQVRStatusController::CheckOpenXRRuntimePrompt() {
    if (IsQuarnStreamingActive()) {
        LogInfo("Skipping OpenXR prompt because streaming launch will force it automatically\n");
        return;
    }
    // Headsets whose own runtime serves OpenXR programs better than this one would.
    static constexpr std::array<std::string_view, 3> k_ownOpenXRTrackingSystems = {
        "oculus", "holographic", "oculus_virtualdesktop"};
    IVRProperties* pProperties = vr_internal::VRProperties();
    const CPropertyAccessor properties(pProperties);
    const std::string sTrackingSystem = properties.GetString(
        properties.TrackedDeviceToPropertyContainer(k_unTrackedDeviceIndex_Hmd),
        Prop_ActualTrackingSystemName_String);
    if (IsWarningDismissed(DismissableWarning_OpenXRDefaultRuntimePrompt)) {
        LogInfo("Skipping OpenXR prompt because it's been dismissed\n");
        return;
    }
    // Passes exactly one argument in every case; a null token becomes an empty string.
    const auto Raise = [this](const char* pchToken) {
        AddDismissableWarning(
            DismissableWarning_OpenXRDefaultRuntimePrompt,
            {pchToken ? QCoreApplication::translate("CQVRStatusController", pchToken) : QString()});
    };
    switch (CheckActiveOpenXRRuntime()) {
    case EActiveOpenXRRuntime::None:
    // A runtime setting that cannot be read is reported as if none were set.
    case EActiveOpenXRRuntime::Unreadable:
        return Raise("Warning_OpenXRDefaultRuntimePrompt_NotSet");
    case EActiveOpenXRRuntime::ThisInstallation:
        LogInfo("Skipping OpenXR prompt because we are set\n");
        return;
    case EActiveOpenXRRuntime::OtherInstallation:
        return Raise("Warning_OpenXRDefaultRuntimePrompt_AnotherLumetra");
    case EActiveOpenXRRuntime::OtherRuntime:
        // Another runtime is accepted only when the headset's tracking system is in the list
        // above; for other headsets the prompt appears without an extra text.
        if (pProperties && std::ranges::find(k_ownOpenXRTrackingSystems, sTrackingSystem) !=
                               k_ownOpenXRTrackingSystems.end()) {
            LogInfo("Skipping OpenXR prompt because another runtime is set\n");
            return;
        }
        return Raise(nullptr);
    }
}

void CQVRStatusController::CheckDismissableWarningsAtInit() {
    OSVersionInfo_t version;
    GetOSVersionInfo(version);
    if (version.eVersionCode == WindowsVersion_8)
        AddDismissableWarning(DismissableWarning_Windows8, {});
    // Mirroring is looked into only after this init error, since a mirrored headset display is one
    // way for the headset's display not to be found.
    if (CQVRController::Instance()->GetCurrentInitError() == VRInitError_Driver_HmdDisplayNotFound)
        CheckMirroredDisplays();
}

void CQVRStatusController::CheckMirroredDisplays() {
    // A headset whose display mirrors a desktop monitor is no display of its own.
    const CDisplayInfo& displays = GetDisplayInfo();
    for (int32_t nDisplay = 0; nDisplay < displays.GetDisplayCount(); ++nDisplay) {
        const DisplayRecord_t& display = *displays.GetDisplay(nDisplay);
        // Two monitors on one display mean mirroring. The first such display is enough: all
        // displays are logged, one warning is added and the search ends.
        if (display.unMonitorCount < 2)
            continue;
        LogInfo("[System] Display %s had %zu monitors attached\n", display.sName.c_str(),
                static_cast<size_t>(display.unMonitorCount));
        LogDisplays(displays);
        AddDismissableWarning(DismissableWarning_SomeDisplaysAreMirroring, {});
        return;
    }
}

void CQVRStatusController::CheckWirelessReceivers() {
    const CQVRTrackedObjectStatus* pHeadset = GetTrackedObjectStatus(k_unTrackedDeviceIndex_Hmd);
    if (!pHeadset || pHeadset->GetStringProperty(Prop_ManufacturerName_String, nullptr)
                             .compare(QLatin1String("HTC"), Qt::CaseInsensitive) != 0) {
        return;
    }
    int nError = TrackedProp_Success;
    const QString sReceivers =
        pHeadset->GetStringProperty(Prop_AllWirelessDongleDescriptions_String, &nError);
    // A failed read says nothing about the number of receivers, so it must not be mistaken for a
    // count of zero, which raises a warning below.
    if (nError != TrackedProp_Success)
        return;
    const size_t unReceivers = ParseDongleDescriptions(sReceivers).size();
    LogInfo("Checking for Vive wireless receivers. %d detected.\n", static_cast<int>(unReceivers));
    // Each controller pairs with a receiver of its own.
    if (unReceivers == 1)
        AddDismissableWarning(DismissableWarning_IssuesWithOneDongle, {});
    else if (unReceivers == 0)
        AddDismissableWarning(DismissableWarning_IssuesWithTwoDongles, {});
}

// Sets up the audio device list on first use, and answers false if that yields none. An endpoint
// that is not found does not count as disabled; one that is found and not active is enough for
// true.
bool CQVRStatusController::IsStreamingAudioEndpointDisabled() {
    if (!VRAudioDevices())
        VRAudioDevices_Init();
    const CVRAudioDevices* pDevices = VRAudioDevices();
    if (!pDevices)
        return false;
    struct Lookup_t {
        EAudioFlow eFlow;
        const char* pchName;
    };
    // The microphone is also looked for among the playback devices, where a mixer may list it.
    constexpr std::array<Lookup_t, 3> k_lookups{{
        {EAudioFlow::Playback, "Quarn Streaming Speakers"},
        {EAudioFlow::Recording, "Quarn Streaming Microphone"},
        {EAudioFlow::Playback, "Quarn Streaming Microphone"},
    }};
    return std::ranges::any_of(k_lookups, [&](const Lookup_t& lookup) {
        // The lookup must accept devices in any state, because the ones sought here are precisely
        // those that are not active.
        const std::optional<AudioDeviceInfo_t> device = pDevices->FindAudioDevice(
            lookup.eFlow, {.sNamePart = lookup.pchName, .bAnyState = true});
        return device && device->eState != EAudioDeviceState::Active;
    });
}

void CQVRStatusController::CheckStreamingAudioEndpoint() {
    // The audio devices are searched last, so that the search is skipped for other headset drivers
    // and for a dismissed warning.
    if (CQVRController::Instance()->CheckHmdDriverName() &&
        !IsWarningDismissed(DismissableWarning_QuarnStreamingAudioEndpointDisabled) &&
        IsStreamingAudioEndpointDisabled()) {
        AddDismissableWarning(DismissableWarning_QuarnStreamingAudioEndpointDisabled, {});
    }
}
