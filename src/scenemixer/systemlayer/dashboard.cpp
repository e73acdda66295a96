/*
 * Turns input actions, mailbox messages and system events into JSON requests to the dashboard's
 * mailbox or to a streaming link's. Init has to resolve the action handles before ProcessActions
 * can read anything, since a handle of 0 reads as inactive. Volume and microphone presses are only
 * counted by ProcessActions and take effect in ApplyAudioRequests. Tutorial state crosses threads
 * in atomics and a mutex, and a second mutex guards the last summon, which a report of a hidden
 * dashboard can send once more.
 */
#include "scenemixer/systemlayer/dashboard.h"

#include "tandril/applications.h"
#include "tandril/chaperone.h"
#include "tandril/input.h"
#include "tandril/internal/chaperoneinternal.h"
#include "tandril/paths.h"
#include "tandril/settings.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/hostsystem/audiodevices.h"
#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcommon/paths/systemvalues.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcommon/sharedstate/globalevents.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

using namespace vr;

namespace {

constexpr char k_pchLinkMailbox[] = "trl";
constexpr char k_pchEnvironmentsKey[] = "tandril.tool.lumetra_environments";
// Counted once for each ProcessActions call while a volume button is held, so 200 calls take the
// volume from 0 to 1.
constexpr float k_flVolumeStep = 0.005f;
constexpr double k_flTutorialDelaySeconds = 0.1;

bool ReadBoolSetting(const char* pchSection, const char* pchKey) {
    IVRSettings* pSettings = vr_internal::VRSettings();
    return pSettings && pSettings->GetBool(pchSection, pchKey);
}

// Each failure, an unresolved handle among them, gives zeroed data. Its bActive is false, so
// callers need no error check of their own.
DigitalActionData_t ReadDigital(VRActionHandle_t ulAction) {
    DigitalActionData_t data{};
    IVRInput* pInput = vr_internal::VRInput();
    if (ulAction == 0 || !pInput ||
        pInput->GetDigitalActionData(ulAction, &data, sizeof(data), 0) != VRInputError_None)
        return {};
    return data;
}

/// The device that drove the action, or 0.
VRInputValueHandle_t DrivingDevice(const DigitalActionData_t& data) {
    OriginTrackedDeviceInfo_t info{};
    // bActive is tested first: it is set only by a read that went through the input interface,
    // which is therefore there when it is used here.
    if (!data.bActive || vr_internal::VRInput()->GetOriginTrackedDeviceInfo(
                             data.ulActiveOrigin, &info, sizeof(info)) != VRInputError_None)
        return 0;
    return info.ulDevicePath;
}

// True once for each press: while the button is held bChanged is false, and on release bState is
// false.
bool IsRisingEdge(const DigitalActionData_t& data) {
    return data.bActive && data.bChanged && data.bState;
}

// Takes twelve numbers either in one flat array or nested in rows, such as three arrays of four.
// Another count, values that JsonToFloats refuses or a matrix that is not finite give nothing, so
// a malformed message never moves the dashboard.
std::optional<HmdMatrix34_t> ReadTransform(const Json::Value& value) {
    std::array<float, 12> values{};
    Json::Value flat(Json::arrayValue);
    for (const Json::Value& row : JsonAsArray(value)) {
        if (row.isArray()) {
            for (const Json::Value& each : row)
                flat.append(each);
        } else {
            flat.append(row);
        }
    }
    if (flat.size() != values.size() || !JsonToFloats(flat, values))
        return std::nullopt;
    HmdMatrix34_t transform;
    // The values are in row order like the matrix itself, so they copy straight across: values[5]
    // becomes m[1][1].
    std::memcpy(transform.m, values.data(), sizeof(transform.m));
    return Matrix34_IsFinite(transform) ? std::optional(transform) : std::nullopt;
}

} // namespace

