#include "appcore/overlay/systemkeyboard.h"

#include "tandril/system.h"
#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcommon/paths/systemvalues.h"
#include "vrcommon/sharedstate/globalevents.h"
#include "vrcore/log.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <bit>

using namespace vr;

namespace {

void PostToRequester(const SystemLayerSharedState_t& state, EVREventType eType,
                     std::string_view svCharacters = {}) {
    VREventData_t data{.keyboard = {.ulUserValue = state.ulKeyboardUserValue}};
    SafeStrCopy(data.keyboard.rchInput, svCharacters);
    if (state.eKeyboardMode == EKeyboardMode::ForOverlay)
        PostOverlayEvent(state.ulKeyboardTargetOverlay, eType, data, k_unTrackedDeviceIndex_Hmd);
    else if (state.eKeyboardMode == EKeyboardMode::ForApplication)
        PostGlobalEvent(eType, data, state.unKeyboardOwnerPid, k_unTrackedDeviceIndex_Hmd);
}

/// Takes one UTF-8 character off a text that is not empty. A broken one becomes U+FFFD.
std::string_view TakeCharacter(std::string_view& svText) {
    const auto leadingOnes = [](char ch) { return std::countl_one(static_cast<uint8_t>(ch)); };
    const size_t unOnes = leadingOnes(svText[0]);
    const size_t unLength = unOnes >= 2 && unOnes <= 4 ? unOnes : 1;
    const std::string_view svCharacter = svText.substr(0, unLength);
    const bool bWhole =
        unOnes != 1 && svCharacter.size() == unLength &&
        std::ranges::all_of(svCharacter.substr(1), [&](char ch) { return leadingOnes(ch) == 1; });
    svText.remove_prefix(bWhole ? unLength : 1);
    return bWhole ? svCharacter : "\xEF\xBF\xBD";
}

} // namespace

EVROverlayError CSystemKeyboard::Show(const KeyboardRequest_t& request) {
    const bool bForApplication = request.eMode == EKeyboardMode::ForApplication;
    if (bForApplication && IsDashboardVisible()) {
        LogInfo("Rejecting ShowKeyboard call from app because the dashboard is visible\n");
        return VROverlayError_KeyboardAlreadyInUse;
    }
    const HmdMatrix34_t place = GetPlaceBeforeHeadset();

    const auto pState = m_block.Lock();
    if (!pState)
        return VROverlayError_RequestFailed;
    if (pState->eKeyboardMode != EKeyboardMode::Hidden)
        return VROverlayError_KeyboardAlreadyInUse;
    Keyboard_Switch(*pState, pState->ulKeyboardOverlays[1] ? 1 : 0);
    const VROverlayHandle_t ulKeyboard = pState->GetKeyboardOverlay();
    SystemLayerOverlay_t* pKeyboard = pState->GetOverlay(ulKeyboard);
    if (!pKeyboard)
        return ulKeyboard ? VROverlayError_InvalidHandle : VROverlayError_RequestFailed;

    SafeStrCopy(pState->rchKeyboardText, EmptyIfNull(request.pchExistingText));
    pState->unKeyboardFlags = request.unFlags;
    pState->eKeyboardMode = request.eMode;
    pState->ulKeyboardUserValue = request.ulUserValue;
    pState->ulKeyboardTargetOverlay = request.ulTarget;
    pState->eKeyboardInputMode = request.eInputMode;
    pState->eKeyboardLineInputMode = request.eLineMode;
    pState->unKeyboardOwnerPid = ProcessGetCurrentId();

    pKeyboard->ucStateBits |= OverlayState_Shown;
    pKeyboard->eTrackingOrigin = TrackingUniverseStanding;
    pKeyboard->eOverlayKind = VROverlayType_Basic;
    pKeyboard->nAnimationStartTicks = 0;
    pKeyboard->fWidthInMeters = 1;
    SetOverlayFlags(*pState, ulKeyboard, VROverlayFlags_WantsModalBehavior,
                    request.unFlags & KeyboardFlag_Modal);
    if (bForApplication)
        PlaceAbsolute(TrackingUniverseStanding, place);
    else
        PlaceBesideTarget();

    PostGlobalEvent(
        VREvent_KeyboardOpened,
        {.keyboard = {.ulUserValue = request.ulUserValue, .ulOverlayHandle = request.ulTarget}}, 0,
        k_unTrackedDeviceIndex_Hmd);
    return VROverlayError_None;
}

