/*
 * Turns what the runtime reports into JavaScript callbacks for web pages, by two routes.
 * ProcessPollingCallbacks compares current values with the last ones seen and fires on a
 * difference. ProcessEventCallbacks drains the event queue and hands each event to ProcessEvent,
 * which tries a table of plain events first and then a switch for those that need arguments or
 * touch the handler's own state. Changes that several events of one frame can report are only
 * noted in FrameEventNotes_t and fired once, after the queue is empty. OnLogMessage stands apart
 * and forwards log lines to the control panel.
 */
#include "webshell/renderer/webshellrendererhandler.h"

#include "tandril/containerhandles.h"
#include "tandril/internal/overlayinternal.h"
#include "tandril/overlay.h"
#include "tandril/propertyaccessor.h"
#include "tandril/system.h"
#include "tandril/tandril_api.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/log.h"
#include "vrcore/tracing.h"

#include <algorithm>
#include <array>
#include <optional>

using namespace vr;

/// What one frame's events leave for the end of the frame.
struct FrameEventNotes_t {
    // ProcessEvent only ever raises these flags, and ProcessEventCallbacks reads them after its
    // loop. Three overlays created in one frame therefore fire the list callbacks once, not three
    // times.
    bool bThumbnailChanged = false;
    bool bOverlayListChanged = false;
    bool bCameraStateChanged = false;
};

namespace {

// One row of k_simpleEvents. bWithCurrentValue chooses between FireCallbacksWithCurrentValue and
// plain FireCallbacks. Two events may share a callback type, as the shown and hidden pairs do.
struct EventCallback_t {
    EVREventType eEvent;
    ECallbackType eType;
    bool bWithCurrentValue;
};

// Events that only tell a type of callback that something changed.
constexpr std::array k_simpleEvents{
    EventCallback_t{VREvent_TrackedDeviceRoleChanged, ECallbackType_DeviceRoleChanged, false},
    EventCallback_t{VREvent_SceneApplicationStateChanged,
                    ECallbackType_SceneApplicationStateChanged, false},
    EventCallback_t{VREvent_RoomViewShown, ECallbackType_RoomViewChanged, true},
    EventCallback_t{VREvent_RoomViewHidden, ECallbackType_RoomViewChanged, true},
    EventCallback_t{VREvent_MutualQuarnCapabilitiesChanged,
                    ECallbackType_MutualQuarnCapabilitiesChanged, false},
    EventCallback_t{VREvent_TrackingRecordingStarted, ECallbackType_TrackingRecordingChanged, true},
    EventCallback_t{VREvent_TrackingRecordingStopped, ECallbackType_TrackingRecordingChanged, true},
    EventCallback_t{VREvent_SetTrackingRecordingPath, ECallbackType_TrackingRecordingPathChanged,
                    true},
    EventCallback_t{VREvent_GamepadFocusChanged, ECallbackType_GamepadFocusChanged, true},
    EventCallback_t{VREvent_GamepadFocusReleased, ECallbackType_GamepadFocusChanged, true},
    EventCallback_t{VREvent_RoomViewStreamStarted, ECallbackType_RoomViewStreamChanged, true},
    EventCallback_t{VREvent_RoomViewStreamStopped, ECallbackType_RoomViewStreamChanged, true},
    EventCallback_t{VREvent_ChaperoneRoomSetupCommitted, ECallbackType_ChaperoneChanged, false},
    EventCallback_t{VREvent_KeyboardOpened, ECallbackType_KeyboardInfoChanged, true},
    EventCallback_t{VREvent_KeyboardHidden, ECallbackType_KeyboardInfoChanged, true},
    EventCallback_t{VREvent_Compositor_DisplayModeNotSupported,
                    ECallbackType_DisplayModeNotSupported, false},
    EventCallback_t{VREvent_Input_BindingSubscriptionChanged,
                    ECallbackType_BindingSubscriptionChanged, false},
};

// Property numbers are sorted into three groups, and ProcessEvent tests them in this order. The
// lists share no number; one that stood in two of them would reach the first group alone.
constexpr std::array k_firmwareProperties{1006, 1014, 1015, 1016, 1018, 1028, 1032, 1046,
                                          1047, 2006, 2027, 2028, 2032, 2061, 2062};
constexpr std::array k_batteryProperties{1011, 1012, 1026, 1052};
constexpr std::array k_cameraProperties{1030, 1039, 1055, 1056, 1059, 2033, 2078, 2079};

template <size_t N>
bool Contains(const std::array<int, N>& values, int nValue) {
    return std::find(values.begin(), values.end(), nValue) != values.end();
}

JSValueRef Uint(JSContextRef ctx, uint32_t unValue) {
    return JSValueMakeNumber(ctx, unValue);
}

// Prefers the alias path of the device and falls back to its device path when the first read
// reports an error. If both reads fail the result is an empty string, so callers need no error
// check of their own.
std::string DevicePath(TrackedDeviceIndex_t unDevice) {
    const CPropertyAccessor properties(vr_internal::VRProperties());
    const PropertyContainerHandle_t ulContainer =
        properties.TrackedDeviceToPropertyContainer(unDevice);
    ETrackedPropertyError eError = TrackedProp_Success;
    const CPathAccessor paths(vr_internal::VRPaths());
    auto ulPath = paths.Get<uint64_t>(ulContainer, "/best_alias_path", &eError);
    if (eError != TrackedProp_Success)
        ulPath = paths.Get<uint64_t>(ulContainer, "/device_path", &eError);
    return eError == TrackedProp_Success ? paths.ToString(ulPath) : "";
}

} // namespace