void CDashboard::Init() {
    IVRInput* pInput = vr_internal::VRInput();
    // Without the interface the handles keep their 0, which the readers take as no action.
    if (!pInput)
        return;
    const std::pair<VRActionSetHandle_t*, const char*> sets[] = {
        {&m_actions.ulSystemSet, "/actions/system"},
        {&m_actions.ulQuickRecenterSet, "/actions/quickrecenter"},
        {&m_actions.ulRoomSetupFloorSet, "/actions/roomsetup_floor"}};
    for (const auto& [pulHandle, pchPath] : sets)
        pInput->GetActionSetHandle(pchPath, pulHandle);
    const std::pair<VRActionHandle_t*, const char*> actions[] = {
        {&m_actions.ulSystemButtonChord, "/actions/system/in/SystemButtonChord"},
        {&m_actions.ulToggleDashboard, "/actions/system/in/ToggleDashboard"},
        {&m_actions.ulOpenDashboard, "/actions/system/in/OpenDashboard"},
        {&m_actions.ulCloseDashboard, "/actions/system/in/CloseDashboard"},
        {&m_actions.ulToggleRoomView, "/actions/system/in/ToggleRoomView"},
        {&m_actions.ulTakeScreenshot, "/actions/system/in/TakeScreenshot"},
        {&m_actions.ulVolumeUp, "/actions/system/in/VolumeUp"},
        {&m_actions.ulVolumeDown, "/actions/system/in/VolumeDown"},
        {&m_actions.ulMuteMicrophone, "/actions/system/in/MuteMicrophone"},
        {&m_actions.ulRecenter, "/actions/quickrecenter/in/Recenter"},
        {&m_actions.ulFloorFineAdjust, "/actions/roomsetup_floor/in/FloorFineAdjust"}};
    for (const auto& [pulHandle, pchPath] : actions)
        pInput->GetActionHandle(pchPath, pulHandle);
}

void CDashboard::ScheduleFirstStartTutorial() {
    IVRChaperoneInternal* pChaperone = vr_internal::VRChaperoneInternal();
    // All of these have to hold. DismissDashboardTutorial writes the last setting, so once a
    // tutorial has been dismissed later starts schedule none.
    if (!pChaperone || !pChaperone->IsUsingDriverProvidedChaperone() ||
        !ReadBoolSetting("dashboard", "enableDashboard") ||
        ReadBoolSetting("dashboard", "arcadeMode") ||
        ReadBoolSetting("lumetra", "haveStartedTutorialForNativeChaperoneDriver"))
        return;
    m_bTutorialPending = true;
    m_flTutorialRequestTime = GetSecondsSinceStart();
}

void CDashboard::RegisterHandlers(CVRMailbox& mailbox, CDebugCommandList& debugCommands) {
    // Kept for the reply that DismissDashboardTutorial sends long after the request came in, so
    // the mailbox has to outlive this use. The handlers capture this object, which likewise has to
    // outlive their registration.
    m_pMailbox = &mailbox;
    mailbox.RegisterHandler("link_action",
                            [this](const Json::Value& message) { OnLinkAction(message); });
    mailbox.RegisterHandler(
        "trigger_laser_mouse_haptic_vibration", [this](const Json::Value& message) {
            m_laserMouse.TriggerHapticVibration(
                JsonGetUint64(message, "overlay_handle"), JsonGetUint32(message, "cursor_index"),
                JsonGetDouble(message, "duration"), JsonGetFloat(message, "frequency"),
                JsonGetFloat(message, "amplitude"));
        });
    mailbox.RegisterHandler("set_laser_mouse_gamepad_focus", [this](const Json::Value& message) {
        VROverlayHandle_t ulOverlay = 0;
        // The lock is a temporary that ends with this statement, so it is not held while the laser
        // mouse is called.
        SharedOverlay_Find(*m_sharedState.Lock(), JsonGetString(message, "sOverlayKey"), ulOverlay);
        m_laserMouse.SetGamepadFocus(JsonGetBool(message, "enable"), 0, ulOverlay);
    });
    debugCommands.RegisterDebugCommand("system_dashboard_toggle", [this](const Json::Value&) {
        ToggleDashboard(0, "CSystemLayer::OnMbox_SystemDashboardToggle");
    });
    debugCommands.RegisterDebugCommand("hide_dashboard", [this](const Json::Value& message) {
        HideDashboard(JsonGetString(message, "reason"));
    });
}

void CDashboard::RegisterLateHandlers(CVRMailbox& mailbox) {
    mailbox.RegisterHandler("request_dashboard_tutorial",
                            [this](const Json::Value& message) { OnRequestTutorial(message); });
}

