// The headset display's actions: direct mode, the refresh rate, the headset view and the
// performance graph, and the compositor's window.

#include "statuspanel/core/actionprompts.h"
#include "statuspanel/core/refreshratestep.h"
#include "statuspanel/core/statuspanelcontroller.h"

#include "statuspanel/diagnostics/headsetview/window/headsetviewwindow.h"

#include "statuspanel/window/dismissablewarnings.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "tandril/headsetview.h"
#include "tandril/scenemixer.h"
#include "tandril/tandril_api.h"
#include "vrcommon/names/enumnames.h"
#include "vrcore/log.h"

#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

constexpr const char* k_pchDirectMode = "direct_mode";
constexpr const char* k_pchLumetra = "lumetra";
constexpr vr::TrackedDeviceIndex_t k_unHeadset = vr::k_unTrackedDeviceIndex_Hmd;
// Milliseconds between asking the compositor to come to the front and checking the status again.
constexpr int k_nCheckStatusAfterFrontMs = 150;

// These numbers are written to the "mirrorViewDisplayMode" setting, so changing one would give
// stored choices another meaning.
enum EHeadsetViewDisplayMode : int {
    HeadsetViewDisplayMode_Docked = 0,
    HeadsetViewDisplayMode_Window = 1,
    HeadsetViewDisplayMode_Fullscreen = 2,
};

// Adding a half and cutting off the fraction rounds to the nearest whole number for values from
// zero up: 89.6 becomes 90 and 72.4 becomes 72.
int RoundToInt(double dValue) {
    return int(dValue + 0.5);
}

/// Adds the headset's display to the list of those that direct mode takes, unless listed.
void RememberHeadsetDisplay(vr::IVRSettings& settings) {
    vr::IVRSystem* pSystem = vr::VRSystem();
    if (!pSystem) {
        LogInfo("Failed to read device vid/pid.\n");
        return;
    }
    vr::ETrackedPropertyError eError = vr::TrackedProp_Success;
    const int32_t nVendor =
        pSystem->GetInt32TrackedDeviceProperty(k_unHeadset, vr::Prop_EdidVendorID_Int32, &eError);
    // Without a vendor id there is nothing to compare or store, so the list stays as it is.
    if (eError != vr::TrackedProp_Success)
        return;
    const int32_t nProduct =
        pSystem->GetInt32TrackedDeviceProperty(k_unHeadset, vr::Prop_EdidProductID_Int32);
    const int32_t nCount = settings.GetInt32(k_pchDirectMode, "count");
    for (int32_t nEntry = 0; nEntry < nCount; ++nEntry) {
        const std::string sEntry = std::to_string(nEntry);
        // An entry matches only when both ids agree, since one vendor can have several products in
        // the list.
        if (settings.GetInt32(k_pchDirectMode, ("edidVid" + sEntry).c_str()) == nVendor &&
            settings.GetInt32(k_pchDirectMode, ("edidPid" + sEntry).c_str()) == nProduct)
            return;
    }
    // Entries are numbered from 0, so the count is also the next free number: with a count of 2
    // the display is stored as "edidVid2" and "edidPid2", and the count becomes 3. A negative
    // stored count is treated as 0.
    const std::string sEntry = std::to_string(std::max(nCount, 0));
    settings.SetInt32(k_pchDirectMode, ("edidVid" + sEntry).c_str(), nVendor);
    settings.SetInt32(k_pchDirectMode, ("edidPid" + sEntry).c_str(), nProduct);
    // The count is raised after both ids are written, so a reader that goes by the count does not
    // meet a half-written entry.
    settings.SetInt32(k_pchDirectMode, "count", std::max(nCount, 0) + 1);
}

