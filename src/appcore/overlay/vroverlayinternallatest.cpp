/*
 * Serves the system's own user interface with access to overlays, toasts, the keyboard, night mode
 * and message overlays. Most calls read or change the shared system layer block under its lock;
 * night mode lives in the compositor's shared state and message requests in a queue of their own,
 * each with a separate lock. Dashboard and room view commands are instead sent as messages to the
 * system layer's mailbox, so their success says nothing of the outcome. Several methods first ask
 * IsConnected and refuse, or report nothing, without a scene mixer connection.
 */
#include "appcore/overlay/vroverlayinternallatest.h"

#include "appcore/compositor/scenemixerclient.h"
#include "appcore/overlay/overlaymessages.h"
#include "appcore/system/systemcontext.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/overlays/notificationimage.h"
#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcommon/sharedstate/globalevents.h"
#include "vrcore/log.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"

#include <algorithm>
#include <bit>
#include <ctime>

namespace vr {
namespace {

using State = SystemLayerSharedState_t;
using Overlay = SystemLayerOverlay_t;

// Used only in the table below, where it gives "-bar".
constexpr uint32_t k_unNoControlBarFlag = 1 << 26;

// Table order is the order of the codes in the text from GetOverlayFlagCodes. A minus marks a flag
// that takes something away, a plus one that adds or turns on something. Flags without a row are
// left out of the text.
constexpr std::pair<uint32_t, const char*> k_flagCodes[] = {
    {VROverlayFlags_NoDashboardTab, "-dash"},
    {VROverlayFlags_SendVRDiscreteScrollEvents, "+scroll"},
    {VROverlayFlags_SendVRTouchpadEvents, "+touch"},
    {VROverlayFlags_ShowTouchPadScrollWheel, "+scrollwheel"},
    {VROverlayFlags_TransferOwnershipToInternalProcess, "+xown"},
    {VROverlayFlags_SideBySide_Parallel, "+sbsp"},
    {VROverlayFlags_SideBySide_Crossed, "+sbsc"},
    {VROverlayFlags_Panorama, "+pano"},
    {VROverlayFlags_StereoPanorama, "+stereo"},
    {VROverlayFlags_SortWithNonSceneOverlays, "+sortns"},
    {VROverlayFlags_VisibleInDashboard, "+dash"},
    {VROverlayFlags_MakeOverlaysInteractiveIfVisible, "+interactive"},
    {VROverlayFlags_SendVRSmoothScrollEvents, "+smoothscroll"},
    {VROverlayFlags_ProtectedContent, "+protect"},
    {VROverlayFlags_HideLaserIntersection, "-laser"},
    {VROverlayFlags_WantsModalBehavior, "+modal"},
    {VROverlayFlags_IsPremultiplied, "+premult"},
    {VROverlayFlags_IgnoreTextureAlpha, "-alpha"},
    {VROverlayFlags_EnableControlBarKeyboard, "+keyboard"},
    {VROverlayFlags_EnableControlBarClose, "+close"},
    {k_unNoControlBarFlag, "-bar"},
    {VROverlayFlags_EnableClickStabilization, "+clickstab"},
    {VROverlayFlags_MultiCursor, "+2cursor"},
};

// Searched by preset and not indexed, so the order of rows is free. A preset without a row gives
// no pulse.
constexpr std::pair<ELaserMouseHapticPreset, float> k_presetAmplitudes[] = {
    {LaserMouseHapticPreset_Light, 0.16f},
    {LaserMouseHapticPreset_Medium, 0.2f},
    {LaserMouseHapticPreset_Faint, 0.08f},
    {LaserMouseHapticPreset_Strong, 1.8f},
};

/// The first time after that one at which the local clock strikes the hour.
int64_t GetNextLocalHour(int nHour, time_t after) {
    tm now{};
    localtime_r(&after, &now);
    // An hour already reached moves to tomorrow: for hour 5, 03:10 gives 05:00 today, while 05:00
    // or 22:00 gives 05:00 the next day. On 31 January the day becomes 32, which mktime turns into
    // 1 February. The -1 lets mktime work out whether daylight saving applies at the target time,
    // which may differ from now.
    tm next{.tm_hour = nHour,
            .tm_mday = now.tm_mday + (now.tm_hour >= nHour),
            .tm_mon = now.tm_mon,
            .tm_year = now.tm_year,
            .tm_isdst = -1};
    return mktime(&next);
}

// A null buffer or a size of 0 is accepted and nothing is written, so callers need not test for
// it.
void CopyCut(std::string_view svText, char* pchBuffer, uint32_t unBufferSize) {
    if (pchBuffer && unBufferSize)
        SafeStrCopy({pchBuffer, unBufferSize}, svText);
}

// Posting happens inside the With callback, so an event goes out only for an overlay that With has
// found, and the error of With reaches the caller.
EVROverlayError PostIfValid(const COverlayBlock& block, VROverlayHandle_t ulOverlay,
                            EVREventType eType, const VREventData_t& data) {
    return block.With(ulOverlay, [&](Overlay&) { PostOverlayEvent(ulOverlay, eType, data); });
}

} // namespace

bool CVROverlayInternalLatest::IsConnected() const {
    return m_services.sceneMixer.IsConnected();
}

// Null and empty reasons are refused alike. The message is sent without waiting for the dashboard
// to close.
EVROverlayError CVROverlayInternalLatest::HideDashboard(const char* pchReason) {
    if (!*EmptyIfNull(pchReason))
        return VROverlayError_InvalidParameter;
    Json::Value message = MakeOverlayMessage("hide_dashboard");
    message["reason"] = pchReason;
    SendOverlayMessage(k_pchSystemLayerMailbox, message);
    return VROverlayError_None;
}

// Only the reason is checked here; the overlay key is passed on as it came.
EVROverlayError CVROverlayInternalLatest::SwitchDashboardOverlay(const char* pchReason,
                                                                 const char* pchOverlayKey) {
    if (!*EmptyIfNull(pchReason))
        return VROverlayError_InvalidParameter;
    SendDashboardRequest("switch_dashboard_overlay_requested", pchReason, pchOverlayKey);
    return VROverlayError_None;
}

// Copies the toast out under the lock, so the caller's struct stays usable after the record is
// gone. Every successful call needs a ReleaseToastInfo, as the struct may own an open image block.
EVROverlayError CVROverlayInternalLatest::GetToastInfo(VRNotificationId_t unId,
                                                       ToastInfo_t* pInfo) {
    if (!pInfo)
        return VROverlayError_InvalidParameter;
    const auto pState = m_block.Lock();
    const SystemLayerNotification_t* pToast = pState ? FindNotification(*pState, unId) : nullptr;
    if (!pToast)
        return VROverlayError_InvalidHandle;

    *pInfo = {
        .eType = pToast->eType, .unStyle = pToast->unStyle, .ulOwner = pToast->ulOwnerOverlay};
    SafeStrCopy(pInfo->rchText, StringFromBuffer(pToast->rchText));
    // A toast without an owner gets a fixed name. If the owner has since been destroyed, the name
    // keeps what the assignment above gave it.
    if (pToast->ulOwnerOverlay == k_ulOverlayHandleInvalid)
        SafeStrCopy(pInfo->rchOwnerName, "Lumetra");
    else if (const Overlay* pOwner = pState->GetOverlay(pToast->ulOwnerOverlay))
        SafeStrCopy(pInfo->rchOwnerName, StringFromBuffer(pOwner->rchName));
    // release() hands the open block to the struct as a raw pointer. If no block could be opened
    // the pointer is null, bHasImage is false and the call still succeeds with the text alone.
    pInfo->pImageBlock = OpenNotificationImage(unId, pToast->unImageSize, pInfo->image).release();
    pInfo->bHasImage = pInfo->pImageBlock != nullptr;
    return VROverlayError_None;
}

EVROverlayError CVROverlayInternalLatest::ReleaseToastInfo(ToastInfo_t* pInfo) {
    // The cast must name the type that GetToastInfo released, or the wrong destructor would run.
    // Exchanging the pointer for null makes a second release of the same struct harmless.
    if (pInfo)
        delete static_cast<IPC::ISharedMem*>(std::exchange(pInfo->pImageBlock, nullptr));
    return VROverlayError_None;
}

EVROverlayError CVROverlayInternalLatest::GetToastOverlay(VROverlayHandle_t* pulOverlay) {
    StoreIfWanted(pulOverlay, m_block.Read(&State::ulToastOverlay));
    return pulOverlay ? VROverlayError_None : VROverlayError_InvalidParameter;
}

// Writes this process's id into whichever overlay the block currently names as the toast overlay,
// marking this process as its renderer.
EVROverlayError CVROverlayInternalLatest::TakeToastOverlayRendering() {
    const uint32_t unPid = ProcessGetCurrentId();
    return m_block.Set(m_block.Read(&State::ulToastOverlay), &Overlay::unRenderingPid, &unPid);
}

// Null counts as empty text.
EVROverlayError CVROverlayInternalLatest::SetKeyboardText(const char* pchText) {
    m_overlays.GetKeyboard().SetText(EmptyIfNull(pchText));
    return VROverlayError_None;
}

EVROverlayError CVROverlayInternalLatest::CloseKeyboard() {
    LogInfo("Closing Keyboard");
    return m_overlays.GetKeyboard().Hide();
}

// The output is written only on success; a null pointer is reported before a lost connection.
EVROverlayError CVROverlayInternalLatest::GetKeyboardTargetOverlay(VROverlayHandle_t* pulOverlay) {
    if (!pulOverlay)
        return VROverlayError_InvalidParameter;
    if (!IsConnected())
        return VROverlayError_RequestFailed;
    *pulOverlay = m_block.Read(&State::ulKeyboardTargetOverlay);
    return VROverlayError_None;
}

// All values are read under one lock and so belong to the same moment. Null pointers are skipped,
// and if the block cannot be locked the outputs keep their old contents, so callers should set
// them beforehand.
void CVROverlayInternalLatest::GetKeyboardState(EKeyboardInputMode* peInputMode,
                                                EKeyboardLineMode* peLineMode, uint32_t* punFlags,
                                                bool* pbShown, VROverlayHandle_t* pulTarget) {
    if (const auto pState = m_block.Lock()) {
        StoreIfWanted(peInputMode, pState->eKeyboardInputMode);
        StoreIfWanted(peLineMode, pState->eKeyboardLineInputMode);
        StoreIfWanted(punFlags, pState->unKeyboardFlags);
        StoreIfWanted(pbShown, pState->IsKeyboardShown());
        StoreIfWanted(pulTarget, pState->ulKeyboardTargetOverlay);
    }
}

void CVROverlayInternalLatest::GetKeyboardTextRaw(char* pchBuffer, uint32_t unBufferSize) {
    CopyCut(m_overlays.GetKeyboard().GetText(), pchBuffer, unBufferSize);
}

EVROverlayError CVROverlayInternalLatest::SendKeyboardDone() {
    m_overlays.GetKeyboard().SendDone();
    return VROverlayError_None;
}

EVROverlayError CVROverlayInternalLatest::SetKeyboardOverlay(uint32_t unIndex,
                                                             VROverlayHandle_t ulOverlay) {
    return IsConnected() ? m_overlays.GetKeyboard().SetOverlay(unIndex, ulOverlay)
                         : VROverlayError_RequestFailed;
}

// Shares the reading code of GetKeyboardState, passing null for the values not asked for, but adds
// the connection check which that method lacks.
EVROverlayError CVROverlayInternalLatest::GetKeyboardShown(bool* pbShown, uint32_t* punFlags) {
    if (!IsConnected())
        return VROverlayError_RequestFailed;
    GetKeyboardState(nullptr, nullptr, punFlags, pbShown, nullptr);
    return VROverlayError_None;
}

bool CVROverlayInternalLatest::HasCameraRoomViewCapability() {
    return m_block.Read(&State::bCameraRoomViewCapable);
}

EVROverlayError CVROverlayInternalLatest::SetCameraRoomViewEnabledForSceneApps(bool bEnabled) {
    Json::Value message = MakeOverlayMessage("set_camera_roomview_enabled_forsceneapps");
    message["enabled"] = bEnabled;
    SendOverlayMessage(k_pchSystemLayerMailbox, message);
    return VROverlayError_None;
}

EVROverlayError CVROverlayInternalLatest::ToggleCameraRoomViewForSceneApps() {
    SendOverlayMessage(k_pchSystemLayerMailbox,
                       MakeOverlayMessage("toggle_camera_roomview_forsceneapps"));
    return VROverlayError_None;
}

bool CVROverlayInternalLatest::IsRoomViewForSceneApps() {
    return m_block.Read(&State::bRoomViewForSceneApps);
}

void CVROverlayInternalLatest::SetPassthroughPortalEnabled(bool bEnabled) {
    if (const auto pState = m_block.Lock())
        pState->bPassthroughPortalEnabled = bEnabled;
}

bool CVROverlayInternalLatest::GetPassthroughPortalEnabled() {
    return m_block.Read(&State::bPassthroughPortalEnabled);
}

// Every failure, an unknown handle included, comes back as RequestFailed.
EVROverlayError CVROverlayInternalLatest::IsSystemUIOverlay(VROverlayHandle_t ulOverlay,
                                                            bool* pbSystemUI) {
    if (!IsConnected() || !pbSystemUI)
        return VROverlayError_RequestFailed;
    const EVROverlayError eError = m_block.With(ulOverlay, [&](State& state, Overlay& overlay) {
        // A secondary node never counts, whatever its kind or key. Otherwise a main dashboard
        // overlay counts by kind alone, and others by key: the full key is compared without regard
        // to case, the prefix with regard to it.
        const std::string_view svKey = state.GetOverlayKey(ulOverlay);
        *pbSystemUI = !(overlay.ucStateBits & OverlayState_SecondaryNode) &&
                      (overlay.eOverlayKind == VROverlayType_Dashboard_Main ||
                       StringEqualsIgnoreCase(svKey, "system.systemui") ||
                       svKey.starts_with("kestrum.quarn.gamepadui."));
    });
    return eError ? VROverlayError_RequestFailed : VROverlayError_None;
}

// Stores the end of night mode and not a mere flag: switched on at 22:00 it ends at 05:00 the next
// day, switched on at 04:59 it ends a minute later. Switching it on again before then stores the
// same end; 0 means off.
EVROverlayError CVROverlayInternalLatest::SetNightMode(bool bEnabled) {
    constexpr int k_nMorningHour = 5;

    const auto pCompositor = m_services.compositorState.Lock();
    if (!IsConnected() || !pCompositor)
        return VROverlayError_RequestFailed;
    pCompositor->nNightModeEndUnixTime =
        bEnabled ? GetNextLocalHour(k_nMorningHour, GetUnixTime()) : 0;
    return VROverlayError_None;
}

// Any stored end time other than 0 reads as on, matching what SetNightMode writes.
EVROverlayError CVROverlayInternalLatest::GetNightMode(bool* pbEnabled) {
    if (!IsConnected())
        return VROverlayError_RequestFailed;
    if (const auto pCompositor = m_services.compositorState.Lock())
        StoreIfWanted(pbEnabled, pCompositor->nNightModeEndUnixTime != 0);
    return VROverlayError_None;
}

EVROverlayError CVROverlayInternalLatest::EnumerateOverlays(OverlayListEntry_t* pEntries,
                                                            uint32_t unCount) {
    // A null array becomes an empty span whatever unCount says, so nothing is written through it.
    const std::span entries(pEntries, pEntries ? unCount : 0);
    // Clearing every entry first lets the caller tell unused entries at the end from filled ones,
    // since the number found is not returned.
    std::ranges::fill(entries, OverlayListEntry_t{});
    size_t unFound = 0;
    if (const auto pState = m_block.Lock(); pState && IsConnected()) {
        pState->ForEachOverlay([&](VROverlayHandle_t ulOverlay, const Overlay& overlay) {
            if (unFound < entries.size())
                entries[unFound] = {ulOverlay, overlay.ulThumbnailOverlay, overlay.eOverlayKind,
                                    overlay.unFlags};
            // Counting goes on past the end of the array to detect one that is too small: with 5
            // overlays and 3 entries, three are filled, the count reaches 5 and the result is
            // ArrayTooSmall.
            ++unFound;
        });
    }
    return unFound > entries.size() ? VROverlayError_ArrayTooSmall : VROverlayError_None;
}

uint64_t CVROverlayInternalLatest::GetOverlayFlagsChangeCount() {
    return IsConnected() ? m_block.ReadCounter(&State::ulOverlayFlagsChangeCount) : 0;
}

// Peeks without removing, so repeated calls see the same request until SetMessageOverlayResponse
// pops it. The request is also written when the queue is empty; only a true result gives it
// meaning.
bool CVROverlayInternalLatest::GetMessageOverlayRequest(MessageOverlayRequest_t* pRequest) {
    const auto pMessages = m_services.messages.Lock();
    if (!pMessages || !pRequest)
        return false;
    *pRequest = pMessages->Peek();
    return pMessages->unCount != 0;
}

// Answers the request at the head of the queue. The asker's process id must be read before Pop, as
// it is needed afterwards to find the overlay that gets the answer.
EVROverlayError
CVROverlayInternalLatest::SetMessageOverlayResponse(EMessageOverlayResponse eResponse) {
    uint32_t unAsker = MessageOverlayRequest_t::k_unNoProcess;
    if (const auto pMessages = m_services.messages.Lock()) {
        unAsker = pMessages->Peek().unProcessId;
        pMessages->Pop();
    }
    // The queue's lock ended with the block above, before HasMessageOverlay takes it again. The
    // dashboard stays open while further requests wait.
    if (!HasMessageOverlay())
        HideDashboard("message_overlay_finished");

    // The asker's overlay is found by a key made from its process id. If it is gone there is
    // nobody to tell, and the call still succeeds.
    VROverlayHandle_t ulOverlay = k_ulOverlayHandleInvalid;
    if (m_overlays.FindOverlay(GetMessageOverlayKey(unAsker).c_str(), &ulOverlay) ==
        VROverlayError_None)
        PostOverlayEvent(ulOverlay, VREvent_MessageOverlay_Closed,
                         {.unMessageOverlayResponse = eResponse});
    return VROverlayError_None;
}

// Purges the queue before counting, so this query can itself change the queue.
bool CVROverlayInternalLatest::HasMessageOverlay() {
    const auto pMessages = m_services.messages.Lock();
    if (!pMessages)
        return false;
    pMessages->Purge();
    return pMessages->unCount != 0;
}

// The result starts as the invalid handle and is returned that way if the overlay cannot be read.
VROverlayHandle_t CVROverlayInternalLatest::GetOverlayParent(VROverlayHandle_t ulOverlay) {
    VROverlayHandle_t ulParent = k_ulOverlayHandleInvalid;
    m_block.Get(ulOverlay, &Overlay::ulParentOverlay, &ulParent);
    return ulParent;
}

VROverlayHandle_t CVROverlayInternalLatest::GetDashboardThumbnail(VROverlayHandle_t ulOverlay) {
    VROverlayHandle_t ulThumbnail = k_ulOverlayHandleInvalid;
    m_block.Get(ulOverlay, &Overlay::ulThumbnailOverlay, &ulThumbnail);
    return ulThumbnail;
}

EVROverlayError CVROverlayInternalLatest::SetDashboardValue(VROverlayHandle_t ulOverlay,
                                                            float flValue) {
    if (!IsConnected())
        return VROverlayError_RequestFailed;
    // The kind is checked in the same locked callback as the write, and the callback's error
    // becomes the method's result.
    return m_block.With(ulOverlay, [&](Overlay& overlay) {
        if (overlay.eOverlayKind != VROverlayType_Dashboard_Main)
            return VROverlayError_PermissionDenied;
        overlay.fDashboardValue = flValue;
        return VROverlayError_None;
    });
}

EVROverlayError CVROverlayInternalLatest::SetOverlayStereoscopy(VROverlayHandle_t ulOverlay,
                                                                EOverlayStereoscopy eStereoscopy) {
    return m_block.Set(ulOverlay, &Overlay::eStereoscopy, &eStereoscopy);
}

// The overlay is both the receiver of the event and the subject named in its data.
EVROverlayError CVROverlayInternalLatest::PostOverlayClosed(VROverlayHandle_t ulOverlay) {
    return PostIfValid(m_block, ulOverlay, VREvent_OverlayClosed, {.overlay = {ulOverlay}});
}

EVROverlayError CVROverlayInternalLatest::PostOverlayButtonPress(VROverlayHandle_t ulOverlay,
                                                                 EVRButtonId eButton) {
    return PostIfValid(m_block, ulOverlay, VREvent_ButtonPress, {.button = {eButton}});
}

EVROverlayError CVROverlayInternalLatest::PostOverlayButtonUnpress(VROverlayHandle_t ulOverlay,
                                                                   EVRButtonId eButton) {
    return PostIfValid(m_block, ulOverlay, VREvent_ButtonUnpress, {.button = {eButton}});
}

EVROverlayError CVROverlayInternalLatest::CreateSubviewOverlay(VROverlayHandle_t ulParent,
                                                               const char* pchKey,
                                                               const char* pchName,
                                                               VROverlayHandle_t* pulOverlay) {
    return m_overlays.CreateSubviewOverlay(ulParent, pchKey, pchName, pulOverlay);
}

// Whole pixel positions are converted to float, which is exact up to 16777216.
EVROverlayError CVROverlayInternalLatest::SetSubviewPixelPosition(VROverlayHandle_t ulOverlay,
                                                                  uint32_t unX, uint32_t unY) {
    return m_overlays.SetSubviewPosition(ulOverlay, static_cast<float>(unX),
                                         static_cast<float>(unY));
}

// Only basic overlays may be given the system transform; others keep theirs and get
// PermissionDenied.
EVROverlayError CVROverlayInternalLatest::SetOverlayTransformSystem(VROverlayHandle_t ulOverlay) {
    return m_block.With(ulOverlay, [](Overlay& overlay) {
        if (overlay.eOverlayKind != VROverlayType_Basic)
            return VROverlayError_PermissionDenied;
        overlay.eTransformType = VROverlayTransform_SystemOverlay;
        return VROverlayError_None;
    });
}

EVROverlayError CVROverlayInternalLatest::SetOverlayInternalFlags(VROverlayHandle_t ulOverlay,
                                                                  uint32_t unFlags, bool bEnabled) {
    return m_block.With(ulOverlay, [&](State& state, Overlay&) {
        return SetOverlayBits(state, ulOverlay, unFlags, bEnabled);
    });
}

EVROverlayError CVROverlayInternalLatest::GetOverlayInternalFlag(VROverlayHandle_t ulOverlay,
                                                                 uint32_t unFlags,
                                                                 bool* pbEnabled) {
    return m_block.TestBits(ulOverlay, &Overlay::unInternalFlags, unFlags, pbEnabled);
}

EVROverlayError CVROverlayInternalLatest::GetOverlayInternalFlags(VROverlayHandle_t ulOverlay,
                                                                  uint32_t* punFlags) {
    return m_block.Get(ulOverlay, &Overlay::unInternalFlags, punFlags);
}

// An unknown preset is ignored and still reported as success, and the handle is tested only once a
// preset has matched. Medium, for example, sends amplitude 0.2.
EVROverlayError CVROverlayInternalLatest::TriggerLaserMouseHapticPreset(
    VROverlayHandle_t ulOverlay, ELaserMouseHapticPreset ePreset, uint32_t unCursorIndex) {
    for (const auto& [eKnown, flAmplitude] : k_presetAmplitudes) {
        if (eKnown != ePreset)
            continue;
        if (ulOverlay == k_ulOverlayHandleInvalid)
            return VROverlayError_InvalidParameter;
        SendLaserMouseHaptic(ulOverlay, 0, 1, flAmplitude, unCursorIndex);
    }
    return VROverlayError_None;
}

EVROverlayError CVROverlayInternalLatest::GetOverlayShownState(VROverlayHandle_t ulOverlay,
                                                               bool* pbShown,
                                                               uint32_t* punReasons) {
    // The three state bits handed out as reasons. Viewed is among them, though it does not by
    // itself make an overlay count as shown.
    constexpr uint32_t k_unReasons =
        OverlayState_Shown | OverlayState_Viewed | OverlayState_Rendered;

    if (!pbShown)
        return VROverlayError_InvalidParameter;
    return m_block.With(ulOverlay, [&](Overlay& overlay) {
        *pbShown = overlay.ucStateBits & (OverlayState_Shown | OverlayState_Rendered);
        // Shifting by the position of the mask's lowest bit makes the reasons start at bit 0: if
        // that lowest bit were bit 4, the masked value would move down by 4. Code that reads the
        // reasons relies on the relative positions of these flags.
        StoreIfWanted(punReasons,
                      (overlay.ucStateBits & k_unReasons) >> std::countr_zero(k_unReasons));
    });
}

EVROverlayError CVROverlayInternalLatest::GetOverlayVisibleTime(VROverlayHandle_t ulOverlay,
                                                                float* pflSeconds) {
    if (!pflSeconds)
        return VROverlayError_InvalidParameter;
    return m_block.With(ulOverlay, [&](Overlay& overlay) {
        *pflSeconds = static_cast<float>(TicksToSeconds(overlay.nVisibleTicks));
    });
}

// Searches every texture slot of every overlay entry in the block, under one lock. Without the
// lock the answer is false, which then does not prove the texture unused.
bool CVROverlayInternalLatest::IsTextureInUse(SharedTextureHandle_t ulTexture) {
    const auto pState = m_block.Lock();
    return pState && std::ranges::any_of(pState->overlays, [&](const Overlay& overlay) {
               return std::ranges::count(overlay.textureSlots, ulTexture,
                                         &OverlayTextureSlot_t::ulTexture) != 0;
           });
}

EVROverlayError CVROverlayInternalLatest::GetOverlayKind(VROverlayHandle_t ulOverlay,
                                                         VROverlayType* peKind) {
    return m_block.With(ulOverlay,
                        [&](Overlay& overlay) { StoreIfWanted(peKind, overlay.eOverlayKind); });
}

const char* CVROverlayInternalLatest::GetOverlayTypeNameFromEnum(VROverlayType eKind) {
    return VROverlayTypeToString(eKind);
}

// With bAll set the handle is ignored and the result is always true; otherwise the result tells
// whether this one handle was adopted.
bool CVROverlayInternalLatest::RegisterLocalOverlay(VROverlayHandle_t ulOverlay, bool bAll) {
    if (bAll)
        SetHandlesAllOverlays(true);
    return bAll || AdoptOverlayHandle(ulOverlay);
}

EVROverlayError CVROverlayInternalLatest::SetOverlayTextureXR(VROverlayHandle_t ulOverlay,
                                                              const Texture_t* pTexture,
                                                              const VRTextureBounds_t* pBounds,
                                                              uint32_t unArrayIndex,
                                                              EVRSubmitFlags eFlags) {
    return m_overlays.SetOverlayTextureXR(ulOverlay, pTexture, pBounds, unArrayIndex, eFlags);
}

// Returns the length of the whole text without its terminator, whatever the buffer holds, so a
// call with a null buffer gives the size to allocate, less one. NoDashboardTab with Panorama gives
// "-dash, +pano" and 12; no known flag gives an empty text and 0.
uint32_t CVROverlayInternalLatest::GetOverlayFlagCodes(char* pchBuffer, uint32_t unBufferSize,
                                                       uint32_t unFlags) {
    std::vector<std::string> codes;
    for (const auto& [unFlag, pchCode] : k_flagCodes) {
        if (unFlags & unFlag)
            codes.emplace_back(pchCode);
    }
    const std::string sText = JoinStrings(codes, ", ");
    CopyCut(sText, pchBuffer, unBufferSize);
    return sText.size();
}

} // namespace vr