void CDashboard::OnLinkAction(const Json::Value& message) {
    PathHandle_t ulDevice = 0;
    // Without a path the device stays 0, which the summon passes on as no particular device.
    if (const std::string sPath = JsonGetString(message, "controller_path"); !sPath.empty())
        vr_internal::VRPaths()->StringToHandle(&ulDevice, sPath.c_str());
    const std::string sAction = JsonGetString(message, "action");
    if (sAction.empty())
        return LogWithLevel(LogLevel_Warning, "Missing action in link_action message\n");
    if (sAction == "open_dashboard") {
        // bFromAction is false because the request came from the link: both link checks then say
        // no, and the dashboard is summoned here instead of the action being sent back.
        OnOpenDashboardAction(ulDevice, false, "link_open_action",
                              ReadTransform(JsonMember(message, "dashboard_transform")));
    } else if (sAction == "close_dashboard") {
        HideDashboard("link_close_action");
        HideDashboard("close_dashboard_action");
    } else if (sAction == "toggle_dashboard") {
        ToggleDashboard(ulDevice, "link_toggle_action");
        DismissDashboardTutorial();
    }
}

void CDashboard::OnRequestTutorial(const Json::Value& message) {
    LogInfo("Dashboard tutorial requested\n");
    {
        // The whole message is kept because the reply needs it once the tutorial is dismissed. A
        // later request replaces one that is still waiting.
        const std::scoped_lock lock(m_tutorialRequestMutex);
        m_tutorialRequest = message;
    }
    m_bTutorialPending = true;
    // Written after the pending flag, since UpdateTutorial acts only when the flag is set and the
    // time is not 0.
    m_flTutorialRequestTime = GetSecondsSinceStart();
}

void CDashboard::GetActiveActionSets(std::vector<ActiveActionSet_t>& sets,
                                     uint32_t unSceneGraphInputFlags) const {
    sets.push_back({.ulActionSet = m_actions.ulSystemSet, .nPriority = 1});
    // The flags are compared as a whole, not bit by bit: 4 adds the recenter set and 1 the floor
    // set, but 5 would add neither.
    if (unSceneGraphInputFlags == 4)
        sets.push_back({.ulActionSet = m_actions.ulQuickRecenterSet, .nPriority = 1});
    if (unSceneGraphInputFlags == 1)
        sets.push_back({.ulActionSet = m_actions.ulRoomSetupFloorSet, .nPriority = 2});
}

// An empty result differs from 0, which is an active stick at rest.
std::optional<float> CDashboard::ReadFloorFineAdjust() const {
    AnalogActionData_t data{};
    IVRInput* pInput = vr_internal::VRInput();
    if (m_actions.ulFloorFineAdjust == 0 || !pInput ||
        pInput->GetAnalogActionData(m_actions.ulFloorFineAdjust, &data, sizeof(data), 0) !=
            VRInputError_None ||
        !data.bActive)
        return std::nullopt;
    return data.y;
}

void CDashboard::ProcessActions() {
    VR_TRACE_SCOPE("vr::CSystemLayer::ProcessActions", "%s", "");
    // Both edges count here, so IsRisingEdge does not fit: a press sets the behaviour flag and a
    // release clears it.
    if (const DigitalActionData_t chord = ReadDigital(m_actions.ulSystemButtonChord);
        chord.bActive && chord.bChanged)
        m_systemButtonDown.Set(chord.bState);

    // Passing true marks a real button press, which a streaming link may take over; the same holds
    // for open and close below.
    if (const DigitalActionData_t toggle = ReadDigital(m_actions.ulToggleDashboard);
        IsRisingEdge(toggle))
        OnToggleDashboardAction(DrivingDevice(toggle), true, "toggle_dashboard_action");
    if (const DigitalActionData_t open = ReadDigital(m_actions.ulOpenDashboard); IsRisingEdge(open))
        OnOpenDashboardAction(DrivingDevice(open), true, "open_dashboard_action", std::nullopt);
    if (const DigitalActionData_t close = ReadDigital(m_actions.ulCloseDashboard);
        IsRisingEdge(close))
        OnCloseDashboardAction(DrivingDevice(close), true, "close_dashboard_action");

    // While a link streams in environment 1 the press is ignored.
    if (IsRisingEdge(ReadDigital(m_actions.ulToggleRoomView)) &&
        !(IsLinkStreamActive() && GetLinkEnvironment() == 1)) {
        // Below a full scene fade the room view itself is toggled; from 1 up the stored setting is
        // flipped instead. The lock lasts only for the comparison, so ToggleRoomView runs without
        // it.
        if (m_sharedState.Lock()->flSceneFade < 1)
            m_roomView.ToggleRoomView();
        else if (IVRSettings* pSettings = vr_internal::VRSettings())
            pSettings->SetBool("camera", "enableConstructRoomView",
                               !pSettings->GetBool("camera", "enableConstructRoomView"));
    }

    const DigitalActionData_t up = ReadDigital(m_actions.ulVolumeUp);
    const DigitalActionData_t down = ReadDigital(m_actions.ulVolumeDown);
    // These count for as long as the button is held, not once for each press. With both held the
    // two steps cancel out.
    if (up.bActive && up.bState)
        ++m_nVolumeSteps;
    if (down.bActive && down.bState)
        --m_nVolumeSteps;
    // Only counted here, as the audio devices are used on the main thread.
    if (IsRisingEdge(ReadDigital(m_actions.ulMuteMicrophone)))
        ++m_nMicMuteToggles;

    if (IsRisingEdge(ReadDigital(m_actions.ulTakeScreenshot))) {
        LogInfo("Detected screenshot action, telling Dashboard to take a screenshot\n");
        PostGlobalEvent(VREvent_ScreenshotTriggered);
    }
    if (IsRisingEdge(ReadDigital(m_actions.ulRecenter))) {
        LogInfo("Recenter action triggered. Resetting zero pose\n");
        for (const ETrackingUniverseOrigin eOrigin :
             {TrackingUniverseSeated, TrackingUniverseStanding})
            vr_internal::VRChaperone()->ResetZeroPoseForOrigin(eOrigin);
    }
}

