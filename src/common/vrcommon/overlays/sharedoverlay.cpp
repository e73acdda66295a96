/*
 * Creates, finds, changes and destroys overlays in a table that several processes share, where a
 * serial number of 0 marks a free slot. Callers pass in the shared state and name an overlay by a
 * handle made of serial and slot, which is resolved anew in each operation. Changes are announced
 * as events, or as JSON messages to a mailbox. A list private to this process records which
 * handles it holds. Destroying an overlay also settles what hangs on it, such as its texture,
 * keyboard, notifications, thumbnail and subviews, in an order that matters.
 */
#include "vrcommon/overlays/sharedoverlay.h"

#include "tandril/internal/appcoreinternal.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/paths/systemvalues.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcommon/sharedstate/globalevents.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"

#include <algorithm>
#include <atomic>
#include <utility>

using namespace vr;

namespace {

/// Applications built before this expect their overlays to be invisible from behind.
constexpr SdkVersion_t k_firstSdkWithBacksides{2, 15, 0};

// Indexed by slot and private to this process, unlike the shared table. The entries are atomic, so
// they can be read while another thread creates or destroys an overlay.
constinit std::array<std::atomic<VROverlayHandle_t>, k_unMaxOverlayCount> g_ownOverlays{};
constinit std::atomic<bool> g_bHandlesAllOverlays = false;

// The order of the tests matters, as the prefixes overlap. The exact main key also begins with the
// gamepad prefix, and a game's key also begins with "kestrum.quarn.desktop".
EOverlayKeyClass ClassifyKey(std::string_view svKey) {
    constexpr std::string_view k_svGamePrefix = "kestrum.quarn.desktopgame.";
    if (svKey == "kestrum.quarn.gamepadui.main")
        return EOverlayKeyClass::GamepadUIMain;
    if (StringHasPrefix(svKey, "kestrum.quarn.gamepadui."))
        return EOverlayKeyClass::GamepadUI;
    if (StringHasPrefix(svKey, k_svGamePrefix)) {
        // A game's key has exactly one more part. "kestrum.quarn.desktopgame.12" is a DesktopGame,
        // while "kestrum.quarn.desktopgame.12.x" is Other and does not go on to the Desktop test
        // below.
        const std::string_view svGame = svKey.substr(k_svGamePrefix.size());
        return !svGame.empty() && svGame.find('.') == svGame.npos ? EOverlayKeyClass::DesktopGame
                                                                  : EOverlayKeyClass::Other;
    }
    for (const char* pchPrefix : {"system.desktop.", "system.window.", "kestrum.quarn.desktop"}) {
        if (StringHasPrefix(svKey, pchPrefix))
            return EOverlayKeyClass::Desktop;
    }
    return EOverlayKeyClass::Other;
}

// Bits outside the mask keep their value: with the word 6 and the mask 3, setting gives 7 and
// clearing gives 4.
void ChangeBits(uint32_t& unWord, uint32_t unBits, bool bSet) {
    unWord = bSet ? unWord | unBits : unWord & ~unBits;
}

void EndNotifications(SystemLayerSharedState_t& state, VROverlayHandle_t ulOwner) {
    for (SystemLayerNotification_t& notification : state.notifications) {
        if (notification.eState == ENotificationState::Free ||
            notification.ulOwnerOverlay != ulOwner)
            continue;
        // The toast on display is not finished here but asked to go through the flag. The owner's
        // other notifications can end at once.
        if (notification.unId == state.unCurrentToastId)
            state.bDismissCurrentToast = true;
        else
            notification.eState = ENotificationState::Finished;
    }
}

/// While the overlay is still valid, since a keyboard without one cannot be hidden.
void DetachFromKeyboard(SystemLayerSharedState_t& state, VROverlayHandle_t ulOverlay) {
    // Tries to hand over to keyboard 0 first, so that the keyboard can stay up in another overlay.
    // Nothing moves if this overlay is itself number 0 or if there is no number 0.
    if (ulOverlay == state.GetKeyboardOverlay())
        Keyboard_Switch(state, 0);
    // Asks for the keyboard overlay again, since the switch may have changed it. The keyboard is
    // hidden if the dying overlay was its target or is still the one that shows it.
    if (ulOverlay == state.ulKeyboardTargetOverlay || ulOverlay == state.GetKeyboardOverlay())
        Keyboard_Hide(state);
    std::ranges::replace(state.ulKeyboardOverlays, ulOverlay, k_ulOverlayHandleInvalid);
}

// Reads the slot's key and time after the slot was freed. That works because freeing clears the
// serial alone, and no overlay is created in between.
void AnnounceDashboardOverlayGone(const SystemLayerSharedState_t& state, uint32_t unSlot) {
    Json::Value message;
    message["type"] = "dashboard_overlay_destroyed";
    message["overlay_key"] = std::string(StringFromBuffer(state.overlayKeys[unSlot].rchKey));
    message["visible_time_in_seconds"] = TicksToSeconds(state.overlays[unSlot].nVisibleTicks);
    SendOverlayMessage(k_pchDashboardMailbox, message);
}

/// Frees the slot before it turns to the subviews, so that a ring of parents ends too.
void DestroyOverlay(SystemLayerSharedState_t& state, VROverlayHandle_t ulOverlay) {
    SystemLayerOverlay_t* pOverlay = state.GetOverlay(ulOverlay);
    if (!pOverlay)
        return;
    // These three steps look the overlay up by its handle, so they come before the serial is
    // cleared. The owner check is off because the decision to destroy has been made.
    SharedOverlay_ReleaseTexture(state, ulOverlay, false);
    DetachFromKeyboard(state, ulOverlay);
    EndNotifications(state, ulOverlay);

    const uint32_t unSlot = *GetOverlaySlot(ulOverlay);
    state.overlayKeys[unSlot].unSerial = 0;
    g_ownOverlays[unSlot] = k_ulOverlayHandleInvalid;
    pOverlay->textureSlots = {};

    // The thumbnail belongs to its main overlay and goes with it. The record can still be read
    // through the pointer, although the handle no longer leads to it.
    if (pOverlay->eOverlayKind == VROverlayType_Dashboard_Main) {
        DestroyOverlay(state, pOverlay->ulThumbnailOverlay);
        AnnounceDashboardOverlayGone(state, unSlot);
    }
    // Compares handles only, so subviews are found although their parent's slot is free by now.
    // Each of them takes its own subviews with it in the same way.
    state.ForEachOverlay([&](VROverlayHandle_t ulOther, const SystemLayerOverlay_t& other) {
        if (other.eOverlayKind == VROverlayType_Subview && other.ulParentOverlay == ulOverlay)
            DestroyOverlay(state, ulOther);
    });
    // Sent last, so the events for the thumbnail and the subviews come before their parent's.
    PostGlobalEvent(VREvent_OverlayDestroyed, {.overlay = {ulOverlay}});
}

/// Checks that the overlay may be placed, and then places it.
template <class Function>
EVROverlayError Place(SystemLayerOverlay_t* pOverlay, const HmdMatrix34_t& transform,
                      Function setReference) {
    if (!pOverlay)
        return VROverlayError_InvalidHandle;
    // Only a basic overlay can be placed by its user; dashboard overlays, thumbnails and subviews
    // are refused.
    if (pOverlay->eOverlayKind != VROverlayType_Basic)
        return VROverlayError_PermissionDenied;
    setReference(*pOverlay);
    pOverlay->mTransform = transform;
    return VROverlayError_None;
}

} // namespace