void CWebShellRendererHandler::ProcessPollingCallbacks() {
    VR_TRACE_SCOPE("CWebShellRendererHandler::ProcessPollingCallbacks", "%s", "");
    // Without a compositor the last known tracking space is kept, so its absence is not reported
    // as a change. Unlike the two checks below, this one runs even when no page has registered.
    if (ISceneMixer* pCompositor = SceneMixer()) {
        const int32_t nTrackingSpace = pCompositor->GetPoseSpace();
        if (nTrackingSpace != m_nLastTrackingSpace) {
            m_nLastTrackingSpace = nTrackingSpace;
            FireCallbacks(ECallbackType_TrackingSpaceChanged);
        }
    }
    // The status is worked out only while somebody listens. The last value therefore stands still
    // without registrations, and a page that registers later is called on the next pass if the
    // status has moved in the meantime.
    if (m_callbacks.HasRegistrations(ECallbackType_LinkStreamStatus)) {
        if (const int32_t nStatus = CurrentLinkStreamStatus(); nStatus != m_nLastLinkStreamStatus) {
            m_nLastLinkStreamStatus = nStatus;
            FireCallbacksWithCurrentValue(ECallbackType_LinkStreamStatus);
        }
    }
    if (m_callbacks.HasRegistrations(ECallbackType_ChaperoneStatus)) {
        if (const int32_t nStatus = CurrentChaperoneStatus(); nStatus != m_nLastChaperoneStatus) {
            m_nLastChaperoneStatus = nStatus;
            FireCallbacksWithCurrentValue(ECallbackType_ChaperoneStatus);
        }
    }
    // The flag is read and cleared in one step, before the callbacks run. A change that arrives
    // while they run raises it again for the next pass, and several changes between two passes
    // fire once.
    if (m_bVolumeChanged.exchange(false))
        FireCallbacks(ECallbackType_VolumeChanged);
    if (m_bAudioDeviceChanged.exchange(false))
        FireCallbacks(ECallbackType_AudioDeviceChanged);
}

void CWebShellRendererHandler::ProcessEventCallbacks() {
    VR_TRACE_SCOPE("CWebShellRendererHandler::ProcessEventCallbacks", "%s", "");
    IVRSystem* pSystem = vr_internal::VRSystem();
    // Most frames have no event, so the methods that listen are looked for only when one came.
    std::optional<std::vector<IJavascriptFunction*>> listeners;
    FrameEventNotes_t notes;
    VREvent_t event{};
    // Set back to invalid after each event as well, so that an event without an overlay does not
    // inherit the handle of the one before it. The keyboard case in ProcessEvent relies on this.
    VROverlayHandle_t ulEventOverlay = k_ulOverlayHandleInvalid;
    while (pSystem->PollNextEventWithPoseAndOverlays(TrackingUniverseSeated, &event, sizeof(event),
                                                     nullptr, &ulEventOverlay)) {
        if (!listeners)
            listeners = FindEventListeners();
        // An event counts as work only by the callbacks that it fires: most are the system's
        // events that no page listens to, and they need no normal period after them.
        ProcessEvent(event, ulEventOverlay, notes);
        for (IJavascriptFunction* pListener : *listeners)
            pListener->OnEvent(event);
        ulEventOverlay = k_ulOverlayHandleInvalid;
    }

    // The stamp is compared before it is kept, or a change of the list alone would never fire.
    uint64_t ulStamp = m_ulLastOverlayListStamp;
    // Without the internal interface the stamp stays equal to the last one, which counts as no
    // change.
    if (IVROverlayInternal* pInternal = vr_internal::VROverlayInternal())
        ulStamp = pInternal->GetOverlayFlagsChangeCount();
    const bool bStampChanged = ulStamp != m_ulLastOverlayListStamp;
    m_ulLastOverlayListStamp = ulStamp;
    if (notes.bThumbnailChanged)
        FireCallbacks(ECallbackType_OverlayThumbnailsChanged);
    // Two sources lead to the same callback: the change count catches changes of overlay flags,
    // the note catches overlays created, destroyed or renamed. Joining them here keeps a frame
    // that has both from firing twice.
    if (bStampChanged || notes.bOverlayListChanged)
        FireCallbacksWithCurrentValue(ECallbackType_AllOverlayInfo);
    if (notes.bCameraStateChanged)
        FireCallbacksWithCurrentValue(ECallbackType_HmdCameraStateChanged);
}