/// The headset's refresh rates, ascending; empty when it reports none.
std::vector<float> ReadAvailableRefreshRates(vr::IVRSystem& system) {
    vr::ETrackedPropertyError eError = vr::TrackedProp_Success;
    // The first call passes no buffer and only asks for the size. A property that holds values
    // answers TrackedProp_BufferTooSmall and gives the bytes needed; with another answer the list
    // stays empty.
    const uint32_t unBytes = system.GetArrayTrackedDeviceProperty(
        k_unHeadset, vr::Prop_DisplayAvailableFrameRates_Float_Array, vr::k_unFloatPropertyTag,
        nullptr, 0, &eError);
    std::vector<float> rates;
    if (eError == vr::TrackedProp_BufferTooSmall) {
        rates.resize(unBytes / sizeof(float));
        const uint32_t unRead = system.GetArrayTrackedDeviceProperty(
            k_unHeadset, vr::Prop_DisplayAvailableFrameRates_Float_Array, vr::k_unFloatPropertyTag,
            rates.data(), uint32_t(rates.size() * sizeof(float)), &eError);
        // Cuts the list to what the second call really delivered, so 12 bytes leave 3 rates, or
        // empties it when that call failed. Otherwise zeros from the first resize could pass for
        // rates.
        rates.resize(eError == vr::TrackedProp_Success ? unRead / sizeof(float) : 0);
    }
    // Sorted here so that callers can rely on ascending order, whatever order the headset reports.
    std::ranges::sort(rates);
    return rates;
}

/// Writes one of the headset view's settings; a failure is logged and changes nothing else.
template <typename Setter>
void PersistHeadsetViewSetting(const char* pchFailure, Setter set) {
    // The setter receives the address of this error and passes it to the settings call, which lets
    // one function serve settings of different types. The failure text needs exactly one %s, for
    // the error's name.
    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    set(&eError);
    if (eError != vr::VRSettingsError_None)
        LogWithLevel(LogLevel_Error, pchFailure, EVRSettingsErrorToString(eError));
}

// Turns the eye mode stored as "mirrorViewEye" into the view's crop, mode and blend range: 0 is
// left, 1 is right, 2 is both uncropped, 3 and 4 are both, cropped and blended. Another number, or
// no view interface, changes nothing in the view.
void ConfigureHeadsetViewEye(int nEyeMode) {
    vr::IVRHeadsetView* pView = vr::VRHeadsetView();
    if (!pView)
        return;
    switch (nEyeMode) {
    case 0:
        pView->SetHeadsetViewCropped(true);
        pView->SetHeadsetViewMode(vr::HeadsetViewMode_Left);
        break;
    case 1:
        pView->SetHeadsetViewCropped(true);
        pView->SetHeadsetViewMode(vr::HeadsetViewMode_Right);
        break;
    case 2:
        pView->SetHeadsetViewCropped(false);
        pView->SetHeadsetViewMode(vr::HeadsetViewMode_Both);
        break;
    case 3:
        pView->SetHeadsetViewCropped(true);
        pView->SetHeadsetViewMode(vr::HeadsetViewMode_Both);
        // Modes 3 and 4 differ in this range alone: here it is the last tenth, 0.9 to 1.0, and in
        // mode 4 the first, 0.0 to 0.1.
        pView->SetHeadsetViewBlendRange(0.9f, 1.0f);
        break;
    case 4:
        pView->SetHeadsetViewCropped(true);
        pView->SetHeadsetViewMode(vr::HeadsetViewMode_Both);
        pView->SetHeadsetViewBlendRange(0.0f, 0.1f);
        break;
    default:
        break;
    }
}

} // namespace

// With bShowUI the user is asked first, and a no leaves everything as it was. The restart has to
// stay last, so that the system comes up with the settings written here.
void CQStatusPanelController::ChangeDirectMode(bool bEnable, bool bShowUI) {
    if (bShowUI &&
        !AskWithInformationBox(
            "MonitorController_SwitchDirectMode_Header",
            TranslateControllerText(bEnable ? "MonitorController_EnableDirectMode_Text"
                                            : "MonitorController_DisableDirectMode_Text")))
        return;
    vr::IVRSettings* pSettings = vr::VRSettings();
    if (!pSettings) {
        LogInfo("Failed to initialize settings.\n");
        return;
    }
    pSettings->SetBool(k_pchDirectMode, "enable", bEnable);
    RememberHeadsetDisplay(*pSettings);
    // Clears an earlier dismissal of the extended-mode warning, because the setting it was about
    // has just been changed.
    CQVRStatusController::Instance()->ResetDismissedWarning(
        DismissableWarning_DisplayInExtendedMode);
    RestartSystem();
}