EVROverlayError SharedOverlay_Create(SystemLayerSharedState_t& state, std::string_view svKey,
                                     std::string_view svName, VROverlayHandle_t& ulOverlay) {
    ulOverlay = k_ulOverlayHandleInvalid;
    // A length equal to the limit is refused too, as the buffer needs room for the terminating
    // zero.
    if (svKey.size() >= k_unMaxOverlayKeyLength)
        return VROverlayError_KeyTooLong;
    if (svName.size() >= k_unMaxOverlayNameLength)
        return VROverlayError_NameTooLong;
    // When the key is taken, this leaves the existing overlay's handle in the output, and
    // SharedOverlay_CreateOrTakeOver relies on it. After the other errors the output stays
    // invalid.
    if (SharedOverlay_Find(state, svKey, ulOverlay) == VROverlayError_None)
        return VROverlayError_KeyInUse;
    const auto key = std::ranges::find(state.overlayKeys, 0u, &SystemLayerOverlayKey_t::unSerial);
    if (key == state.overlayKeys.end())
        return VROverlayError_OverlayLimitExceeded;
    const auto unSlot = static_cast<uint32_t>(key - state.overlayKeys.begin());

    // Starts from the defaults, so nothing of the slot's former overlay, such as flags, texture or
    // parent, carries over.
    SystemLayerOverlay_t& overlay = state.overlays[unSlot] = {};
    SafeStrCopy(overlay.rchName, svName);
    overlay.eKeyClass = ClassifyKey(svKey);
    // Two roles that begin with the same process: the creator may destroy the overlay, while the
    // rendering process can be changed separately.
    overlay.unCreatorPid = overlay.unRenderingPid = ProcessGetCurrentId();
    // Without a core the client's version is unknown, and the overlay gets no such flag. A client
    // at exactly 2.15.0 does not get it either.
    if (IAppCoreInternal* pCore = vr_internal::AppCoreInternal();
        pCore && pCore->GetClientSdkVersion() < k_firstSdkWithBacksides)
        overlay.unFlags |= VROverlayFlags_NoBackside;
    // The second copy must match the record from the start, because SetOverlayFlags builds on this
    // copy.
    state.checkedOverlayFlags[unSlot].Store(overlay.unFlags);

    *key = {.unSerial = std::max(state.unNextOverlaySerial, 1u)};
    // May wrap to 0, which would mark a free slot. The std::max above then makes the next serial
    // 1.
    state.unNextOverlaySerial = key->unSerial + 1;
    SafeStrCopy(key->rchKey, svKey);

    // As the serial is part of the handle, a handle kept from the slot's former overlay differs
    // from this one.
    g_ownOverlays[unSlot] = ulOverlay = MakeOverlayHandle(key->unSerial, unSlot);
    PostGlobalEvent(VREvent_OverlayCreated, {.overlay = {ulOverlay}});
    return VROverlayError_None;
}

