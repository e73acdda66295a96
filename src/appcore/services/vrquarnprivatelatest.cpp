/*
 * Answers the store client by calling other interfaces of this process, by messaging the server
 * through m_connection, or by reading shared state. Forwarded overlay calls that return an error
 * code go through ToOverlays, which supplies the error when the interface is absent. Both event
 * polls meet in PollWithCursor, which starts each new cursor and remembers it in a set guarded by
 * m_cursorMutex. Init opens the system layer block that FindOverlayByKey searches, and Cleanup
 * closes it and forgets the cursors. Fallbacks differ by call: overlay permissions and the kill
 * question fall back to yes, while the forwarding calls report failure.
 */
#include "appcore/services/vrquarnprivatelatest.h"

#include "appcore/connection/appcore.h"
#include "appcore/services/quarncontrollerinput.h"
#include "generated_proto/vr_application_messages.pb.h"
#include "generated_proto/vr_session_messages.pb.h"
#include "tandril/controlpanel.h"
#include "tandril/internal/notificationsinternal.h"
#include "tandril/internal/scenemixersysteminternal.h"
#include "tandril/settings.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/properties/containerhandles.h"
#include "vrcommon/sharedstate/systembehavior.h"
#include "vrcommon/sharedstate/systemlayerstate.h"
#include "vrcore/log.h"
#include "vrcore/openxrregistry.h"
#include "vrcore/strings.h"

#include <cstring>