// Moves the headset one step up in its refresh rates and restarts the system. It does not wrap
// round to the lowest rate. All checks on the headset come before the first write, so when one
// fails the settings are untouched.
void CQStatusPanelController::OnSwitchRefreshRate() {
    qDebug("CQStatusPanelController::OnSwitchRefreshRate");
    vr::IVRSystem* pSystem = vr::VRSystem();
    vr::IVRSettings* pSettings = vr::VRSettings();
    if (!pSystem || !pSettings) {
        LogWithLevel(LogLevel_Error, "Missing required Tandril interfaces!\n");
        return;
    }
    vr::ETrackedPropertyError eError = vr::TrackedProp_Success;
    const bool bMultiple = pSystem->GetBoolTrackedDeviceProperty(
        k_unHeadset, vr::Prop_DisplaySupportsMultipleFramerates_Bool, &eError);
    // A missing headset is told apart from one that has a single rate, so that the log names the
    // right cause.
    if (eError == vr::TrackedProp_UnknownProperty ||
        pSystem->GetTrackedDeviceClass(k_unHeadset) == vr::TrackedDeviceClass_Invalid) {
        LogWithLevel(LogLevel_Error, "Failed to get property container for headset!\n");
        return;
    }
    if (eError != vr::TrackedProp_Success || !bMultiple) {
        LogWithLevel(LogLevel_Error, "Headset does not support multiple framerates!\n");
        return;
    }
    const std::vector<float> rates = ReadAvailableRefreshRates(*pSystem);
    // The headset may claim several rates and still list fewer than two, which leaves no step to
    // take.
    if (rates.size() < 2)
        return;
    const float flFrequency = pSystem->GetFloatTrackedDeviceProperty(
        k_unHeadset, vr::Prop_DisplayFrequency_Float, &eError);
    // The negated comparison also refuses a frequency that is not a number, because such a value
    // compares false with everything; "flFrequency <= 0" would let it through.
    if (eError != vr::TrackedProp_Success || !(flFrequency > 0.0f)) {
        LogWithLevel(LogLevel_Error, "Invalid headset display frequency reported: %f\n",
                     eError == vr::TrackedProp_Success ? double(flFrequency) : 0.0);
        return;
    }
    // The result holds one of three types. The unknown and the highest rate both return below, so
    // the std::get after them finds a NextRefreshRate_t and cannot throw.
    const RefreshRateStep_t step = FindNextRefreshRate(rates, flFrequency);
    if (std::holds_alternative<UnknownRefreshRate_t>(step)) {
        LogWithLevel(LogLevel_Error,
                     "Couldn't determine current display mode from current and available "
                     "frequencies!\n  Current=%f Available=%s\n",
                     double(flFrequency), JoinRefreshRates(rates).c_str());
        return;
    }
    if (std::holds_alternative<HighestRefreshRate_t>(step)) {
        LogWithLevel(LogLevel_Error, "Already at maximum refresh rate: %f!\n", double(flFrequency));
        return;
    }
    const float flNewRate = std::get<NextRefreshRate_t>(step).flRate;
    LogInfo("Switching headset refresh rate from %d to %d.\n", RoundToInt(flFrequency),
            RoundToInt(flNewRate));
    pSettings->SetFloat(k_pchLumetra, "preferredRefreshRate", flNewRate);

    // A render scale set by hand was chosen for the old rate, so it is adjusted to the new one.
    // When CompensateRenderScale gives no value the scale stays as it is, but the new refresh rate
    // still applies.
    if (pSettings->GetBool(k_pchLumetra, "supersampleManualOverride")) {
        const float flScale = pSettings->GetFloat(k_pchLumetra, "supersampleScale");
        if (const std::optional<float> newScale =
                CompensateRenderScale(flFrequency, flNewRate, flScale)) {
            // The scale is a factor and the log shows percent: 1.5 is logged as 150%.
            LogInfo("Adjusting overridden render scale from %d%% to %d%% to compensate.\n",
                    RoundToInt(flScale * 100.0), RoundToInt(*newScale * 100.0));
            pSettings->SetFloat(k_pchLumetra, "supersampleScale", *newScale);
        } else {
            LogWithLevel(LogLevel_Error,
                         "Leaving overridden render scale alone since it is currently outside "
                         "the normal range! Value: %f\n",
                         double(flScale));
        }
    }
    RestartSystem();
}