// The pointers still belong to m_methods. They are good only while the entries stay in that map,
// which is why the list is built anew for a frame and not kept.
std::vector<IJavascriptFunction*> CWebShellRendererHandler::FindEventListeners() const {
    std::vector<IJavascriptFunction*> listeners;
    for (const auto& [sName, pFunction] : m_methods) {
        if (pFunction->WantsEvents())
            listeners.push_back(pFunction.get());
    }
    return listeners;
}

// Handles one event. What must fire at once fires here; what may be merged over the frame goes
// into notes. The overlay handle matters only to the keyboard events.
void CWebShellRendererHandler::ProcessEvent(const VREvent_t& event,
                                            VROverlayHandle_t ulEventOverlay,
                                            FrameEventNotes_t& notes) {
    for (const EventCallback_t& simple : k_simpleEvents) {
        if (simple.eEvent != event.eType)
            continue;
        if (simple.bWithCurrentValue)
            FireCallbacksWithCurrentValue(simple.eType);
        else
            FireCallbacks(simple.eType);
        // An event found in the table never reaches the switch, so an event type belongs in one of
        // the two places, not in both.
        return;
    }

    const uint32_t unDevice = event.unDeviceIndex;
    switch (event.eType) {
    case VREvent_TrackedDeviceActivated:
    case VREvent_TrackedDeviceDeactivated:
        // The check spares the path lookups when no page listens. The path is read once, before
        // the callbacks, and shared by them.
        if (m_callbacks.HasRegistrations(ECallbackType_Device)) {
            // Pages get 0 for an activated device and 1 for a deactivated one, followed by its
            // path and its index.
            const uint32_t unKind = event.eType == VREvent_TrackedDeviceActivated ? 0 : 1;
            const std::string sPath = DevicePath(unDevice);
            FireCallbacks(ECallbackType_Device, [&](JSContextRef ctx) {
                return std::vector<JSValueRef>{Uint(ctx, unKind), js::MakeString(ctx, sPath),
                                               Uint(ctx, unDevice)};
            });
        }
        break;
    case VREvent_IpdChanged:
        FireCallbacks(ECallbackType_Ipd, [&](JSContextRef ctx) {
            return std::vector<JSValueRef>{JSValueMakeNumber(ctx, event.data.flIpdMeters)};
        });
        break;
    case VREvent_PropertyChanged: {
        // Property 1012, for example, is in the battery list and fires at once with the device
        // index. Property 1030 is a camera property and is only noted, since that callback carries
        // the current value and not the device.
        const int nProperty = event.data.property.eProperty;
        if (Contains(k_firmwareProperties, nProperty))
            FireCallbacks(ECallbackType_FirmwareStateChanged, [&](JSContextRef ctx) {
                return std::vector<JSValueRef>{Uint(ctx, unDevice)};
            });
        else if (Contains(k_batteryProperties, nProperty))
            FireCallbacks(ECallbackType_BatteryStateChanged, [&](JSContextRef ctx) {
                return std::vector<JSValueRef>{Uint(ctx, unDevice)};
            });
        else if (Contains(k_cameraProperties, nProperty))
            notes.bCameraStateChanged = true;
        break;
    }
    case VREvent_PathValueWritten:
        // Only paths written in the root container are passed on; writes to other containers are
        // ignored.
        if (event.data.path.ulContainer == k_ulRootPathContainer)
            FirePathPropertyCallbacks(event.data.path.ulPath);
        break;
    case VREvent_ReloadOverlays:
        // Each context reloads its page, so a page of several frames reloads more than once.
        for (const auto& pRecord : m_records) {
            js::Evaluate(pRecord->context.Get(), "location.reload()", {}, 0);
            // The reload goes through js::Evaluate and not through the Fire methods, so it is
            // counted as work here, once for each context.
            ++m_ulFrameWork;
        }
        break;
    case VREvent_ConsoleOpened:
        m_consoles.Open(event.data.rulWords[0]);
        break;
    case VREvent_ConsoleClosed:
        m_consoles.Close(event.data.rulWords[0]);
        break;
    case VREvent_OverlayShown:
    case VREvent_OverlayHidden: {
        const bool bShown = event.eType == VREvent_OverlayShown;
        FireCallbacks(ECallbackType_OverlayState, [bShown](JSContextRef ctx) {
            return std::vector<JSValueRef>{JSValueMakeBoolean(ctx, bShown)};
        });
        break;
    }
    case VREvent_DashboardThumbChanged:
        notes.bThumbnailChanged = true;
        break;
    case VREvent_OverlayCreated:
        notes.bOverlayListChanged = true;
        break;
    case VREvent_OverlayDestroyed:
        notes.bOverlayListChanged = true;
        // Drops what was remembered about the overlay, so the map does not keep entries for
        // handles that are gone.
        m_overlayInfo.erase(event.data.overlay.ulOverlayHandle);
        break;
    case VREvent_OverlayNameChanged:
        notes.bOverlayListChanged = true;
        // Only marks an entry that exists. Looking it up with find, and not with the index
        // operator, keeps a rename from adding an empty entry for an overlay that is not in the
        // map.
        if (const auto it = m_overlayInfo.find(event.data.overlay.ulOverlayHandle);
            it != m_overlayInfo.end())
            it->second.bNameNeeded = true;
        break;
    case VREvent_AudioSettingsHaveChanged:
        OnAudioSettingsChanged();
        break;
    case VREvent_Input_ProgressUpdate:
        if (m_callbacks.HasRegistrations(ECallbackType_ProgressIndicator))
            FireProgress(event.data.inputProgress);
        break;
    case VREvent_KeyboardClosed:
    case VREvent_KeyboardDone:
        // A keyboard event counts only with an overlay and a user value other than 0, because
        // OnKeyboardEvent finds the waiting registration by that value.
        if (ulEventOverlay && event.data.keyboard.ulUserValue)
            OnKeyboardEvent(event);
        break;
    default:
        break;
    }
}