void CDashboard::ApplyAudioRequests() {
    // exchange takes the count and clears it in one step, so a press that the render thread adds
    // meanwhile is kept for the next call. Both counts are taken before the check for audio
    // devices, so without any the requests are dropped and do not pile up.
    const int32_t nSteps = m_nVolumeSteps.exchange(0);
    const int32_t nToggles = m_nMicMuteToggles.exchange(0);
    CVRAudioDevices* pAudio = VRAudioDevices();
    if (!pAudio || (nSteps == 0 && nToggles == 0))
        return;
    if (nSteps != 0) {
        const float flVolume = [pAudio] {
            VR_TRACE_SCOPE("CHmdDistort::RunFrame/GetMasterSoundVolume", "%s", "");
            return pAudio->GetDefaultVolume(EAudioFlow::Playback);
        }();
        VR_TRACE_SCOPE("CHmdDistort::RunFrame/SetMasterSoundVolume", "%s", "");
        // All steps since the last call are applied together: 0.5 with 6 steps becomes 0.53, while
        // 0.99 with 10 steps would be 1.04 and is held at 1.
        pAudio->SetDefaultVolume(EAudioFlow::Playback,
                                 std::clamp(flVolume + k_flVolumeStep * nSteps, 0.0f, 1.0f));
    }
    // Pairs of toggles cancel out: two presses between calls change nothing, and three flip the
    // mute once.
    if (nToggles % 2 != 0)
        pAudio->SetDefaultMuted(EAudioFlow::Recording,
                                !pAudio->IsDefaultMuted(EAudioFlow::Recording));
}

void CDashboard::SummonDashboard(VRInputValueHandle_t ulDevice, const std::string& sReason) {
    // A dashboard that already shows gets no message, and the laser mouse keeps its primary device
    // and its capture.
    if (::IsDashboardVisible())
        return;
    if (!m_sharedState.Lock()->bDashboardSummonAllowed) {
        LogInfo("Ignoring request to summon dashboard because it's disabled by the tutorial\n");
        return;
    }
    VROverlayHandle_t ulToastOwner = 0;
    // Summoning while a toast is displayed counts as answering it. Its owner is noted before the
    // interaction begins and becomes the message's overlay key below.
    if (m_notifications.IsOverlayToastDisplayed()) {
        ulToastOwner = m_notifications.GetCurrentToastOwner();
        m_notifications.BeginInteraction();
    }

    // Stays -1 when no device was given, when the lookup fails or when the index is out of range.
    // The message is sent in each of these cases.
    int32_t nDevice = -1;
    OriginTrackedDeviceInfo_t info{};
    if (ulDevice != 0 && vr_internal::VRInput() &&
        vr_internal::VRInput()->GetOriginTrackedDeviceInfo(ulDevice, &info, sizeof(info)) ==
            VRInputError_None &&
        info.unDevice < k_unMaxTrackedDeviceCount)
        nDevice = static_cast<int32_t>(info.unDevice);
    m_laserMouse.SetPrimaryDevice(ulDevice);
    m_laserMouse.ClearInputCapture();

    Json::Value message;
    message["type"] = "show_dashboard_requested";
    message["tracked_device_index"] = nDevice;
    message["overlay_key"] = Json::nullValue;
    if (ulToastOwner != 0) {
        // The owner may have gone since the toast was read, in which case the key stays null. The
        // key is copied into a string while the lock is held, and the lock ends before the message
        // is sent.
        const auto pState = m_sharedState.Lock();
        if (pState->GetOverlay(ulToastOwner))
            message["overlay_key"] = std::string(pState->GetOverlayKey(ulToastOwner));
    }
    message["reason"] = sReason;
    // Kept before it is sent, so that an answer that comes at once finds it.
    {
        const std::scoped_lock lock(m_unansweredSummonMutex);
        m_unansweredSummon = message;
    }
    SendOverlayMessage(k_pchDashboardMailbox, message);
}