// Changes to visibility, display mode and eye all pass through here. It sets up the eye, hides the
// view where it no longer belongs, shows it where it does, stores the choice if asked and updates
// the members last. The steps before that compare the new values with the old members.
void CQStatusPanelController::SetHeadsetViewState(bool bVisible, int nDisplayMode, int nEyeMode,
                                                  bool bPersist) {
    // Worked out before m_nHeadsetViewEyeMode is overwritten, because it is needed again at the
    // end for the signal.
    const bool bEyeChanged = nEyeMode != m_nHeadsetViewEyeMode;
    if (bEyeChanged)
        ConfigureHeadsetViewEye(nEyeMode);

    const LumetraSystemState_t eState = GetSystemState();
    // Off, and the run of states from Shutdown to UnpauseRequested, count as not showing. The
    // range test depends on the order of the enum's values. In those states both places below are
    // hidden, whatever bVisible says.
    const bool bSystemShows =
        eState != LumetraSystemState_Off &&
        !(eState >= LumetraSystemState_Shutdown && eState <= LumetraSystemState_UnpauseRequested);
    const bool bInWindow = bSystemShows && bVisible &&
                           (nDisplayMode == HeadsetViewDisplayMode_Window ||
                            nDisplayMode == HeadsetViewDisplayMode_Fullscreen);
    const bool bDocked = bSystemShows && bVisible && nDisplayMode == HeadsetViewDisplayMode_Docked;
    // Hiding comes before showing, so that a switch between the status window and the separate
    // window never has the view in both at once.
    if (m_pStatusWindow && !bDocked)
        m_pStatusWindow->SetHeadsetViewVisible(false);
    if (m_pHeadsetViewWindow && !bInWindow)
        m_pHeadsetViewWindow->hide();
    if (m_pStatusWindow && bDocked)
        m_pStatusWindow->SetHeadsetViewVisible(true);
    if (bInWindow)
        ShowHeadsetViewWindow(nDisplayMode == HeadsetViewDisplayMode_Fullscreen);

    // Saves what was asked for and not what is on screen: with the system off, a bVisible of true
    // is still stored as true. Each of the three writes goes ahead even if another one fails.
    if (vr::IVRSettings* pSettings = vr::VRSettings(); bPersist && pSettings) {
        PersistHeadsetViewSetting("Failed to save mirror view visibility setting: %s\n",
                                  [&](vr::EVRSettingsError* peError) {
                                      pSettings->SetBool(k_pchLumetra, "showMirrorView", bVisible,
                                                         peError);
                                  });
        PersistHeadsetViewSetting("Failed to save mirror view display mode setting: %s\n",
                                  [&](vr::EVRSettingsError* peError) {
                                      pSettings->SetInt32(k_pchLumetra, "mirrorViewDisplayMode",
                                                          nDisplayMode, peError);
                                  });
        PersistHeadsetViewSetting(
            "Failed to save mirror view eye setting: %s\n", [&](vr::EVRSettingsError* peError) {
                pSettings->SetInt32(k_pchLumetra, "mirrorViewEye", nEyeMode, peError);
            });
    }
    // Remembers where to return to after full screen: going from Docked (0) to Fullscreen (2)
    // keeps 0. A further full-screen request must not store 2 here, or leaving full screen would
    // lead straight back to it.
    if (nDisplayMode == HeadsetViewDisplayMode_Fullscreen &&
        m_nHeadsetViewDisplayMode != HeadsetViewDisplayMode_Fullscreen)
        m_nHeadsetViewPreviousDisplayMode = m_nHeadsetViewDisplayMode;
    // The members change only now, because ShowHeadsetViewWindow and the comparisons above read
    // the former values.
    m_bHeadsetViewVisible = bVisible;
    m_nHeadsetViewDisplayMode = nDisplayMode;
    m_nHeadsetViewEyeMode = nEyeMode;
    // Emitted after the members are set, so that a directly connected slot that reads them sees
    // the new eye mode.
    if (bEyeChanged)
        emit SIG_HeadsetViewEyeChanged();
}