// Called only when a registration exists. All texts are resolved before the callbacks run, so
// several pages share one lookup. The arguments are, in order, progress, icon, device path, input
// source path and action path.
void CWebShellRendererHandler::FireProgress(const InputProgressEventData_t& progress) {
    const CPathAccessor paths(vr_internal::VRPaths());
    // The icon is a text of the application's container, named by a path.
    const std::string sIcon = paths.GetString(progress.ulAppContainer, progress.ulIconPath);
    const std::string texts[] = {paths.ToString(progress.ulDevicePath),
                                 paths.ToString(progress.ulInputSourcePath),
                                 paths.ToString(progress.ulActionPath)};
    FireCallbacks(ECallbackType_ProgressIndicator, [&](JSContextRef ctx) {
        return std::vector<JSValueRef>{JSValueMakeNumber(ctx, progress.flProgress),
                                       js::MakeString(ctx, sIcon), js::MakeString(ctx, texts[0]),
                                       js::MakeString(ctx, texts[1]),
                                       js::MakeString(ctx, texts[2])};
    });
}

// Finds the first registration whose user data equals the event's user value and whose context is
// still valid, and serves that one alone. A closed keyboard removes the registration without
// calling it; a finished one calls it with the text and leaves it registered.
void CWebShellRendererHandler::OnKeyboardEvent(const VREvent_t& event) {
    for (const int32_t nId : m_callbacks.GetIds(ECallbackType_KeyboardRequest)) {
        const CallbackRegistration_t* pRegistration =
            m_callbacks.Find(ECallbackType_KeyboardRequest, nId);
        if (pRegistration->unOptionalUserData != event.data.keyboard.ulUserValue ||
            !IsContextValid(pRegistration->context.Get()))
            continue;
        if (event.eType == VREvent_KeyboardClosed) {
            m_callbacks.Remove(ECallbackType_KeyboardRequest, nId);
            // Leaving at once matters: the registration has just been removed, so pRegistration
            // must not be used again.
            return;
        }
        // The zeroed buffer makes the text an empty string when there is no overlay interface to
        // ask.
        std::array<char, 1024> text{};
        if (IVROverlay* pOverlay = vr_internal::VROverlay())
            pOverlay->GetKeyboardText(text.data(), text.size());
        CallRegistration(*pRegistration, [&text](JSContextRef ctx) {
            return std::vector<JSValueRef>{js::MakeString(ctx, text.data())};
        });
        return;
    }
}

// Passes the line on unchanged; without a control panel interface it is dropped.
void CWebShellRendererHandler::OnLogMessage(uint64_t ulContext, const char* pchLogName,
                                            uint32_t unMilliseconds, int32_t nLevel,
                                            const char* pchLine) {
    if (IVRControlPanel* pControlPanel = vr_internal::VRControlPanel())
        pControlPanel->LogMessageToServer(ulContext, pchLogName, unMilliseconds, nLevel, pchLine);
}