HmdMatrix34_t CSystemKeyboard::GetPlaceBeforeHeadset() const {
    constexpr HmdVector3_t k_fromHeadset{{0, -0.4f, -1.5f}};

    TrackedDevicePose_t headset{};
    m_system.GetDeviceToAbsoluteTrackingPose(TrackingUniverseStanding, 0, &headset, 1);
    const HmdMatrix34_t& head = headset.xfDeviceToAbsoluteTracking;
    const HmdVector3_t back = Vector_Normalize(-Matrix34_TransformDirection(head, k_fromHeadset));
    const HmdVector3_t right = Vector_Normalize(Vector_Cross(HmdVector3_t{{0, 1, 0}}, back));
    return Matrix34_FromColumns(right, Vector_Cross(back, right), back,
                                Matrix34_TransformPoint(head, k_fromHeadset));
}

EVROverlayError CSystemKeyboard::Hide() {
    const auto pState = m_block.Lock();
    return pState ? Keyboard_Hide(*pState) : VROverlayError_RequestFailed;
}

std::string CSystemKeyboard::GetText() const {
    return std::string(StringFromBuffer(m_block.Read(&SystemLayerSharedState_t::rchKeyboardText)));
}

void CSystemKeyboard::PlaceAbsolute(ETrackingUniverseOrigin eOrigin,
                                    const HmdMatrix34_t& transform) {
    if (const auto pState = m_block.Lock()) {
        m_block.With(pState->GetKeyboardOverlay(), [&](SystemLayerOverlay_t& keyboard) {
            keyboard.eTrackingOrigin = eOrigin;
            keyboard.mTransform = keyboard.mTransformTarget = transform;
            keyboard.eTransformType = VROverlayTransform_Absolute;
        });
    }
}

void CSystemKeyboard::PlaceBesideTarget() {
    if (const auto pState = m_block.Lock()) {
        if (SystemLayerOverlay_t* pKeyboard = pState->GetOverlay(pState->GetKeyboardOverlay()))
            pKeyboard->eTransformType = VROverlayTransform_KeyboardForOverlay;
    }
}

EVROverlayError CSystemKeyboard::SetOverlay(uint32_t unIndex, VROverlayHandle_t ulOverlay) {
    const auto pState = m_block.Lock();
    if (!pState)
        return VROverlayError_RequestFailed;
    if (unIndex >= pState->ulKeyboardOverlays.size())
        return VROverlayError_InvalidParameter;
    if (pState->eKeyboardMode != EKeyboardMode::Hidden && unIndex == pState->unCurrentKeyboard)
        Keyboard_MoveState(*pState, ulOverlay);
    SetOverlayFlags(*pState, ulOverlay, VROverlayFlags_MakeOverlaysInteractiveIfVisible, true);
    pState->ulKeyboardOverlays[unIndex] = ulOverlay;
    return VROverlayError_None;
}

void CSystemKeyboard::SetText(std::string_view svText) {
    constexpr size_t k_unBytesPerEvent = sizeof(KeyboardEventData_t::rchInput) - 1;

    const auto pState = m_block.Lock();
    if (!pState)
        return;
    SafeStrCopy(pState->rchKeyboardText, svText);
    if (!(pState->unKeyboardFlags & KeyboardFlag_SendCharacters))
        return PostToRequester(*pState, VREvent_KeyboardCharInput);

    std::string sPending;
    while (!svText.empty()) {
        const std::string_view svCharacter = TakeCharacter(svText);
        if (sPending.size() + svCharacter.size() > k_unBytesPerEvent)
            PostToRequester(*pState, VREvent_KeyboardCharInput, std::exchange(sPending, {}));
        sPending += svCharacter;
    }
    if (!sPending.empty())
        PostToRequester(*pState, VREvent_KeyboardCharInput, sPending);
}

void CSystemKeyboard::SendDone() {
    if (const auto pState = m_block.Lock())
        PostToRequester(*pState, VREvent_KeyboardDone);
}
