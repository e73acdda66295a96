/*
 * Translates between two channels: JSON messages of a mailbox on the PC side, and numbered values
 * that the transport shares with the headset. Init wires both directions, with mailbox handlers
 * that set values and value listeners that send link actions or write headset properties. The
 * other entry points answer events such as a lost connection, and look up most settings at the
 * time of the call. The handlers do nothing until PumpMessages runs, and the listeners can run on
 * another thread, so state used by both sides has to allow for that.
 */
#include "tethra/driver_tethra/session/trlservermailbox.h"

#include "tethra/driver_tethra/link/cvariabletransport.h"
#include "tethra/driver_tethra/session/trldriverlog.h"
#include "tethra/driver_tethra/session/trllinkpaths.h"

#include "os/clock.h"
#include "tandril/containerhandles.h"
#include "tandril/propertyaccessor.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"
#include "vrcore/tracing.h"

#include <charconv>
#include <cstring>
#include <vector>

namespace {

constexpr char k_pchMailboxName[] = "trl/driver";
constexpr char k_pchSystemLayer[] = "scenemixer_systemlayer";
constexpr char k_pchDriverSection[] = "driver_tethra";
constexpr char k_pchDashboardSection[] = "dashboard";
// The first feature level for which the server leaves the pause property alone on toggle, open and
// close. A headset at level 7 gets the property cleared by OnDashboardAction, one at level 8 does
// not.
constexpr int32_t k_nFeatureLevelHeadsetPauses = 8;

} // namespace

TRLServerMailbox::TRLServerMailbox(ITRLServerMailboxHost& host,
                                   const TRLServerMailboxInterfaces_t& interfaces)
    : m_host(host), m_interfaces(interfaces),
      m_devicePaths(interfaces.properties, interfaces.paths) {}

// The handlers capture a raw this, so the mailbox is unregistered while the members they use still
// exist.
TRLServerMailbox::~TRLServerMailbox() {
    m_mailbox.Unregister();
}

void TRLServerMailbox::Init() {
    VR_TRACE_SCOPE("TRLServer::Init", "%s", "");
    // A failed registration is logged and Init carries on, so the value listeners, the shader
    // table and the hand-tracking value are set up even without a mailbox.
    if (m_mailbox.Register(k_pchMailboxName) != vr::VRMailboxError_None)
        TRLLogMessage(false, "Unable to open trl/driver device mailbox");
    m_mailbox.RegisterHandler("remote_dashboard_open", [this](const Json::Value& message) {
        OnRemoteDashboardOpen(message);
    });
    m_mailbox.RegisterHandler("handle_recenter", [this](const Json::Value&) {
        VR_TRACE_SCOPE("TRLServer mailbox handle_recenter", "%s", "");
        m_host.GetValues().SignalVariable(VTE_RECENTER);
    });
    m_mailbox.RegisterHandler("tethra_room_setup", [this](const Json::Value& message) {
        VR_TRACE_SCOPE("TRLServer mailbox room_setup", "%s", "");
        // The value is four bytes long with the mode in the first: mode 2 goes out as 2, 0, 0, 0.
        // The cast keeps the low eight bits, so 257 would arrive as 1.
        const std::array<uint8_t, 4> mode{static_cast<uint8_t>(JsonGetInt32(message, "mode")), 0, 0,
                                          0};
        m_host.GetValues().SetVariable(VTE_ROOM_SETUP, mode.data(), mode.size());
    });
    m_mailbox.RegisterHandler("user_interaction_click_info", [this](const Json::Value& message) {
        OnUserInteractionClick(message);
    });
    // Here rather than with the request, which a device makes on the host's threads while this
    // mailbox is pumped on the frame thread; a dismissal counts only once it was asked for.
    m_mailbox.RegisterHandler("dashboard_tutorial_dismissed",
                              [this](const Json::Value&) { OnTutorialDismissed(); });

    CVariableTransport& values = m_host.GetValues();
    values.AddVariableListener(
        VTE_DASHBOARD_EVENT,
        [this](ValueTransportID, bool bReceived) { OnDashboardAction(bReceived); }, this);
    values.AddVariableListener(
        VTE_DRIVER_SYSTEM_FLAGS,
        [this](ValueTransportID, bool bReceived) { OnDriverSystemFlags(bReceived); }, this);

    // Read once and kept in a plain bool that CheckShaderOverrides reads on the events thread, so
    // Init has to finish before that thread starts.
    m_bWatchForShaderChanges = GetDriverSetting("watchForShaderChanges", false);
    m_shaderOverrides.Init(
        [this](const std::string& sResource) { return m_host.GetResourceFullPath(sResource); });

    // The setting is sampled here for the whole session: the headset and IsHandTrackingEnabled
    // both get this one reading, and a later change of the setting is not picked up.
    m_bHandTrackingEnabled = GetDriverSetting("enableHandTracking", true);
    const uint8_t unEnabled = m_bHandTrackingEnabled ? 1 : 0;
    values.SetVariableEx(VTE_ENABLE_HAND_TRACKING, &unEnabled, sizeof(unEnabled), true);
}