void CDashboard::HideDashboard(const std::string& sReason) {
    {
        // Forgotten before the hide is sent: otherwise the hidden report that follows would find
        // the summon in OnVisibilityReported and open the dashboard again.
        const std::scoped_lock lock(m_unansweredSummonMutex);
        m_unansweredSummon = Json::nullValue;
    }
    Json::Value message;
    message["type"] = "hide_dashboard_requested";
    message["reason"] = sReason;
    SendOverlayMessage(k_pchDashboardMailbox, message);
}

void CDashboard::OnVisibilityReported(bool bVisible) {
    Json::Value summon;
    {
        const std::scoped_lock lock(m_unansweredSummonMutex);
        // The swap empties the stored summon whatever was reported, and the message below is sent
        // without storing it again. A summon followed by two hidden reports is thus resent after
        // the first and left alone after the second.
        summon.swap(m_unansweredSummon);
    }
    if (bVisible || summon.isNull())
        return;
    LogInfo("The dashboard reports itself hidden before answering its summon (%s); summoning it "
            "again\n",
            JsonGetString(summon, "reason").c_str());
    SendOverlayMessage(k_pchDashboardMailbox, summon);
}

void CDashboard::ToggleDashboard(VRInputValueHandle_t ulDevice, const std::string& sReason) {
    // Read once, so that the log and the choice agree. This is the last reported state, which a
    // summon still on its way has not changed.
    const bool bVisible = ::IsDashboardVisible();
    LogInfo("%s %d bDashboardVisible %d\n", __func__, __LINE__, bVisible);
    if (bVisible) {
        HideDashboard(sReason);
    } else {
        LogInfo("%s %d SummonDashboard\n", __func__, __LINE__);
        SummonDashboard(ulDevice, sReason);
    }
}

// Presses that pass this check are dropped here altogether. The unifiedDashboard setting turns off
// both this and the next check, which keeps the actions local.
bool CDashboard::IsLinkHandlingActions(bool bFromAction) const {
    return bFromAction && IsLinkStreamActive() && GetClientWillHandleDashboardState() &&
           !ReadBoolSetting("dashboard", "unifiedDashboard");
}

// Unlike the check above, this one does not drop the press: the callers choose between the local
// dashboard and a message to the link.
bool CDashboard::IsLinkEnvironment2Action(bool bFromAction) const {
    return bFromAction && GetLinkEnvironment() == 2 && IsLinkStreamActive() &&
           !ReadBoolSetting("dashboard", "unifiedDashboard");
}

void CDashboard::OnOpenDashboardAction(VRInputValueHandle_t ulDevice, bool bFromAction,
                                       const std::string& sReason,
                                       const std::optional<HmdMatrix34_t>& headPose) {
    if (IsLinkHandlingActions(bFromAction))
        return;
    if (IsLinkEnvironment2Action(bFromAction)) {
        LogInfo("bRoomViewEnabledForSceneApps %d\n", m_roomView.IsShown());
        // In this environment the room view decides: while it is shown the dashboard is summoned
        // here, otherwise the link is told and the head pose below is not reached.
        if (!m_roomView.IsShown()) {
            LogInfo("DigitalActionRisingEdge open_dashboard, sending toggle to server\n");
            SendDashboardActionToLink("open_dashboard", ulDevice);
            return DismissDashboardTutorial();
        }
        SummonDashboard(ulDevice, "open_dashboard action (bRoomViewEnabledForSceneApps)");
    } else {
        SummonDashboard(ulDevice, sReason);
    }
    // Reached even when SummonDashboard returned early, so a pose that comes with the message also
    // applies to a dashboard that is already showing.
    if (headPose) {
        LogInfo("Overriding dashboard head pose\n");
        SetDashboardHeadPoseFromStanding(*headPose);
    }
    DismissDashboardTutorial();
}