EVROverlayError SharedOverlay_CreateOrTakeOver(SystemLayerSharedState_t& state,
                                               std::string_view svKey, std::string_view svName,
                                               VROverlayHandle_t& ulOverlay) {
    // Creation is tried first, and only a key that is in use leads to a takeover. The existing
    // overlay then keeps its name and contents, and svName is not used.
    const EVROverlayError eError = SharedOverlay_Create(state, svKey, svName, ulOverlay);
    SystemLayerOverlay_t* pOverlay = state.GetOverlay(ulOverlay);
    if (eError != VROverlayError_KeyInUse || !pOverlay)
        return eError;
    const uint32_t unPid = ProcessGetCurrentId();
    // A rendering process that still runs keeps its role; only a dead one is replaced. The creator
    // changes in either case, so the former creator can no longer pass the owner check for
    // destroying.
    if (!IsProcessRunning(pOverlay->unRenderingPid))
        pOverlay->unRenderingPid = unPid;
    pOverlay->unCreatorPid = unPid;
    AdoptOverlayHandle(ulOverlay);
    return VROverlayError_None;
}

// A linear search over the taken slots that ignores case, so keys that differ only in case count
// as the same overlay. On failure the output is left as it was.
EVROverlayError SharedOverlay_Find(const SystemLayerSharedState_t& state, std::string_view svKey,
                                   VROverlayHandle_t& ulOverlay) {
    for (uint32_t unSlot = 0; unSlot < k_unMaxOverlayCount; ++unSlot) {
        const SystemLayerOverlayKey_t& key = state.overlayKeys[unSlot];
        if (key.unSerial != 0 && StringEqualsIgnoreCase(StringFromBuffer(key.rchKey), svKey)) {
            ulOverlay = MakeOverlayHandle(key.unSerial, unSlot);
            return VROverlayError_None;
        }
    }
    return VROverlayError_UnknownOverlay;
}

EVROverlayError SharedOverlay_Destroy(SystemLayerSharedState_t& state, VROverlayHandle_t ulOverlay,
                                      bool bCheckOwner) {
    const SystemLayerOverlay_t* pOverlay = state.GetOverlay(ulOverlay);
    if (!pOverlay)
        return VROverlayError_InvalidHandle;
    if (bCheckOwner && pOverlay->unCreatorPid != ProcessGetCurrentId())
        return VROverlayError_PermissionDenied;
    // A thumbnail goes only together with its main overlay, which would otherwise keep a handle to
    // nothing.
    if (pOverlay->eOverlayKind == VROverlayType_Dashboard_Thumbnail)
        return VROverlayError_ThumbnailCantBeDestroyed;
    DestroyOverlay(state, ulOverlay);
    return VROverlayError_None;
}

