#include "appcore/overlay/vroverlaylatest.h"

#include "appcore/overlay/overlaymessages.h"
#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcommon/paths/systemvalues.h"
#include "vrcore/log.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"
#include "vrcore/thread.h"

namespace vr {
namespace {

using Overlay = SystemLayerOverlay_t;
using Buttons = std::array<const char*, MessageOverlayRequest_t::k_unButtonCount>;

constexpr char k_pchMessageRendererMailbox[] = "message_overlay/main";
/// Too many messages wait, or the system has gone.
constexpr auto k_eUnanswered = static_cast<EMessageOverlayResponse>(6);

bool QueueMessage(const CSharedBlock<VRMessageOverlayState_t>& messages, const char* pchText,
                  const char* pchCaption, const Buttons& buttons) {
    MessageOverlayRequest_t request{.unProcessId = ProcessGetCurrentId()};
    SafeStrCopy(request.rchMessageText, EmptyIfNull(pchText));
    SafeStrCopy(request.rchCaptionText, EmptyIfNull(pchCaption));
    for (size_t unButton = 0; unButton < buttons.size() && buttons[unButton]; ++unButton)
        SafeStrCopy(request.rchButtonTexts[unButton], buttons[unButton]);

    const auto pMessages = messages.Lock();
    if (!pMessages)
        return false;
    pMessages->Purge();
    return pMessages->Push(request);
}

} // namespace

bool CVROverlayLatest::IsDashboardVisible() {
    return ::IsDashboardVisible();
}

bool CVROverlayLatest::IsActiveDashboardOverlay(VROverlayHandle_t ulOverlay) {
    bool bActive = false;
    m_block.With(ulOverlay, [&](Overlay& overlay) {
        bActive = overlay.eOverlayKind == VROverlayType_Dashboard_Main &&
                  (overlay.ucStateBits & (OverlayState_Shown | OverlayState_Rendered));
    });
    return bActive && IsDashboardVisible();
}

void CVROverlayLatest::ShowDashboard(const char* pchOverlayKey) {
    LogInfo("ShowDashboard( %s )\n", pchOverlayKey ? pchOverlayKey : "NULL");
    SendDashboardRequest("show_dashboard_requested", "IVROverlay::ShowDashboard", pchOverlayKey);
}

TrackedDeviceIndex_t CVROverlayLatest::GetPrimaryDashboardDevice() {
    return m_block.Read(&SystemLayerSharedState_t::unPrimaryDashboardDevice,
                        k_unTrackedDeviceIndexInvalid);
}

EVROverlayError CVROverlayLatest::TriggerLaserMouseHapticVibration(VROverlayHandle_t ulOverlay,
                                                                   float flDurationSeconds,
                                                                   float flFrequency,
                                                                   float flAmplitude) {
    if (ulOverlay == k_ulOverlayHandleInvalid)
        return VROverlayError_InvalidParameter;
    VROverlayHandle_t ulParent = k_ulOverlayHandleInvalid;
    m_block.Get(ulOverlay, &Overlay::ulParentOverlay, &ulParent);
    SendLaserMouseHaptic(ulParent ? ulParent : ulOverlay, flDurationSeconds, flFrequency,
                         flAmplitude, 0);
    return VROverlayError_None;
}

EVROverlayError CVROverlayLatest::ShowKeyboard(EKeyboardInputMode eInputMode,
                                               EKeyboardLineMode eLineMode, uint32_t unFlags,
                                               const char*, uint32_t, const char* pchExistingText,
                                               uint64_t ulUserValue) {
    return m_keyboard.Show({EKeyboardMode::ForApplication, k_ulOverlayHandleInvalid, eInputMode,
                            eLineMode, unFlags, pchExistingText, ulUserValue});
}

EVROverlayError CVROverlayLatest::ShowKeyboardForOverlay(
    VROverlayHandle_t ulOverlay, EKeyboardInputMode eInputMode, EKeyboardLineMode eLineMode,
    uint32_t unFlags, const char*, uint32_t, const char* pchExistingText, uint64_t ulUserValue) {
    return m_keyboard.Show({EKeyboardMode::ForOverlay, ulOverlay, eInputMode, eLineMode, unFlags,
                            pchExistingText, ulUserValue});
}

uint32_t CVROverlayLatest::GetKeyboardText(char* pchBuffer, uint32_t unBufferSize) {
    const std::string sText = m_keyboard.GetText();
    if (pchBuffer && sText.size() < unBufferSize)
        CopyStringToBuffer(sText, pchBuffer, unBufferSize);
    return sText.size();
}

void CVROverlayLatest::HideKeyboard() {
    m_keyboard.Hide();
}

void CVROverlayLatest::SetKeyboardTransformAbsolute(ETrackingUniverseOrigin eOrigin,
                                                    const HmdMatrix34_t* pKeyboardToOrigin) {
    if (pKeyboardToOrigin)
        m_keyboard.PlaceAbsolute(eOrigin, *pKeyboardToOrigin);
}

void CVROverlayLatest::SetKeyboardPositionForOverlay(VROverlayHandle_t, HmdRect2_t) {
    m_keyboard.PlaceBesideTarget();
}

EMessageOverlayResponse
CVROverlayLatest::ShowMessageOverlay(const char* pchText, const char* pchCaption,
                                     const char* pchButton0, const char* pchButton1,
                                     const char* pchButton2, const char* pchButton3) {
    const std::scoped_lock lock(m_messageMutex);
    const std::string sKey = GetMessageOverlayKey(ProcessGetCurrentId());
    VROverlayHandle_t ulOverlay = k_ulOverlayHandleInvalid;
    if (FindOverlay(sKey.c_str(), &ulOverlay) &&
        CreateOverlay(sKey.c_str(), sKey.c_str(), &ulOverlay))
        return MessageOverlayResponse_NoClientOverlay;
    const Buttons buttons{EmptyIfNull(pchButton0), pchButton1, pchButton2, pchButton3};
    if (!QueueMessage(m_services.messages, pchText, pchCaption, buttons))
        return k_eUnanswered;

    Json::Value message = MakeOverlayMessage("render_message");
    message["unCallingProcessID"] = ProcessGetCurrentId();
    message["sCaptionText"] = TextOrNull(pchCaption);
    message["sMessageText"] = EmptyIfNull(pchText);
    for (const char* pchButton : buttons)
        message["sButtonTexts"].append(TextOrNull(pchButton));
    SendOverlayMessage(k_pchMessageRendererMailbox, message);
    return WaitForMessageResponse(ulOverlay);
}

EMessageOverlayResponse CVROverlayLatest::WaitForMessageResponse(VROverlayHandle_t ulOverlay) {
    while (m_block.With(ulOverlay, [](Overlay&) {}) == VROverlayError_None) {
        VREvent_t event;
        if (!PollNextOverlayEvent(ulOverlay, &event, sizeof(event)))
            ThreadSleep(1);
        else if (event.eType == VREvent_MessageOverlay_Closed)
            return static_cast<EMessageOverlayResponse>(event.data.unMessageOverlayResponse);
        else if (event.eType == VREvent_Quit && event.data.process.bConnectionLost)
            break;
    }
    return k_eUnanswered;
}

void CVROverlayLatest::CloseMessageOverlay() {
    Json::Value message = MakeOverlayMessage("close_requested");
    message["unProcessID"] = ProcessGetCurrentId();
    SendOverlayMessage(k_pchMessageRendererMailbox, message);
}

} // namespace vr