void CDashboard::OnToggleDashboardAction(VRInputValueHandle_t ulDevice, bool bFromAction,
                                         const std::string& sReason) {
    if (IsLinkHandlingActions(bFromAction))
        return;
    if (!IsLinkEnvironment2Action(bFromAction)) {
        ToggleDashboard(ulDevice, sReason);
    } else if (::IsDashboardVisible() || GetClientStreamingModeOnDemand()) {
        LogInfo("DigitalActionRisingEdge toggle_dashboard, toggling local\n");
        ToggleDashboard(ulDevice, sReason);
    } else {
        LogInfo("DigitalActionRisingEdge toggle_dashboard, sending toggle to server\n");
        SendDashboardActionToLink("toggle_dashboard", ulDevice);
    }
    DismissDashboardTutorial();
}

void CDashboard::OnCloseDashboardAction(VRInputValueHandle_t ulDevice, bool bFromAction,
                                        const std::string& sReason) {
    if (IsLinkHandlingActions(bFromAction))
        return;
    // Unlike opening and toggling, closing does both: the link is told and the local dashboard is
    // hidden too. It also leaves the tutorial up, since closing is not what the tutorial teaches.
    if (IsLinkEnvironment2Action(bFromAction))
        SendDashboardActionToLink("close_dashboard", ulDevice);
    HideDashboard(sReason);
}

void CDashboard::SendDashboardActionToLink(const char* pchAction, VRInputValueHandle_t ulDevice) {
    Json::Value message;
    message["type"] = pchAction;
    IVRPaths* pPaths = vr_internal::VRPaths();
    // Most paths are expected to fit the first buffer. One that needs 1500 bytes reports that size
    // in unRequired, and the second call gets a buffer to match.
    std::string sPath(1024, '\0');
    uint32_t unRequired = 0;
    ETrackedPropertyError eError =
        pPaths ? pPaths->HandleToString(ulDevice, sPath.data(), 1024, &unRequired)
               : TrackedProp_InvalidDevice;
    if (eError == TrackedProp_BufferTooSmall && unRequired > 0) {
        sPath.assign(unRequired, '\0');
        eError = pPaths->HandleToString(ulDevice, sPath.data(), unRequired, &unRequired);
    }
    // c_str() ends the value at the terminator; the whole string would carry the buffer's padding
    // into the message. When the path could not be read, the message still goes out, without this
    // member.
    if (eError == TrackedProp_Success)
        message["controller_path"] = sPath.c_str();
    SendOverlayMessage(k_pchLinkMailbox, message);
}

void CDashboard::UpdateTutorial() {
    const double flRequestTime = m_flTutorialRequestTime;
    // Waits until the requested time has passed, which DelayTutorial may keep moving ahead.
    if (!m_bTutorialPending || flRequestTime == 0 || GetSecondsSinceStart() <= flRequestTime)
        return;
    // Each scheduled time gives one attempt. The pending flag stays set when the attempt fails, so
    // a later event can schedule another through DelayTutorial; without this reset the attempt and
    // its log line would repeat every frame.
    m_flTutorialRequestTime = 0;

    IVRApplications* pApplications = vr_internal::VRApplications();
    const uint32_t unScenePid = pApplications ? pApplications->GetCurrentSceneProcessId() : 0;
    char rchKey[k_unMaxApplicationKeyLength]{};
    if (unScenePid != 0)
        pApplications->GetApplicationKeyForProcess(unScenePid, rchKey, sizeof(rchKey));
    // A running scene application holds the tutorial back, unless the dashboard is showing or the
    // application is the environments tool.
    if (!::IsDashboardVisible() && unScenePid != 0 &&
        !StringEqualsIgnoreCase(rchKey, k_pchEnvironmentsKey)) {
        LogInfo("Unable to show dashboard tutorial overlay. Scene app running.\n");
        return;
    }
    IVRInput* pInput = vr_internal::VRInput();
    if (!pInput || pInput->RequestBindingCallouts(
                       m_actions.ulSystemSet, m_actions.ulToggleDashboard) != VRInputError_None) {
        LogInfo("Unable to show dashboard tutorial overlay.\n");
        return;
    }
    // Set only once the callouts were accepted, because DismissDashboardTutorial undoes nothing
    // unless this is true.
    m_bTutorialShown = true;
    vr_internal::SceneMixerSystemInternal()->AddOrRemoveSystemBehaviorFlag(
        SystemBehaviorFlag_DashboardTutorial, true);
    LogInfo("Showing dashboard tutorial overlay\n");
}