EVROverlayError SharedOverlay_ReleaseTexture(SystemLayerSharedState_t& state,
                                             VROverlayHandle_t ulOverlay, bool bCheckOwner) {
    SystemLayerOverlay_t* pOverlay = state.GetOverlay(ulOverlay);
    if (!pOverlay)
        return VROverlayError_InvalidHandle;
    if (bCheckOwner && !pOverlay->MayRender(ProcessGetCurrentId()))
        return VROverlayError_PermissionDenied;

    // Takes the handle out and clears the slot in one step, as the value is still needed for the
    // comparison and the message below.
    const SharedTextureHandle_t ulTexture = std::exchange(pOverlay->GetCurrentSlot().ulTexture, 0);
    // The thumbnail may show the same texture as its main overlay. It must then let go of it as
    // well, but a texture of its own stays.
    if (SystemLayerOverlay_t* pThumbnail = state.GetOverlay(pOverlay->ulThumbnailOverlay);
        pThumbnail && pOverlay->eOverlayKind == VROverlayType_Dashboard_Main &&
        pThumbnail->GetCurrentSlot().ulTexture == ulTexture)
        pThumbnail->GetCurrentSlot().ulTexture = 0;

    // The bit is cleared so that the release is requested once. The texture is not freed here: the
    // message asks the system layer to do it.
    if (pOverlay->ucStateBits & OverlayState_CompositorOwnsTexture) {
        pOverlay->ucStateBits &= ~OverlayState_CompositorOwnsTexture;
        Json::Value message;
        message["type"] = "add_pending_release_texture";
        // Sent as text, since a JSON number that is read as a double loses digits above 2^53.
        message["texture_handle"] = Uint64ToString(ulTexture);
        SendOverlayMessage(k_pchSystemLayerMailbox, message);
    }
    return VROverlayError_None;
}

bool SharedOverlay_IsVisible(const SystemLayerSharedState_t& state,
                             const SystemLayerOverlay_t& overlay) {
    constexpr uint8_t k_ucShowingBits =
        OverlayState_Shown | OverlayState_Viewed | OverlayState_Rendered;

    // A chain of parents that is longer than the table is a ring.
    const SystemLayerOverlay_t* pOverlay = &overlay;
    for (uint32_t unDepth = 0; pOverlay && unDepth < k_unMaxOverlayCount; ++unDepth) {
        // Any one of the three bits is enough, but each overlay up the chain needs one, so hiding
        // a parent hides its subviews.
        if (!(pOverlay->ucStateBits & k_ucShowingBits))
            return false;
        // An overlay fixed to a device's component has nothing to hang on if that device was not
        // drawn.
        if (pOverlay->eTransformType == VROverlayTransform_TrackedComponent &&
            !WasDeviceDrawn(pOverlay->unTrackedDevice))
            return false;
        if (pOverlay->eOverlayKind != VROverlayType_Subview)
            return true;
        // A parent that no longer exists gives null, which ends the loop, and the subview counts
        // as not visible. Two subviews that are each other's parent run until the depth limit,
        // with the same result.
        pOverlay = state.GetOverlay(pOverlay->ulParentOverlay);
    }
    return false;
}

EVROverlayError SetOverlayFlags(SystemLayerSharedState_t& state, VROverlayHandle_t ulOverlay,
                                uint32_t unBits, bool bSet) {
    SystemLayerOverlay_t* pOverlay = state.GetOverlay(ulOverlay);
    if (!pOverlay)
        return VROverlayError_InvalidHandle;
    // Kept to find out whether the record really changed. Setting a bit that is set already leaves
    // the change count alone, so clients have nothing to read again.
    const uint32_t unBefore = pOverlay->unFlags;
    ChangeBits(pOverlay->unFlags, unBits, bSet);
    // From the copy as it was set: what another process wrote over the record is not taken into it.
    const uint32_t unSlot = *GetOverlaySlot(ulOverlay);
    uint32_t unAsSet = state.OverlayFlagsAsSet(unSlot);
    ChangeBits(unAsSet, unBits, bSet);
    state.checkedOverlayFlags[unSlot].Store(unAsSet);
    // Clients read the count without the lock.
    if (pOverlay->unFlags != unBefore)
        std::atomic_ref(state.ulOverlayFlagsChangeCount).fetch_add(1, std::memory_order_release);
    return VROverlayError_None;
}