// Makes the window on first use and keeps it, so the signals are connected once. It must run
// before m_bHeadsetViewVisible is updated, since it tells by that member whether the view was
// hidden until now.
void CQStatusPanelController::ShowHeadsetViewWindow(bool bFullscreen) {
    if (!m_pHeadsetViewWindow) {
        m_pHeadsetViewWindow = new CQHeadsetViewWindow(nullptr);
        CQHeadsetViewWindow* pWindow = m_pHeadsetViewWindow;
        // Builds a slot for one of the window's signals. The visibility is fixed when connecting,
        // but the display mode comes from a callable that runs when the signal arrives, and the
        // eye mode is read then too. Leaving full screen depends on this, as its target is not
        // known earlier.
        const auto request = [this](bool bVisible, auto displayMode) {
            return [this, bVisible, displayMode] {
                SetHeadsetViewState(bVisible, displayMode(), m_nHeadsetViewEyeMode, true);
            };
        };
        // Wraps a constant mode as a callable, so that request can treat fixed and late-read modes
        // alike.
        const auto fixed = [](int nMode) { return [nMode] { return nMode; }; };
        connect(pWindow, &CQHeadsetViewWindow::SIG_ShouldEnterFullscreen, this,
                request(true, fixed(HeadsetViewDisplayMode_Fullscreen)));
        connect(pWindow, &CQHeadsetViewWindow::SIG_ShouldDock, this,
                request(true, fixed(HeadsetViewDisplayMode_Docked)));
        connect(pWindow, &CQHeadsetViewWindow::SIG_ShouldExitFullscreen, this,
                request(true, [this] { return m_nHeadsetViewPreviousDisplayMode; }));
        // Closing the window is stored as hidden with Window as the mode, so the next show opens a
        // plain window even after full screen.
        connect(pWindow, &QDialog::finished, this,
                request(false, fixed(HeadsetViewDisplayMode_Window)));
    }
    m_pHeadsetViewWindow->show();
    // Only a view that was hidden is raised, restored from minimized and activated. A change of
    // mode or eye in a visible view does not take the focus from other windows.
    if (!m_bHeadsetViewVisible) {
        m_pHeadsetViewWindow->raise();
        m_pHeadsetViewWindow->setWindowState(m_pHeadsetViewWindow->windowState() &
                                             ~Qt::WindowMinimized);
        m_pHeadsetViewWindow->activateWindow();
    }
    m_pHeadsetViewWindow->SetFullscreen(bFullscreen);
}

// Changes the visibility alone: the remembered display mode and eye are passed back in, so the
// view returns where it was last.
void CQStatusPanelController::OnShowHeadsetView() {
    qDebug("CQStatusPanelController::OnShowHeadsetView");
    SetHeadsetViewState(true, m_nHeadsetViewDisplayMode, m_nHeadsetViewEyeMode, true);
}

void CQStatusPanelController::OnHideHeadsetView() {
    qDebug("CQStatusPanelController::OnHideHeadsetView");
    SetHeadsetViewState(false, m_nHeadsetViewDisplayMode, m_nHeadsetViewEyeMode, true);
}

// Updates the window first and regardless of the settings, so the graph changes even when nothing
// can be stored. With bPersist false the stored choice stays, as for a temporary change.
void CQStatusPanelController::SetPerfGraphVisible(bool bVisible, bool bPersist) {
    if (m_pStatusWindow)
        m_pStatusWindow->SetPerfGraphVisible(bVisible);
    vr::IVRSettings* pSettings = vr::VRSettings();
    if (!bPersist || !pSettings)
        return;
    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    pSettings->SetBool(k_pchLumetra, "showPerfGraph", bVisible, &eError);
    if (eError != vr::VRSettingsError_None)
        LogWithLevel(LogLevel_Error, "Failed to save perf graph visibility setting: %s\n",
                     EVRSettingsErrorToString(eError));
}

void CQStatusPanelController::OnShowPerfGraph() {
    qDebug("CQStatusPanelController::OnShowPerfGraph");
    SetPerfGraphVisible(true, true);
}

void CQStatusPanelController::OnHidePerfGraph() {
    qDebug("CQStatusPanelController::OnHidePerfGraph");
    SetPerfGraphVisible(false, true);
}

void CQStatusPanelController::MakeCompositorFullscreen() {
    auto* pCompositor =
        static_cast<vr::ISceneMixer*>(vr::VR_GetGenericInterface(vr::ISceneMixer_Version, nullptr));
    if (!pCompositor) {
        TellWithInformationBox(
            "MonitorController_Information_Title",
            TranslateControllerText("MonitorController_NotAbleToMakeCompositorFullscreen"));
        return;
    }
    pCompositor->RequestBringToFront();
    // The status controller is the timer's context object, so the call is dropped if that object
    // is destroyed before the 150 ms are over.
    QTimer::singleShot(k_nCheckStatusAfterFrontMs, CQVRStatusController::Instance(),
                       &CQVRStatusController::OnCheckStatusNow);
}