// The default applies whenever the read reports an error, so a missing "enableHandTracking" gives
// true in Init while a stored false is kept.
bool TRLServerMailbox::GetDriverSetting(const char* pchKey, bool bDefault) const {
    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    const bool bValue = m_interfaces.settings.GetBool(k_pchDriverSection, pchKey, &eError);
    return eError == vr::VRSettingsError_None ? bValue : bDefault;
}

// Unlike GetDriverSetting this takes no default and asks for no error, so a failed read yields
// whatever the settings interface returns.
bool TRLServerMailbox::GetDashboardSetting(const char* pchKey) const {
    return m_interfaces.settings.GetBool(k_pchDashboardSection, pchKey);
}

// A null event stands for an action that no headset input caused, as in OnConnectionLost: the
// controller path is then empty. The transform key is left out altogether unless the event carries
// one, so a receiver can test for its presence.
Json::Value TRLServerMailbox::BuildLinkAction(const char* pchAction,
                                              const TRLDashboardEventRecord_t* pEvent) {
    Json::Value message;
    message["type"] = "link_action";
    message["action"] = pchAction;
    if (pEvent && pEvent->bTransformPresent) {
        Json::Value& transform = message["dashboard_transform"] = Json::arrayValue;
        for (float flValue : pEvent->transform)
            transform.append(flValue);
    }
    message["controller_path"] = pEvent ? TRLDevicePathName(pEvent->unDevice) : "";
    return message;
}

// Without a headset container the write is dropped and not remembered, so a flag that arrives
// before the headset is active has to be sent again to take effect.
void TRLServerMailbox::SetHeadsetFlag(vr::ETrackedDeviceProperty eProperty, bool bValue) {
    const vr::PropertyContainerHandle_t ulHeadset = m_host.GetHeadsetContainer();
    if (ulHeadset != vr::k_ulInvalidPropertyContainer)
        vr::CPropertyAccessor(&m_interfaces.properties).Set(ulHeadset, eProperty, bValue);
}

// All three properties are written on each call, so the latest caller wins: after a pause has set
// them all, system flags of 1, 0, 0 leave just the application pause on.
void TRLServerMailbox::SetHeadsetFlags(bool bPause, bool bDrawingControllers,
                                       bool bReducedRendering) {
    SetHeadsetFlag(vr::Prop_DriverRequestsApplicationPause_Bool, bPause);
    SetHeadsetFlag(vr::Prop_DriverIsDrawingControllers_Bool, bDrawingControllers);
    SetHeadsetFlag(vr::Prop_DriverRequestsReducedRendering_Bool, bReducedRendering);
}