// Changes the internal flags only. These have no second copy and no change count, unlike those of
// SetOverlayFlags.
EVROverlayError SetOverlayBits(SystemLayerSharedState_t& state, VROverlayHandle_t ulOverlay,
                               uint32_t unBits, bool bSet) {
    SystemLayerOverlay_t* pOverlay = state.GetOverlay(ulOverlay);
    if (!pOverlay)
        return VROverlayError_InvalidHandle;
    ChangeBits(pOverlay->unInternalFlags, unBits, bSet);
    return VROverlayError_None;
}

EVROverlayError SetOverlayTransformAbsolute(SystemLayerSharedState_t& state,
                                            VROverlayHandle_t ulOverlay,
                                            ETrackingUniverseOrigin eOrigin,
                                            const HmdMatrix34_t& transform) {
    return Place(state.GetOverlay(ulOverlay), transform, [&](SystemLayerOverlay_t& overlay) {
        overlay.eTransformType = VROverlayTransform_Absolute;
        overlay.eTrackingOrigin = eOrigin;
    });
}

EVROverlayError SetOverlayTransformTrackedDeviceRelative(SystemLayerSharedState_t& state,
                                                         VROverlayHandle_t ulOverlay,
                                                         TrackedDeviceIndex_t unDevice,
                                                         const HmdMatrix34_t& transform) {
    SystemLayerOverlay_t* pOverlay = state.GetOverlay(ulOverlay);
    // The index is judged only when the overlay exists, so a bad handle is reported as such even
    // if the device is wrong too.
    if (pOverlay && unDevice >= k_unMaxTrackedDeviceCount)
        return VROverlayError_InvalidTrackedDevice;
    return Place(pOverlay, transform, [&](SystemLayerOverlay_t& overlay) {
        overlay.eTransformType = VROverlayTransform_TrackedDeviceRelative;
        overlay.unTrackedDevice = unDevice;
    });
}

// Makes the target take the current keyboard overlay's place, with its position, size, kind and
// visibility. Does nothing when either overlay is missing or both are the same.
void Keyboard_MoveState(SystemLayerSharedState_t& state, VROverlayHandle_t ulTo) {
    SystemLayerOverlay_t* pFrom = state.GetOverlay(state.GetKeyboardOverlay());
    SystemLayerOverlay_t* pTo = state.GetOverlay(ulTo);
    if (!pFrom || !pTo || pFrom == pTo)
        return;
    // Only the shown bit moves; the target's other state bits stay. Clearing it in the source
    // afterwards keeps two keyboards from showing at once.
    pTo->ucStateBits =
        (pTo->ucStateBits & ~OverlayState_Shown) | (pFrom->ucStateBits & OverlayState_Shown);
    pFrom->ucStateBits &= ~OverlayState_Shown;
    pTo->mTransform = pFrom->mTransform;
    pTo->mTransformTarget = pFrom->mTransformTarget;
    pTo->eTrackingOrigin = pFrom->eTrackingOrigin;
    pTo->eOverlayKind = pFrom->eOverlayKind;
    pTo->eTransformType = pFrom->eTransformType;
    pTo->nAnimationStartTicks = pFrom->nAnimationStartTicks;
    pTo->fWidthInMeters = pFrom->fWidthInMeters;
    // Goes through SetOverlayFlags and is not assigned directly, so that the checked copy and the
    // change count follow.
    SetOverlayFlags(state, ulTo, VROverlayFlags_WantsModalBehavior,
                    pFrom->unFlags & VROverlayFlags_WantsModalBehavior);
}

void Keyboard_Switch(SystemLayerSharedState_t& state, uint32_t unIndex) {
    // The move comes before the new index, because Keyboard_MoveState finds its source through the
    // current keyboard. With the index set first, source and target would be the same and nothing
    // would move. The index must lie within the array, and an empty entry leaves the keyboard as
    // it is.
    if (const VROverlayHandle_t ulTo = state.ulKeyboardOverlays[unIndex]) {
        Keyboard_MoveState(state, ulTo);
        state.unCurrentKeyboard = unIndex;
    }
}

