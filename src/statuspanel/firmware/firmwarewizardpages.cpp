// What each device state of the firmware wizard shows on its state page.

#include "statuspanel/basestations/basestationcontroller.h"
#include "statuspanel/basestations/basestationtypes.h"
#include "statuspanel/firmware/firmwarestatewidget.h"
#include "statuspanel/firmware/firmwarewizard.h"

#include <QCoreApplication>

namespace {

// Builds the page the wizard shows for a device state and hands it to the state page widget.
// ApplyStatePage looks the state up in a constant table, translates its text tokens into a fresh
// FirmwareWizardPage, and then adjusts the parts that depend on the current target, the failure or
// the radio in use. The base station's generation, taken from the target or else from the device
// list, picks pictures and wireless texts. The row's follow-up slot is returned to the caller, not
// run here, and m_pTarget and m_eFailure must be set before the call for the page to match them.
QString Tr(const char* pchToken) {
    return QCoreApplication::translate("CQVRFirmwareWizard", pchToken);
}

using Slot_t = FirmwareWizardPage::ButtonSlot_t;

enum class EPageMood { Plain, Success, Failure };

/// The fixed part of one state's page; the texts are tokens, the buttons' slots are wizard slots.
struct StatePageContent_t {
    // The lookup key. ApplyStatePage walks the whole table without stopping at a match, so if two
    // rows had the same state the later one would win.
    EFirmwareWizardState eState;
    EPageMood eMood;
    // Required: ApplyStatePage passes it to Tr without the null check the other texts get.
    const char* pchTitle;
    /// Null for the base-station picture, which depends on the station's generation.
    const char* pchIcon;
    // Null leaves the upper text empty, which hides its label. The controller's Start and Fail
    // rows do this, and ApplyStatePage puts an identify link there when the target has an index.
    const char* pchUpper;
    const char* pchMiddle;
    const char* pchLower;
    bool bBusy;
    // Text and slot go together: a row without a button leaves both null, so a hidden button has
    // no slot behind it.
    const char* pchButton1;
    Slot_t pfnButton1;
    const char* pchButton2;
    Slot_t pfnButton2;
    /// Runs 50 ms after the page shows.
    Slot_t pfnFollowUp = nullptr;
};

using W = CQVRFirmwareWizard;
constexpr const char* k_pchHeadsetIcon = "icons:update_headset.png";
constexpr const char* k_pchControllerIcon = "icons:update_controller.png";
constexpr const char* k_pchTrackerIcon = "icons:update_generictracker.png";
constexpr const char* k_pchMore = "FirmwareWizard_UpdateMoreFirmware";
constexpr const char* k_pchDone = "MessageBox_Done";
constexpr const char* k_pchRetry = "MessageBox_Retry";
constexpr const char* k_pchCancel = "MessageBox_Cancel";

// Rows are filled by position, so a field added or moved in StatePageContent_t shifts the values.
// A row that stops after the second button's slot gets a null follow-up: the Success and Fail rows
// do so and wait for the user, and so does the wireless Start row, whose Continue button moves it
// on. The other Start rows and the Progress rows name a slot that carries the update forward
// without a click.
const StatePageContent_t k_statePages[] = {
    {FirmwareWizard_State_Headset_Start, EPageMood::Plain,
     "FirmwareWizard_UpdateHeadset_Start_Title", k_pchHeadsetIcon,
     "FirmwareWizard_UpdateHeadset_Start_UpperText",
     "FirmwareWizard_UpdateHeadset_Start_MiddleText",
     "FirmwareWizard_UpdateHeadset_Start_LowerText", false, nullptr, nullptr, k_pchCancel,
     &W::OnCancelHeadsetUpdate, &W::OnStartCheckForHeadsetWithSerialNumberTarget},
    {FirmwareWizard_State_Headset_Progress, EPageMood::Plain,
     "FirmwareWizard_UpdateHeadset_Progress_Title", k_pchHeadsetIcon,
     "FirmwareWizard_UpdateHeadset_Progress_UpperText",
     "FirmwareWizard_UpdateHeadset_Progress_MiddleText",
     "FirmwareWizard_UpdateHeadset_Progress_LowerText", true, nullptr, nullptr, nullptr, nullptr,
     &W::OnStartUpdateHeadsetWithSerialNumberTarget},
    {FirmwareWizard_State_Headset_Success, EPageMood::Success,
     "FirmwareWizard_UpdateHeadset_Success_Title", k_pchHeadsetIcon,
     "FirmwareWizard_UpdateHeadset_Success_UpperText",
     "FirmwareWizard_UpdateHeadset_Success_MiddleText",
     "FirmwareWizard_UpdateHeadset_Success_LowerText", false, k_pchMore, &W::OnUpdateMoreFirmware,
     k_pchDone, &W::OnUpdateDeviceDone},
    {FirmwareWizard_State_Headset_Fail, EPageMood::Failure,
     "FirmwareWizard_UpdateHeadset_Fail_Title", k_pchHeadsetIcon,
     "FirmwareWizard_UpdateHeadset_Fail_UpperText", "FirmwareWizard_UpdateHeadset_Fail_MiddleText",
     "FirmwareWizard_UpdateHeadset_Fail_LowerText", false, k_pchRetry,
     &W::OnRestartCheckForHeadsetWithSerialNumberTarget, k_pchCancel, &W::OnCancelHeadsetUpdate},
    {FirmwareWizard_State_Controller_Start, EPageMood::Plain,
     "FirmwareWizard_UpdateController_Start_Title", k_pchControllerIcon, nullptr,
     "FirmwareWizard_UpdateController_Start_MiddleText",
     "FirmwareWizard_UpdateController_Start_LowerText", false, nullptr, nullptr, k_pchCancel,
     &W::OnCancelControllerUpdate, &W::OnStartCheckForControllerWithSerialNumberTarget},
    {FirmwareWizard_State_Controller_Progress, EPageMood::Plain,
     "FirmwareWizard_UpdateController_Progress_Title", k_pchControllerIcon,
     "FirmwareWizard_UpdateController_Progress_UpperText",
     "FirmwareWizard_UpdateController_Progress_MiddleText",
     "FirmwareWizard_UpdateController_Progress_LowerText", true, nullptr, nullptr, nullptr, nullptr,
     &W::OnStartUpdateControllerWithSerialNumberTarget},
    {FirmwareWizard_State_Controller_Success, EPageMood::Success,
     "FirmwareWizard_UpdateController_Success_Title", k_pchControllerIcon,
     "FirmwareWizard_UpdateController_Success_UpperText",
     "FirmwareWizard_UpdateController_Success_MiddleText",
     "FirmwareWizard_UpdateController_Success_LowerText", false, k_pchMore,
     &W::OnUpdateMoreFirmware, k_pchDone, &W::OnUpdateDeviceDone},
    {FirmwareWizard_State_Controller_Fail, EPageMood::Failure,
     "FirmwareWizard_UpdateController_Fail_Title", k_pchControllerIcon, nullptr,
     "FirmwareWizard_UpdateController_Fail_MiddleText",
     "FirmwareWizard_UpdateController_Fail_LowerText", false, k_pchRetry,
     &W::OnRestartCheckForControllerWithSerialNumberTarget, k_pchCancel,
     &W::OnCancelControllerUpdate},
    {FirmwareWizard_State_GenericTracker_Start, EPageMood::Plain,
     "FirmwareWizard_UpdateGenericTracker_Start_Title", k_pchTrackerIcon,
     "FirmwareWizard_UpdateGenericTracker_Start_UpperText",
     "FirmwareWizard_UpdateGenericTracker_Start_MiddleText",
     "FirmwareWizard_UpdateGenericTracker_Start_LowerText", false, nullptr, nullptr, k_pchCancel,
     &W::OnCancelGenericTrackerUpdate, &W::OnStartCheckForGenericTrackerWithSerialNumberTarget},
    {FirmwareWizard_State_GenericTracker_Progress, EPageMood::Plain,
     "FirmwareWizard_UpdateGenericTracker_Progress_Title", k_pchTrackerIcon,
     "FirmwareWizard_UpdateGenericTracker_Progress_UpperText",
     "FirmwareWizard_UpdateGenericTracker_Progress_MiddleText",
     "FirmwareWizard_UpdateGenericTracker_Progress_LowerText", true, nullptr, nullptr, nullptr,
     nullptr, &W::OnStartUpdateGenericTrackerWithSerialNumberTarget},
    {FirmwareWizard_State_GenericTracker_Success, EPageMood::Success,
     "FirmwareWizard_UpdateGenericTracker_Success_Title", k_pchTrackerIcon,
     "FirmwareWizard_UpdateGenericTracker_Success_UpperText",
     "FirmwareWizard_UpdateGenericTracker_Success_MiddleText",
     "FirmwareWizard_UpdateGenericTracker_Success_LowerText", false, k_pchMore,
     &W::OnUpdateMoreFirmware, k_pchDone, &W::OnUpdateDeviceDone},
    {FirmwareWizard_State_GenericTracker_Fail, EPageMood::Failure,
     "FirmwareWizard_UpdateGenericTracker_Fail_Title", k_pchTrackerIcon,
     "FirmwareWizard_UpdateGenericTracker_Fail_UpperText",
     "FirmwareWizard_UpdateGenericTracker_Fail_MiddleText",
     "FirmwareWizard_UpdateGenericTracker_Fail_LowerText", false, k_pchRetry,
     &W::OnRestartCheckForGenericTrackerWithSerialNumberTarget, k_pchCancel,
     &W::OnCancelGenericTrackerUpdate},
    {FirmwareWizard_State_BaseStation_WiredStart, EPageMood::Plain,
     "FirmwareWizard_UpdateBasestation_Start_Title", nullptr,
     "FirmwareWizard_UpdateBasestation_Start_UpperText",
     "FirmwareWizard_UpdateBasestation_Start_MiddleText",
     "FirmwareWizard_UpdateBasestation_Start_LowerText", false, nullptr, nullptr, k_pchCancel,
     &W::OnCancelBaseStationUpdate, &W::OnStartCheckForBaseStationDisk},
    {FirmwareWizard_State_BaseStation_WiredProgress, EPageMood::Plain,
     "FirmwareWizard_UpdateBasestation_Progress_Title", nullptr,
     "FirmwareWizard_UpdateBasestation_Progress_UpperText",
     "FirmwareWizard_UpdateBasestation_Progress_MiddleText",
     "FirmwareWizard_UpdateBasestation_Progress_LowerText", true, nullptr, nullptr, k_pchCancel,
     &W::OnCancelBaseStationUpdate, &W::OnStartUpdateBaseStationWithDriveTarget},
    {FirmwareWizard_State_BaseStation_WiredSuccess, EPageMood::Success,
     "FirmwareWizard_UpdateBasestation_Success_Title", nullptr,
     "FirmwareWizard_UpdateBasestation_Success_UpperText",
     "FirmwareWizard_UpdateBasestation_Success_MiddleText",
     "FirmwareWizard_UpdateBasestation_Success_LowerText", false, k_pchMore,
     &W::OnUpdateMoreFirmware, k_pchDone, &W::OnUpdateDeviceDone},
    {FirmwareWizard_State_BaseStation_WiredFail, EPageMood::Failure,
     "FirmwareWizard_UpdateBasestation_Fail_Title", nullptr,
     "FirmwareWizard_UpdateBasestation_Fail_UpperText",
     "FirmwareWizard_UpdateBasestation_Fail_MiddleText",
     "FirmwareWizard_UpdateBasestation_Fail_LowerText", false, k_pchRetry,
     &W::OnRestartCheckForBaseStationDisk, k_pchCancel, &W::OnCancelBaseStationUpdate},
    {FirmwareWizard_State_BaseStation_WirelessStart, EPageMood::Plain,
     "FirmwareWizard_UpdateBasestation_Wireless_Title", nullptr,
     "FirmwareWizard_UpdateBasestation_Wireless_UpperText",
     "FirmwareWizard_UpdateBasestation_Wireless_MiddleText",
     "FirmwareWizard_UpdateBasestation_Wireless_LowerText", false,
     "FirmwareWizard_UpdateBasestation_Continue", &W::OnContinueBaseStationWirelessUpdate,
     k_pchCancel, &W::OnCancelBaseStationUpdate},
    {FirmwareWizard_State_BaseStation_WirelessProgress, EPageMood::Plain,
     "FirmwareWizard_UpdateBasestation_WirelessProgress_Title", nullptr,
     "FirmwareWizard_UpdateBasestation_WirelessProgress_UpperText",
     "FirmwareWizard_UpdateBasestation_WirelessProgress_MiddleText",
     "FirmwareWizard_UpdateBasestation_WirelessProgress_LowerText", true, nullptr, nullptr, nullptr,
     nullptr, &W::OnNextBaseStationWirelessUpdate},
    // Its middle text and first button depend on the station.
    {FirmwareWizard_State_BaseStation_WirelessSuccess, EPageMood::Success,
     "FirmwareWizard_UpdateBasestationWireless_Success_Title", nullptr,
     "FirmwareWizard_UpdateBasestationWireless_Success_UpperText", nullptr,
     "FirmwareWizard_UpdateBasestationWireless_Success_LowerText", false, k_pchMore,
     &W::OnUpdateMoreFirmware, k_pchDone, &W::OnUpdateDeviceDone},
    // Its middle and lower texts and its Retry depend on the failure.
    {FirmwareWizard_State_BaseStation_WirelessFail, EPageMood::Failure,
     "FirmwareWizard_UpdateBasestationWireless_Fail_Title", nullptr,
     "FirmwareWizard_UpdateBasestationWireless_Fail_UpperText", nullptr, nullptr, false, nullptr,
     nullptr, k_pchCancel, &W::OnCancelBaseStationUpdate},
};

/// The wireless failures whose reason is known: they say what happened and offer only Cancel,
/// or Retry where the user can put it right.
struct WirelessFailPage_t {
    EFirmwareFailure eFailure;
    const char* pchMiddle;
    // Drives both the Retry button and the wording of the lower text, so the two can't disagree.
    // False leaves just the Cancel button that the state's row supplies.
    bool bRetry;
};
constexpr WirelessFailPage_t k_wirelessFailPages[] = {
    {FirmwareWizard_Failure_WirelessUpdateNonceRejected,
     "FirmwareWizard_UpdateBasestationWireless_Fail_NonceRejected", false},
    {FirmwareWizard_Failure_WirelessUpdatePairingLockout,
     "FirmwareWizard_UpdateBasestationWireless_Fail_PairingLockout", false},
    {FirmwareWizard_Failure_WirelessUpdateVersionRejected,
     "FirmwareWizard_UpdateBasestationWireless_Fail_VersionRejected", false},
    {FirmwareWizard_Failure_WirelessUpdateBaseStuckInDFU,
     "FirmwareWizard_UpdateBasestationWireless_Fail_BaseStuckInDFU", false},
    {FirmwareWizard_Failure_WirelessUpdateUSBConnected,
     "FirmwareWizard_UpdateBasestationWireless_Fail_USBConnected", true},
    {FirmwareWizard_Failure_WirelessUpdateBaseNeedsPowerCycle,
     "FirmwareWizard_UpdateBasestationWireless_Fail_BaseNeedsPowerCycle", true},
    {FirmwareWizard_Failure_WirelessUpdateNotTaken,
     "FirmwareWizard_UpdateBasestationWireless_Fail_NotTaken", true},
    // Nothing went over the air: the installation's file is at fault, not the radio's reach.
    {FirmwareWizard_Failure_BinNotInManifest, "FirmwareWizard_Failure_BinNotInManifest", true},
    {FirmwareWizard_Failure_BinNotOnDisk, "FirmwareWizard_Failure_BinNotOnDisk", true},
    {FirmwareWizard_Failure_BinEmpty, "FirmwareWizard_Failure_BinEmpty", true},
    {FirmwareWizard_Failure_BinDamaged, "FirmwareWizard_Failure_BinDamaged", true},
};

// Keeps null tokens away from the translator: a null pointer gives an empty QString, and the page
// then hides the matching label or button.
QString TrOrEmpty(const char* pchToken) {
    return pchToken ? Tr(pchToken) : QString();
}

} // namespace