void CDashboard::DismissDashboardTutorial() {
    // Opening and toggling call this each time. A press before the tutorial has appeared ends here
    // and leaves the tutorial pending.
    if (!m_bTutorialShown)
        return;
    LogInfo("Dismissing dashboard tutorial overlay.\n");
    m_bTutorialPending = false;
    m_bTutorialShown = false;
    vr_internal::SceneMixerSystemInternal()->AddOrRemoveSystemBehaviorFlag(
        SystemBehaviorFlag_DashboardTutorial, false);
    m_flTutorialRequestTime = 0;
    // Written for a requested tutorial as well as for the first start's, so either one keeps
    // ScheduleFirstStartTutorial from scheduling again.
    if (IVRSettings* pSettings = vr_internal::VRSettings())
        pSettings->SetBool("lumetra", "haveStartedTutorialForNativeChaperoneDriver", true);
    // Handles of 0 take the place of the set and action that UpdateTutorial asked for, which ends
    // the callouts.
    if (const EVRInputError eError = vr_internal::VRInput()->RequestBindingCallouts(0, 0))
        LogInfo("Failed to dismiss dashboard tutorial overlay (%d)\n", eError);

    Json::Value request;
    {
        const std::scoped_lock lock(m_tutorialRequestMutex);
        // Taking the request out under the mutex means it is answered once, and the reply is sent
        // after the lock is released.
        request = std::exchange(m_tutorialRequest, {});
    }
    // A tutorial from ScheduleFirstStartTutorial has no request behind it, so nobody is waiting
    // for a reply.
    if (request.isNull() || !m_pMailbox)
        return;
    Json::Value reply;
    reply["type"] = "dashboard_tutorial_dismissed";
    if (const EVRMailboxError eError = m_pMailbox->SendReply(request, std::move(reply)))
        LogInfo("Failed to send dashboard tutorial response (%d)\n", eError);
}

// Restarts the wait at each event, so a burst leads to one attempt after it settles: events at
// 10.00 and 10.05 seconds put it just after 10.15. With no tutorial pending nothing is scheduled.
void CDashboard::DelayTutorial() {
    if (m_bTutorialPending)
        m_flTutorialRequestTime = GetSecondsSinceStart() + k_flTutorialDelaySeconds;
}

void CDashboard::ProcessEvent(const VREvent_t& event) {
    switch (event.eType) {
    // These events can change whether the tutorial may be shown or what it would point at, so a
    // pending one is put off and then tried again.
    case VREvent_TrackedDeviceActivated:
    case VREvent_DashboardActivated:
    case VREvent_DashboardDeactivated:
    case VREvent_TrackedDeviceRoleChanged:
        DelayTutorial();
        break;
    case VREvent_SceneApplicationStateChanged: {
        DelayTutorial();
        IVRApplications* pApplications = vr_internal::VRApplications();
        IVRSystem* pSystem = vr_internal::VRSystem();
        const uint32_t unPid = pApplications ? pApplications->GetCurrentSceneProcessId() : 0;
        char rchKey[k_unMaxApplicationKeyLength]{};
        ETrackedPropertyError eError = TrackedProp_Success;
        const bool bHeadsetAllows =
            pSystem &&
            pSystem->GetBoolTrackedDeviceProperty(k_unTrackedDeviceIndex_Hmd,
                                                  Prop_Hmd_SupportsQuarnInput_Bool, &eError) &&
            eError == TrackedProp_Success;
        // The order matters: a nonzero process id can only have come from pApplications, which is
        // therefore not null, and the key has to be filled in before it names the settings
        // section.
        m_bSceneAppUsesQuarnInput = bHeadsetAllows && unPid != 0 &&
                                    pApplications->GetApplicationKeyForProcess(
                                        unPid, rchKey, sizeof(rchKey)) == VRApplicationError_None &&
                                    ReadBoolSetting(rchKey, "enableQuarnInput");
        break;
    }
    default:
        break;
    }
}