EVROverlayError Keyboard_Hide(SystemLayerSharedState_t& state) {
    SystemLayerOverlay_t* pKeyboard = state.GetOverlay(state.GetKeyboardOverlay());
    // Hiding a keyboard that is not up is an error and sends no events, so the closing events come
    // once for each showing.
    if (!pKeyboard || state.unKeyboardOwnerPid == 0 || !state.IsKeyboardShown())
        return VROverlayError_RequestFailed;

    // Collected before the fields below are reset, since the events have to name the target and
    // user value of the keyboard that closes.
    const VREventData_t data{.keyboard = {.ulUserValue = state.ulKeyboardUserValue,
                                          .ulOverlayHandle = state.ulKeyboardTargetOverlay}};
    // A keyboard opened for an overlay reports its closing to that overlay alone, while another
    // kind reports it to all. The hidden event that follows is global in both cases.
    if (state.eKeyboardMode == EKeyboardMode::ForOverlay)
        PostOverlayEvent(state.ulKeyboardTargetOverlay, VREvent_KeyboardClosed, data,
                         k_unTrackedDeviceIndex_Hmd);
    else
        PostGlobalEvent(VREvent_KeyboardClosed, data, 0, k_unTrackedDeviceIndex_Hmd);
    PostGlobalEvent(VREvent_KeyboardHidden, data, 0, k_unTrackedDeviceIndex_Hmd);

    pKeyboard->ucStateBits &= ~OverlayState_Shown;
    state.unKeyboardOwnerPid = 0;
    state.eKeyboardMode = EKeyboardMode::Hidden;
    state.ulKeyboardTargetOverlay = k_ulOverlayHandleInvalid;
    return VROverlayError_None;
}

void SystemLayerState_SetEnabledFlag(SystemLayerSharedState_t& state, bool bEnabled) {
    state.bDashboardSummonAllowed = bEnabled;
    // Remembers which process forbids the summoning, with 0 for none.
    state.unDashboardSummonBlockerPid = bEnabled ? 0 : ProcessGetCurrentId();
}

bool IsOverlayHandleOfThisProcess(VROverlayHandle_t ulOverlay) {
    const std::optional<uint32_t> unSlot = GetOverlaySlot(ulOverlay);
    // Compares the whole handle and not just the slot, so an old handle to a slot that has been
    // reused does not match. A handle without a valid slot belongs to this process only when it
    // handles all overlays.
    return g_bHandlesAllOverlays || (unSlot && g_ownOverlays[*unSlot] == ulOverlay);
}

void SetHandlesAllOverlays(bool bAll) {
    g_bHandlesAllOverlays = bAll;
}

void SendOverlayMessage(const char* pchMailbox, const Json::Value& message) {
    // Without a core the message is dropped silently, and the caller is not told.
    if (IAppCoreInternal* pCore = vr_internal::AppCoreInternal())
        pCore->SendWebMessageJson(pchMailbox, message);
}

// Only notes the handle in this process's list; the shared table is neither read nor changed.
// False when the handle names no slot.
bool AdoptOverlayHandle(VROverlayHandle_t ulOverlay) {
    const std::optional<uint32_t> unSlot = GetOverlaySlot(ulOverlay);
    if (unSlot)
        g_ownOverlays[*unSlot] = ulOverlay;
    return unSlot.has_value();
}

bool IsPointInMaskPrimitives(float x, float y, std::span<const OverlayMaskPrimitive_t> primitives) {
    // True as soon as one shape holds the point, so overlapping shapes add up, and an empty list
    // holds no point.
    return std::ranges::any_of(primitives, [=](const OverlayMaskPrimitive_t& shape) {
        const float flRight = x - shape.x;
        const float flDown = y - shape.y;
        // A circle's position is its centre, and the edge counts as inside: with the centre (100,
        // 100) and radius 50, the point (130, 140) is exactly 50 away and is in.
        if (shape.eShape == OverlayMaskShape_Circle)
            return std::hypot(flRight, flDown) <= shape.flWidthOrRadius;
        // A rectangle's position is the corner with the smallest x and y, and its edges count too.
        // A shape of any other kind holds nothing.
        return shape.eShape == OverlayMaskShape_Rectangle && flRight >= 0 &&
               flRight <= shape.flWidthOrRadius && flDown >= 0 && flDown <= shape.flHeight;
    });
}

std::string FormatNotificationImageOverlayKey(VRNotificationId_t unId) {
    // Creator and opener of an image both take the block's name from here, so they meet only while
    // the format is the same for both. The signed format turns ids above 2147483647 into negative
    // numbers, which are still distinct.
    return FormatString("vrntfyimg#%d", static_cast<int32_t>(unId));
}