// Gives 1 or 2, or 0 when no station of a known generation is found. The target decides if it can;
// otherwise the first device that maps to 1 or 2 does. With no target and devices that map to 0, 2
// and 1, the result is 2.
int CQVRFirmwareWizard::GetPageBaseStationGeneration() const {
    const auto generation = [](const FirmwareDeviceRecord* pRecord) {
        // A null record counts as generation 0, so m_pTarget may be null here. Other values, such
        // as 3, also become 0, which leaves callers with just 1, 2 or unknown to handle.
        const int nGeneration = pRecord ? GetBaseStationGeneration(pRecord->hardwareId) : 0;
        return nGeneration == 1 || nGeneration == 2 ? nGeneration : 0;
    };
    if (const int nGeneration = generation(m_pTarget))
        return nGeneration;
    // Reached with no target or with one of unknown generation. The order of m_devices matters: if
    // both generations are in the list, the first one sets the page.
    for (const auto& pRecord : m_devices)
        if (const int nGeneration = generation(pRecord.get()))
            return nGeneration;
    return 0;
}

// Returns the slot to run after the page shows, or null when there is none. The row's values go
// into a new page first and the switch changes them afterwards, so a case may overwrite or clear
// what the row set, and nothing carries over from the page before.
CQVRFirmwareWizard::FollowUpSlot_t CQVRFirmwareWizard::ApplyStatePage(EFirmwareWizardState eState) {
    const StatePageContent_t* pContent = nullptr;
    for (const StatePageContent_t& content : k_statePages)
        if (content.eState == eState)
            pContent = &content;
    // A state without a row leaves the state page as it was, and the null result tells the caller
    // there is nothing to follow up.
    if (!pContent)
        return nullptr;

    const int nGeneration = GetPageBaseStationGeneration();
    FirmwareWizardPage page;
    page.success = pContent->eMood == EPageMood::Success;
    page.failure = pContent->eMood == EPageMood::Failure;
    // The translator returns the token itself when it finds no translation, so a missing entry
    // shows up as the raw token and not as an empty title.
    page.title = Tr(pContent->pchTitle);
    // A row's own icon wins. Without one, generation 1 gives the base10 picture, generation 2 the
    // base20 one, and 0 falls through to the plain base picture.
    page.icon = pContent->pchIcon  ? QString::fromLatin1(pContent->pchIcon)
                : nGeneration == 1 ? QStringLiteral("icons:scan_base10.png")
                : nGeneration == 2 ? QStringLiteral("icons:scan_base20_b.png")
                                   : QStringLiteral("icons:update_base.png");
    page.busy = pContent->bBusy;
    page.upperText = TrOrEmpty(pContent->pchUpper);
    page.middleText = TrOrEmpty(pContent->pchMiddle);
    page.lowerText = TrOrEmpty(pContent->pchLower);
    page.button1Text = TrOrEmpty(pContent->pchButton1);
    page.button1Slot = pContent->pfnButton1;
    page.button2Text = TrOrEmpty(pContent->pchButton2);
    page.button2Slot = pContent->pfnButton2;

    switch (eState) {
    case FirmwareWizard_State_Controller_Start:
    case FirmwareWizard_State_Controller_Fail:
        // The link needs an index to point at, so a missing target or one without an index keeps
        // the row's empty upper text. With index 3 the text becomes Identify Controller and the
        // link ends in index=3.
        if (m_pTarget && m_pTarget->index != FirmwareDeviceRecord::k_unNoIndex) {
            page.upperText = Tr("Identify Controller");
            page.upperLink =
                QStringLiteral("statuspanel://identifycontroller/?index=%1").arg(m_pTarget->index);
        }
        break;
    case FirmwareWizard_State_BaseStation_WirelessSuccess:
        // Unlike the picture, this text has just two forms, so an unknown generation gets the same
        // one as generation 1.
        page.middleText = Tr(
            nGeneration == 2 ? "FirmwareWizard_UpdateBasestationWireless_Success_MiddleText_BS20"
                             : "FirmwareWizard_UpdateBasestationWireless_Success_MiddleText_BS10");
        // After a base-station recovery the offer to update more devices goes away and Done
        // remains. Text and slot are cleared together so that the hidden button has no action
        // left.
        if (m_pTarget && m_pTarget->recoveryType == FirmwareRecovery_BaseStation) {
            page.button1Text.clear();
            page.button1Slot = nullptr;
        }
        break;
    case FirmwareWizard_State_BaseStation_WirelessFail: {
        const WirelessFailPage_t* pKnown = nullptr;
        // Like the state lookup, this keeps the last match. A failure without a row leaves pKnown
        // null and gets the general texts below.
        for (const WirelessFailPage_t& known : k_wirelessFailPages)
            if (known.eFailure == m_eFailure)
                pKnown = &known;
        // Failures without a row offer Retry; a known one replaces this with its own flag. A
        // rejected nonce, for example, sets it to false, so the page gets the ClickCancel line and
        // no first button.
        bool bRetry = true;
        if (pKnown) {
            page.middleText = Tr(pKnown->pchMiddle);
            bRetry = pKnown->bRetry;
        } else if (CQBaseStationController::Instance()->IsLinkBoxRadio()) {
            // The general advice depends on whether the base-station controller reports a link box
            // radio, and both wordings have a variant for generation 2. An unknown generation
            // shares the other variant.
            page.middleText = Tr(
                nGeneration == 2
                    ? "FirmwareWizard_UpdateBasestationWireless_Fail_MiddleText_UsingLinkBox_BS20"
                    : "FirmwareWizard_UpdateBasestationWireless_Fail_MiddleText_UsingLinkBox");
        } else {
            page.middleText = Tr(
                nGeneration == 2 ? "FirmwareWizard_UpdateBasestationWireless_Fail_MiddleText_BS20"
                                 : "FirmwareWizard_UpdateBasestationWireless_Fail_MiddleText");
        }
        page.lowerText = Tr(bRetry ? "FirmwareWizard_UpdateBasestationWireless_Fail_ClickRetry"
                                   : "FirmwareWizard_UpdateBasestationWireless_Fail_ClickCancel");
        if (bRetry) {
            page.button1Text = Tr(k_pchRetry);
            page.button1Slot = &W::OnRestartWirelessBaseStationUpdate;
        }
        break;
    }
    default:
        break;
    }
    // Handed over once, after the changes above, so the widget gets the adjusted values and not
    // the bare row.
    m_pStatePage->SetPage(page);
    return pContent->pfnFollowUp;
}