namespace vr {
namespace {

// Calls one overlay method through a member pointer and turns a missing interface into
// RequestFailed. The type_identity_t wrapper keeps the arguments out of template deduction, so the
// parameter types come from the method pointer alone and the arguments convert as in an ordinary
// call.
template <class... Parameters>
EVROverlayError ToOverlays(EVROverlayError (IVROverlayInternal::*pOperation)(Parameters...),
                           std::type_identity_t<Parameters>... arguments) {
    // Fetched anew for each call and tested, because the interface can be null.
    IVROverlayInternal* pOverlays = vr_internal::VROverlayInternal();
    return pOverlays ? (pOverlays->*pOperation)(arguments...) : VROverlayError_RequestFailed;
}

// Ties one bit of the permission mask to the boolean setting that controls it and to the message
// logged when that setting cannot be read.
struct Permission_t {
    EQuarnOverlayPermissions eBit;
    const char* pchKey;
    // Must hold exactly one %s, which IsGranted fills with the name of the settings error.
    const char* pchFailureFormat;
};

// GetQuarnOverlayPermissions walks this table, so a new permission needs only a new row with its
// own bit.
constexpr Permission_t k_permissions[] = {
    {QuarnOverlayPermission_Overlays, "allowQuarnOverlays",
     "Failed to get AllowQuarnOverlays setting (%s). Using default setting."},
    {QuarnOverlayPermission_GamepadUI, "allowVRGamepadUI",
     "Failed to get AllowVRGamepadUI Setting setting (%s). Using default setting."},
    {QuarnOverlayPermission_MatchHmdFrameRate, "quarnMatchesHMDFramerate",
     "Failed to get quarnMatchesHMDFramerate setting (%s). Allowing by default."},
};

// Reads one switch from the "dashboard" section. An unreadable setting counts as granted: if
// GetBool gives false together with an error, the result is still true. Only a clean read of false
// withholds the permission.
bool IsGranted(IVRSettings& settings, const Permission_t& permission) {
    EVRSettingsError eError = VRSettingsError_None;
    const bool bGranted = settings.GetBool("dashboard", permission.pchKey, &eError);
    if (eError != VRSettingsError_None)
        LogWithLevel(LogLevel_Error, permission.pchFailureFormat, EVRSettingsErrorToString(eError));
    return bGranted || eError != VRSettingsError_None;
}

// The input blocking flags are tested first and win over everything else, including the setting.
// After that either gamepad focus or alwaysEnableQuarnInput is enough, and the setting is looked
// up only when focus is absent. Without a settings interface, focus alone decides.
bool MayStoreClientReadControllers(uint32_t unBehaviorFlags) {
    if (unBehaviorFlags & k_unInputBlockingFlags)
        return false;
    IVRSettings* pSettings = vr_internal::VRSettings();
    return DoesStoreClientHaveGamepadFocus(unBehaviorFlags) ||
           (pSettings && pSettings->GetBool("input", "alwaysEnableQuarnInput"));
}

} // namespace

// Starts from a closed layer and an empty cursor set, so it can be called again after an earlier
// Init. The result tells only whether the system layer block could be opened.
bool CVRQuarnPrivateLatest::Init() {
    Cleanup();
    return m_systemLayer.Init();
}

// Once the set is empty, a cursor used before counts as new, and its next poll restarts it from
// the connection's first event index instead of an index left from before.
void CVRQuarnPrivateLatest::Cleanup() {
    m_systemLayer.Close();
    const std::scoped_lock lock(m_cursorMutex);
    m_knownCursors.clear();
}

// Passes on one combination only, event OculusSDKStart with state VR, both compared without regard
// to case; other events are dropped silently. Null strings are treated as empty and so do not
// match.
void CVRQuarnPrivateLatest::NotifyAppLaunchEvent(uint32_t unAppId, const char* pchEvent,
                                                 const char* pchState, const char* pchData) {
    if (!StringEqualsIgnoreCase(EmptyIfNull(pchEvent), "OculusSDKStart") ||
        !StringEqualsIgnoreCase(EmptyIfNull(pchState), "VR")) {
        return;
    }
    // For app 250 with the data "12,34", the key becomes "quarn.app.250" and the process ids 12
    // and 34 are added.
    CVRMsg_OculusSDKStart request;
    request.set_app_key("quarn.app." + std::to_string(unAppId));
    for (const std::string& sProcessId : SplitString(EmptyIfNull(pchData), ','))
        request.add_process_ids(StringToInt32(sProcessId));
    // Sent without waiting, so the caller learns nothing about whether it arrived.
    m_connection.SendMessage<VRMsg_OculusSDKStart>(request);
}

// QuitAll arrives here with process id 0. False also covers a missing control panel interface.
bool CVRQuarnPrivateLatest::QuitProcess(uint32_t unPid) {
    IVRControlPanel* pControlPanel = vr_internal::VRControlPanel();
    return pControlPanel && pControlPanel->QuitProcess(unPid);
}

// Zero stands for a missing control panel interface.
uint64_t CVRQuarnPrivateLatest::GetWebServerSecret() {
    IVRControlPanel* pControlPanel = vr_internal::VRControlPanel();
    return pControlPanel ? pControlPanel->GetWebServerSecret() : 0;
}

// Only two outcomes of the check mean no: this installation is active already, or another runtime
// is. Every other outcome counts as yes.
bool CVRQuarnPrivateLatest::CanBecomeActiveOpenXRRuntime() {
    const EActiveOpenXRRuntime eActive = CheckActiveOpenXRRuntime();
    return eActive != EActiveOpenXRRuntime::ThisInstallation &&
           eActive != EActiveOpenXRRuntime::OtherRuntime;
}

// Blocks until the server has answered.
bool CVRQuarnPrivateLatest::ShouldKillTheaterPancakeProcess(uint32_t unPid) {
    CVRMsg_ShouldKillTheaterPancakeProcess request;
    request.set_process_id(unPid);
    const auto response =
        m_connection.SendMessageAndWait<VRMsg_ShouldKillTheaterPancakeProcess>(request);
    // With no answer the decision falls to killing, so a lost connection does not keep the process
    // alive.
    if (!response) {
        LogWithLevel(LogLevel_Warning, "IPC failure when Quarn asked to kill %u. Returning true",
                     unPid);
        return true;
    }
    LogInfo("Returning %s to Quarn when asked about killing theater pancake process %u",
            response->should_kill() ? "TRUE" : "FALSE", unPid);
    return response->should_kill();
}

// Builds the mask bit by bit from k_permissions. With no settings interface every bit in the table
// is set, the same leaning towards yes that IsGranted has for a single unreadable setting.
uint32_t CVRQuarnPrivateLatest::GetQuarnOverlayPermissions() {
    IVRSettings* pSettings = vr_internal::VRSettings();
    if (!pSettings)
        LogWithLevel(LogLevel_Warning, "No VRSettings(), allowing Quarn overlays by default.");

    uint32_t unPermissions = 0;
    for (const Permission_t& permission : k_permissions) {
        if (!pSettings || IsGranted(*pSettings, permission))
            unPermissions |= permission.eBit;
    }
    return unPermissions;
}

// Common path of both polls. A cursor is recognised by its address, so a caller has to keep the
// same variable from poll to poll; whatever value it holds at its first poll is overwritten.
bool CVRQuarnPrivateLatest::PollWithCursor(VREvent_t* pEvent, uint32_t unEventSize,
                                           VROverlayHandle_t ulFilter, uint32_t* punCursor,
                                           VROverlayHandle_t* pulOverlay) {
    // Checked before the set is touched, so a cursor polled while the interface is missing is not
    // marked as known and still gets its starting index later.
    ISceneMixerSystemInternal* pSystem = vr_internal::SceneMixerSystemInternal();
    if (!pSystem || !punCursor)
        return false;
    {
        // The reader moves a cursor that is out of range to the ring's end.
        const std::scoped_lock lock(m_cursorMutex);
        // The insert succeeds only the first time an address is seen. If the connection has no
        // first index, UINT32_MAX is stored, a value out of range on purpose, so that the reader
        // places the cursor at the end and old events are skipped.
        if (m_knownCursors.insert(punCursor).second)
            *punCursor = m_connection.GetFirstEventIndex().value_or(UINT32_MAX);
    }
    // Runs after the lock is released, so threads polling with different cursors do not wait for
    // each other here.
    return pSystem->PollNextOverlayEventWithPose(pEvent, unEventSize, ulFilter, punCursor,
                                                 pulOverlay);
}

// The output pointer selects the filter: a caller that can receive an overlay handle polls with
// k_ulOwnOverlays, while one that passes null polls with the invalid handle as filter.
bool CVRQuarnPrivateLatest::PollNextEvent(VREvent_t* pEvent, uint32_t unEventSize,
                                          uint32_t* punCursor, VROverlayHandle_t* pulOverlay) {
    return PollWithCursor(pEvent, unEventSize,
                          pulOverlay ? k_ulOwnOverlays : k_ulOverlayHandleInvalid, punCursor,
                          pulOverlay);
}

// The invalid handle is refused because PollWithCursor would take it as the filter that
// PollNextEvent uses for a null pulOverlay, not as an overlay.
bool CVRQuarnPrivateLatest::PollNextOverlayEvent(VROverlayHandle_t ulOverlay, VREvent_t* pEvent,
                                                 uint32_t unEventSize, uint32_t* punCursor) {
    return ulOverlay != k_ulOverlayHandleInvalid &&
           PollWithCursor(pEvent, unEventSize, ulOverlay, punCursor, nullptr);
}

// Fills the caller's state for hand 0 (left) or 1 (right). It returns false and leaves the buffer
// untouched if an argument is bad, tracking is unavailable, input is withheld from the store
// client, or no device holds that role.
bool CVRQuarnPrivateLatest::GetControllerInputState(uint32_t unHand,
                                                    QuarnControllerInputState_t* pState,
                                                    uint32_t unStateSize) {
    // Smallest size accepted: the structure up to vAcceleration, for callers built without the
    // motion fields.
    constexpr size_t k_unSizeWithoutMotion = offsetof(QuarnControllerInputState_t, vAcceleration);
    const auto& tracking = m_connection.GetTrackingState();
    IVRSystem* pSystem = vr_internal::VRSystem();
    if (!pState || unStateSize < k_unSizeWithoutMotion || unHand > 1 || !pSystem ||
        !tracking.IsValid() ||
        !MayStoreClientReadControllers(tracking.GetUnlocked()->SystemBehaviorFlags())) {
        return false;
    }

    const auto eHand = unHand ? TrackedControllerRole_RightHand : TrackedControllerRole_LeftHand;
    const TrackedDeviceIndex_t unDevice = pSystem->GetTrackedDeviceIndexForControllerRole(eHand);
    // The role lookup can yield an index beyond the device array, which must not be used to index
    // currentSamples.
    if (unDevice >= k_unMaxTrackedDeviceCount)
        return false;
    // The sample is copied out, so the lock on the tracking state lasts only for this statement.
    const PoseSample_t sample = ReadShared(tracking.Lock()->currentSamples[unDevice]);

    const QuarnControllerInputState_t state = ReadQuarnControllerState(eHand, sample);
    // Clears the caller's full size first. A caller with a larger structure gets zeros past the
    // known fields, and one whose size falls between the two layouts gets only the part before
    // vAcceleration, with zeros after it.
    std::memset(pState, 0, unStateSize);
    std::memcpy(pState, &state,
                unStateSize < sizeof(state) ? k_unSizeWithoutMotion : sizeof(state));
    return true;
}

TrackedDeviceIndex_t
CVRQuarnPrivateLatest::PropertyContainerToDeviceIndex(PropertyContainerHandle_t ulContainer) {
    // The leading :: selects the global function; without it the method would call itself without
    // end.
    return ::PropertyContainerToDeviceIndex(ulContainer);
}

// The array is both input and output, indexed by capability number. With entries 0, 1 and 3 true,
// the request lists 0, 1 and 3; if the server answers 1 and 2, only entry 1 stays true. Entry 2
// stays false because it was not offered.
EVROverlayError CVRQuarnPrivateLatest::ExchangeCapabilities(bool* pbCapabilities,
                                                            uint32_t unCount) {
    if (!pbCapabilities)
        return VROverlayError_InvalidParameter;

    CVRMsg_ExchangeCapabilities request;
    for (uint32_t unCapability = 0; unCapability < unCount; ++unCapability) {
        if (pbCapabilities[unCapability])
            request.add_capabilities(unCapability);
    }
    const auto response = m_connection.SendMessageAndWait<VRMsg_ExchangeCapabilities>(request);
    // The array still holds the caller's own values when this error is returned.
    if (!response) {
        LogWithLevel(LogLevel_Warning, "IPC failure asking about Quarn/Lumetra capabilities");
        return VROverlayError_RequestFailed;
    }

    // The server lists all that it has. Number 0 is no capability.
    for (const uint32_t unCapability : request.capabilities()) {
        // Only offered entries are rewritten, so the index is always below unCount.
        pbCapabilities[unCapability] =
            unCapability > 0 && std::ranges::count(response->capabilities(), unCapability) > 0;
    }
    return VROverlayError_None;
}

uint32_t CVRQuarnPrivateLatest::GetServerProcessId() {
    return m_connection.GetPipe().GetPeerProcessId();
}

// Searches the shared table slot by slot. The layer stays locked until return, so the key and the
// serial read from a slot belong together. A null key is compared as an empty one.
EVROverlayError CVRQuarnPrivateLatest::FindOverlayByKey(const char* pchKey,
                                                        VROverlayHandle_t* pulOverlay) {
    const auto layer = m_systemLayer.Lock();
    if (!layer)
        return VROverlayError_RequestFailed;
    for (uint32_t unSlot = 0; unSlot < layer->overlayKeys.size(); ++unSlot) {
        const SystemLayerOverlayKey_t& entry = layer->overlayKeys[unSlot];
        // Serial 0 marks a slot not in use, whose key must not match.
        if (entry.unSerial != 0 && StringFromBuffer(entry.rchKey) == EmptyIfNull(pchKey)) {
            // A null output is accepted, which lets a caller ask merely whether the key exists.
            if (pulOverlay)
                *pulOverlay = MakeOverlayHandle(entry.unSerial, unSlot);
            return VROverlayError_None;
        }
    }
    return VROverlayError_UnknownOverlay;
}

// The activity number travels in the message's device index field, and no reply is awaited.
void CVRQuarnPrivateLatest::ExtendActivityTimeout(int32_t nActivity, double flSeconds) {
    CVRMsg_ExtendActivityTimeout request;
    request.set_device_index(nActivity);
    request.set_seconds(flSeconds);
    m_connection.SendMessage<VRMsg_ExtendActivityTimeout>(request);
}

// This, NotifyMicroTxnFinished and HideDashboard make the same overlay call and differ only in the
// string they pass along.
EVROverlayError CVRQuarnPrivateLatest::NotifyOculusSDKAppStarted() {
    return ToOverlays(&IVROverlayInternal::HideDashboard, "oculus_sdk_app_started");
}

EVROverlayError CVRQuarnPrivateLatest::NotifyMicroTxnFinished() {
    return ToOverlays(&IVROverlayInternal::HideDashboard, "microtxn_finished");
}

EVROverlayError CVRQuarnPrivateLatest::HideDashboard() {
    return ToOverlays(&IVROverlayInternal::HideDashboard, "CVRQuarnPrivate::HideDashboard");
}

EVROverlayError CVRQuarnPrivateLatest::SwitchToDashboardOverlay(const char* pchOverlayKey) {
    return ToOverlays(&IVROverlayInternal::SwitchDashboardOverlay,
                      "CVRQuarnPrivate::SwitchToDashboardOverlay", pchOverlayKey);
}

EVROverlayError CVRQuarnPrivateLatest::CreateSubviewOverlay(VROverlayHandle_t ulParent,
                                                            const char* pchKey, const char* pchName,
                                                            VROverlayHandle_t* pulOverlay) {
    return ToOverlays(&IVROverlayInternal::CreateSubviewOverlay, ulParent, pchKey, pchName,
                      pulOverlay);
}

EVROverlayError CVRQuarnPrivateLatest::SetSubviewPixelPosition(VROverlayHandle_t ulOverlay,
                                                               uint32_t unX, uint32_t unY) {
    return ToOverlays(&IVROverlayInternal::SetSubviewPixelPosition, ulOverlay, unX, unY);
}

EVROverlayError CVRQuarnPrivateLatest::SetOverlayInternalFlags(VROverlayHandle_t ulOverlay,
                                                               uint32_t unFlags, bool bEnabled) {
    return ToOverlays(&IVROverlayInternal::SetOverlayInternalFlags, ulOverlay, unFlags, bEnabled);
}

EVROverlayError CVRQuarnPrivateLatest::GetOverlayInternalFlag(VROverlayHandle_t ulOverlay,
                                                              uint32_t unFlags, bool* pbEnabled) {
    return ToOverlays(&IVROverlayInternal::GetOverlayInternalFlag, ulOverlay, unFlags, pbEnabled);
}

EVROverlayError CVRQuarnPrivateLatest::GetOverlayInternalFlags(VROverlayHandle_t ulOverlay,
                                                               uint32_t* punFlags) {
    return ToOverlays(&IVROverlayInternal::GetOverlayInternalFlags, ulOverlay, punFlags);
}

EVROverlayError CVRQuarnPrivateLatest::TriggerLaserMouseHapticPreset(
    VROverlayHandle_t ulOverlay, ELaserMouseHapticPreset ePreset, uint32_t unCursorIndex) {
    return ToOverlays(&IVROverlayInternal::TriggerLaserMouseHapticPreset, ulOverlay, ePreset,
                      unCursorIndex);
}

EVROverlayError CVRQuarnPrivateLatest::SetKeyboardText(const char* pchText) {
    return ToOverlays(&IVROverlayInternal::SetKeyboardText, pchText);
}

EVROverlayError CVRQuarnPrivateLatest::SendKeyboardDone() {
    return ToOverlays(&IVROverlayInternal::SendKeyboardDone);
}

EVROverlayError CVRQuarnPrivateLatest::SetKeyboardOverlay(uint32_t unIndex,
                                                          VROverlayHandle_t ulOverlay) {
    return ToOverlays(&IVROverlayInternal::SetKeyboardOverlay, unIndex, ulOverlay);
}

EVROverlayError CVRQuarnPrivateLatest::GetKeyboardShown(bool* pbShown, uint32_t* punFlags) {
    return ToOverlays(&IVROverlayInternal::GetKeyboardShown, pbShown, punFlags);
}

// Returns bool rather than an overlay error, so it cannot go through ToOverlays and tests the
// interface itself.
bool CVRQuarnPrivateLatest::RegisterLocalOverlay(VROverlayHandle_t ulOverlay, bool bAll) {
    IVROverlayInternal* pOverlays = vr_internal::VROverlayInternal();
    return pOverlays && pOverlays->RegisterLocalOverlay(ulOverlay, bAll);
}

// A missing notifications interface is reported as an invalid overlay, so that error does not
// prove that a handle was wrong.
EVRNotificationError CVRQuarnPrivateLatest::CreateOverlayToast(VROverlayHandle_t ulOwner,
                                                               VROverlayHandle_t ulContent,
                                                               uint32_t unDisplayMs,
                                                               VRNotificationId_t* punId) {
    IVRNotificationsInternal* pToasts = vr_internal::VRNotificationsInternal();
    return pToasts ? pToasts->CreateOverlayToast(ulOwner, ulContent, unDisplayMs, punId)
                   : VRNotificationError_InvalidOverlay;
}

// As with creation, a missing interface shares its error code with a real cause, here an unknown
// id.
EVRNotificationError CVRQuarnPrivateLatest::RemoveNotification(VRNotificationId_t unId) {
    IVRNotificationsInternal* pToasts = vr_internal::VRNotificationsInternal();
    return pToasts ? pToasts->RemoveNotification(unId) : VRNotificationError_UnknownId;
}

} // namespace vr