void TRLServerMailbox::OnDashboardAction(bool bReceived) {
    TRLDashboardEventRecord_t event{};
    // This side sets the same value in OnRemoteDashboardOpen and OnDashboardActivated. Letting
    // through received values alone keeps those from coming back to the system layer as link
    // actions. A record of another length is ignored, since its fields could not be relied on.
    if (!bReceived || m_host.GetValues().GetVariable(VTE_DASHBOARD_EVENT, &event, sizeof(event)) !=
                          static_cast<int32_t>(sizeof(event)))
        return;
    TRLLogMessage(false, "received VTE_DASHBOARD_ACTION %d %d", event.unEventType,
                  event.bTransformPresent);
    const bool bOlderHeadset = m_host.GetClientFeatureLevel() < k_nFeatureLevelHeadsetPauses;
    const char* pchAction = nullptr;
    switch (event.unEventType) {
    case TRLDashboardEvent_Toggle:
        pchAction = "toggle_dashboard";
        break;
    case TRLDashboardEvent_Open:
        pchAction = "open_dashboard";
        TRLLogMessage(false, "received VTE_DASHBOARD_ACTION open_dashboard");
        break;
    case TRLDashboardEvent_Close:
        pchAction = "close_dashboard";
        TRLLogMessage(false, "received VTE_DASHBOARD_ACTION close_dashboard");
        break;
    // Pause and continue both close the PC's dashboard. They differ in the three headset flags and
    // in the running state handed to the host, which have to change together.
    case TRLDashboardEvent_Pause:
        TRLLogMessage(false, "EVTYPE_LDASH_PAUSE: Remote was paused");
        SetHeadsetFlags(true, true, true);
        pchAction = "close_dashboard";
        m_host.SetRemoteRunning(false);
        break;
    case TRLDashboardEvent_Continue:
        TRLLogMessage(false, "EVTYPE_LDASH_CONTINUE: Remote was continued");
        SetHeadsetFlags(false, false, false);
        pchAction = "close_dashboard";
        m_host.SetRemoteRunning(true);
        break;
    default:
        TRLLogMessage(false, "Unhandled VTE_DASHBOARD_ACTION evType %d", event.unEventType);
        // Leaving here keeps pchAction from being null when the message is built below, so a new
        // event type needs its own case that sets an action.
        return;
    }
    // Pause and continue have already written this property in the switch, and clearing it here
    // would undo a pause. The comparison therefore depends on toggle, open and close being
    // numbered no higher than TRLDashboardEvent_Close.
    if (event.unEventType <= TRLDashboardEvent_Close && bOlderHeadset)
        SetHeadsetFlag(vr::Prop_DriverRequestsApplicationPause_Bool, false);
    m_mailbox.SendJsonMessage(k_pchSystemLayer, BuildLinkAction(pchAction, &event));
}

void TRLServerMailbox::OnDriverSystemFlags(bool bReceived) {
    // One byte for each flag, in the order of SetHeadsetFlags' parameters; any nonzero byte counts
    // as true. A value that is not exactly three bytes long changes nothing.
    std::array<uint8_t, 3> flags{};
    if (!bReceived ||
        m_host.GetValues().GetVariable(VTE_DRIVER_SYSTEM_FLAGS, flags.data(), flags.size()) != 3)
        return;
    SetHeadsetFlags(flags[0] != 0, flags[1] != 0, flags[2] != 0);
    TRLLogMessage(false, "received VTE_DRIVER_SYSTEM_FLAGS %d %d %d", flags[0], flags[1], flags[2]);
}

void TRLServerMailbox::OnRemoteDashboardOpen(const Json::Value& message) {
    VR_TRACE_SCOPE("TRLServer mailbox remote_dashboard_open", "%s", "");
    // The unified dashboard is opened by the system's own dashboard button, which reaches the
    // server as input from the headset, so a second request from the headset is only logged.
    if (GetDashboardSetting("unifiedDashboard")) {
        TRLLogMessage(false, "Warning: remote_dashboard_open received during unified dashboard "
                             "mode, which opens the dashboard by itself; ignored");
        return;
    }
    // Zeroed at the start, so bTransformPresent stays 0 and the request still goes out when no
    // head pose can be had.
    TRLDashboardEventRecord_t event{};
    event.unEventType = TRLDashboardEvent_Open;
    event.unDevice = m_devicePaths.FromIndex(
        static_cast<vr::TrackedDeviceIndex_t>(JsonGetInt32(message, "whichDevice")));
    vr::HmdMatrix34_t pose{};
    if (GetDashboardHeadPoseFromStanding(&m_interfaces.paths, pose)) {
        TRLLogMessage(false, "Adding dashboard transform to request");
        // Copies the 3 by 4 matrix row by row, 12 floats or 48 bytes, so the record's transform
        // must keep room for that many.
        std::memcpy(event.transform.data(), pose.m, sizeof(pose.m));
        event.bTransformPresent = 1;
    }
    m_host.GetValues().SetVariable(VTE_DASHBOARD_EVENT, &event, sizeof(event));
}

void TRLServerMailbox::OnUserInteractionClick(const Json::Value& message) {
    VR_TRACE_SCOPE("TRLServer mailbox user_interaction_click_info", "%s", "");
    Json::Value copy = message;
    // The timestamp travels as decimal text, which keeps all 64 bits where a JSON number might be
    // read as a double.
    const std::string sTicks = JsonGetString(message, "ts", "0");
    uint64_t ulTicks = 0;
    // A text that is no number, or too large for 64 bits, leaves ulTicks at 0 and the click is
    // stamped with the current time instead. Parsing stops at the first character that is no
    // digit, so "123x" counts as 123.
    std::from_chars(sTicks.data(), sTicks.data() + sTicks.size(), ulTicks);
    if (ulTicks == 0)
        ulTicks = static_cast<uint64_t>(os::GetTicks());
    // The sender's own fields stay as they came; the session time is added beside "ts" in the
    // copy.
    copy["trlTs"] = static_cast<Json::Int64>(m_host.TicksToSessionTime(ulTicks));
    const std::string sText = Json_ToCompactString(copy);
    // The length leaves out the terminating zero, so the value's size marks the end of the text.
    m_host.GetValues().SetVariable(VTE_USER_INTERACTION_CLICK, sText.data(), sText.size());
}

void TRLServerMailbox::OnDashboardActivated() {
    // With the unified dashboard nothing is sent. Otherwise the headset is told to close its own
    // dashboard, now that the PC's has opened.
    if (GetDashboardSetting("unifiedDashboard"))
        return;
    TRLDashboardEventRecord_t event{};
    event.unEventType = TRLDashboardEvent_Close;
    m_host.GetValues().SetVariable(VTE_DASHBOARD_EVENT, &event, sizeof(event));
    TRLLogMessage(false, "sent VTE_DASHBOARD_EVENT EVTYPE_CLOSE_DASHBOARD");
}

// Off unless the setting is present and true. The flags match those of a pause event, but the
// host's running state is not touched here.
void TRLServerMailbox::OnConnectionLost() {
    if (!GetDriverSetting("openDashboardOnConnectionLoss", false))
        return;
    SetHeadsetFlags(true, true, true);
    m_mailbox.SendJsonMessage(k_pchSystemLayer, BuildLinkAction("open_dashboard", nullptr));
}

void TRLServerMailbox::SendDashboardTabs(bool bForce) {
    if (!GetDashboardSetting("unifiedDashboard"))
        return;
    // Most of the work is one read with a first guess of 1024 bytes. A list that needs 3000 makes
    // the read report BufferTooSmall with the size required, and the second read gets exactly
    // that.
    std::vector<char> buffer(1024);
    vr::PathBatchRead_t read{.ulPath = 0,
                             .pBuffer = buffer.data(),
                             .unBufferSize = static_cast<uint32_t>(buffer.size()),
                             .unTag = {},
                             .unRequiredSize = 0,
                             .eError = vr::TrackedProp_Success,
                             .pchPath = TRLServerMailbox::k_pchTabsPath};
    vr::ETrackedPropertyError eError =
        m_interfaces.paths.ReadPathBatch(vr::k_ulRootPathContainer, &read, 1);
    // Two errors count: the call's own and the one stored for the path. The size required is used
    // only when the call itself succeeded.
    if (eError == vr::TrackedProp_Success && read.eError == vr::TrackedProp_BufferTooSmall) {
        buffer.resize(read.unRequiredSize);
        // Resizing can move the storage, so the pointer has to be taken again before the second
        // read.
        read.pBuffer = buffer.data();
        read.unBufferSize = static_cast<uint32_t>(buffer.size());
        eError = m_interfaces.paths.ReadPathBatch(vr::k_ulRootPathContainer, &read, 1);
    }
    std::string sTabs;
    // If the list grew again between the two reads, the second one fails too and nothing is sent
    // this time.
    if (eError == vr::TrackedProp_Success && read.eError == vr::TrackedProp_Success)
        sTabs.assign(buffer.data(),
                     strnlen(buffer.data(), std::min<size_t>(read.unRequiredSize, buffer.size())));
    // An empty or failed read sends nothing, so the last list that was set stays in place.
    if (!sTabs.empty())
        m_host.GetValues().SetVariableEx(VTE_DASHBOARD_TABS, sTabs.data(), sTabs.size(), bForce);
}

void TRLServerMailbox::RequestDashboardTutorial() {
    // This stored setting is written on dismissal and not on request, so a tutorial that was shown
    // but never dismissed is asked for again in a later session.
    if (m_interfaces.settings.GetBool(k_pchDriverSection, "requestedDashboardTutorialForHands"))
        return;
    // Once; both hands may activate at once.
    if (m_bTutorialRequested.exchange(true))
        return;
    TRLLogMessage(false, "Requesting dashboard tutorial\n");
    Json::Value request;
    request["type"] = "request_dashboard_tutorial";
    // Names this mailbox as the place for the reply, where Init has registered the dismissal
    // handler.
    request["returnAddress"] = k_pchMailboxName;
    if (const vr::EVRMailboxError eError = m_mailbox.SendJsonMessage(k_pchSystemLayer, request)) {
        TRLLogMessage(false, "Failed to request dashboard tutorial (%d)\n", eError);
        // Reopens the request after a failed send, so the next hand that activates can try again.
        // After a successful send the flag stays set, which OnTutorialDismissed relies on.
        m_bTutorialRequested = false;
    }
}

void TRLServerMailbox::OnTutorialDismissed() {
    VR_TRACE_SCOPE("TRLServer mailbox dashboard_tutorial_dismissed", "%s", "");
    if (!m_bTutorialRequested)
        return;
    TRLLogMessage(false, "Dashboard tutorial dismissed\n");
    m_interfaces.settings.SetBool(k_pchDriverSection, "requestedDashboardTutorialForHands", true);
}

// The headset test comes on each call, so overrides start to be checked as soon as the headset is
// active, with no further signal.
void TRLServerMailbox::CheckShaderOverrides() {
    if (m_bWatchForShaderChanges && m_host.IsHeadsetAddedToHost())
        m_shaderOverrides.Check(m_host.GetValues());
}

bool TRLServerMailbox::HandleDebugRequest(const char* pchRequest, char* pchResponse,
                                          uint32_t unResponseSize) {
    // The prefix is matched without regard to case, and the rest must be JSON:
    // trlserver:{"method":"stopcapture","id":4} is answered with a result of true and the id 4. A
    // null request counts as empty text, fails the match and leaves the response buffer untouched.
    constexpr std::string_view k_svPrefix = "trlserver:";
    const std::string_view svRequest = pchRequest ? pchRequest : "";
    if (svRequest.size() < k_svPrefix.size() ||
        !StringEqualsIgnoreCase(svRequest.substr(0, k_svPrefix.size()), k_svPrefix))
        return false;
    Json::Value request;
    std::string sError;
    Json::Value reply(Json::objectValue);
    if (Json_ParseString(svRequest.substr(k_svPrefix.size()), request, &sError) != JsonResult_Ok) {
        reply["error"] = "Parse error: " + sError;
    } else {
        const std::string sMethod = JsonGetString(request, "method");
        if (sMethod == "startcapture") {
            const Json::Value& path = JsonMember(JsonGetObject(request, "params"), "path");
            // A missing path and one that is not a string get the same error, and no capture is
            // started.
            if (path.isString()) {
                m_host.StartLinkCapture(path.asString());
                reply["result"] = true;
            } else {
                reply["error"] = "Missing required param \"path\"";
            }
        } else if (sMethod == "stopcapture") {
            m_host.StopLinkCapture();
            reply["result"] = true;
        } else {
            reply["error"] = "Unknown method: \"" + sMethod + "\"";
        }
        // Echoes the caller's id for pairing replies with requests. A text that does not parse has
        // no id to return, so its reply holds the error alone.
        reply["id"] = JsonMember(request, "id");
    }
    // A reply that is too long is cut but still terminated: a buffer of 16 bytes takes 15
    // characters, which may no longer be valid JSON.
    if (pchResponse && unResponseSize > 0)
        std::snprintf(pchResponse, unResponseSize, "%s", Json_ToCompactString(reply).c_str());
    return false;
}
