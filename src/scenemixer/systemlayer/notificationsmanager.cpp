/*
 * Takes one toast overlay through the phases Idle, Appearing, Displayed and Disappearing, one
 * phase per RunFrame call. The phase, the current toast's id and the notification records live in
 * the shared block, so each step locks it and looks the record up again by id. A record goes from
 * Pending to Shown in StartNextToast, to Finished when its toast has shrunk, and to Free in
 * DestroyFinished, which also closes its image. Init has to succeed first, as it makes the overlay
 * and opens the mailbox that brings the images.
 */
#include "scenemixer/systemlayer/notificationsmanager.h"

#include "tandril/internal/appcoreinternal.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/math/vector.h"
#include "vrcommon/overlays/notificationimage.h"
#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcommon/overlays/toasttransition.h"
#include "vrcommon/sharedstate/globalevents.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/timer.h"

#include <algorithm>
#include <vector>

namespace vr {

namespace {

using Notification = SystemLayerNotification_t;

constexpr float k_flToastWidthMeters = 0.5f;
// Used for a record whose own nDisplayTicks is zero. It counts from the moment the toast is fully
// grown, not from when it first appears.
const int64_t k_nDefaultDisplayTicks = SecondsToTicks(5.0);

/// Whether its toast goes by itself, may be paused, and gives way to a pending persistent one.
bool IsTransient(EVRNotificationType eType) {
    return eType == VRNotificationType_Transient || eType == VRNotificationType_UniqueTransient;
}

// Empty while the headset has no valid pose, so callers must be ready to do without one.
std::optional<HmdMatrix34_t> GetHeadPose() {
    TrackedDevicePose_t pose{};
    vr_internal::AppCoreInternal()->GetDevicePose(TrackingUniverseStanding, 0,
                                                  k_unTrackedDeviceIndex_Hmd, &pose);
    return pose.bPoseIsValid ? std::optional(pose.xfDeviceToAbsoluteTracking) : std::nullopt;
}

/// Level, below and to the right of the line of sight, facing a point just behind the eyes.
HmdMatrix34_t ComputeToastTransform(const HmdMatrix34_t& head, float flScale) {
    // The columns are the head's right, up and backward axes. For an unrotated head at the origin
    // the centre is (0.35, -0.5, -0.6) and the eye point (0, -0.2, 0.3), so d is (0.35, -0.3,
    // -0.9), away from the viewer.
    const HmdVector3_t x = Matrix34_GetColumn(head, 0);
    const HmdVector3_t y = Matrix34_GetColumn(head, 1);
    const HmdVector3_t z = Matrix34_GetColumn(head, 2);
    const HmdVector3_t t = Matrix34_GetTranslation(head);
    const HmdVector3_t centre = t + 0.35f * x - 0.5f * y - 0.6f * z;
    const HmdVector3_t eye = t - 0.2f * y + 0.3f * z;
    const HmdVector3_t d = centre - eye;

    // Zero height keeps the toast's lower edge level however the head is tilted. With the d above,
    // right is (0.9, 0, 0.35) before it is normalized, at a right angle to d.
    HmdVector3_t right = Vector_Normalize(HmdVector3_t{{-d.v[2], 0, d.v[0]}});
    // With the head upside down this vector points to the user's left. Turning it round also turns
    // up over, since up is computed from it, so the toast still reads the right way for the user.
    if (Vector_Dot(right, Vector_Normalize(x)) < 0)
        right = -right;
    const HmdVector3_t up = Vector_Normalize(Vector_Cross(right, d));
    // A scale of 0 becomes 0.01, because zero would collapse all three axes and leave a matrix
    // that cannot be inverted.
    const float k = std::max(flScale, 0.01f);
    return Matrix34_FromColumns(k * right, k * up, -k * d, centre);
}

// Both ends share one centre, so the toast grows in place: from a hundredth of its size, 5 mm of
// the 0.5 m width, to all of it.
ToastPlacements_t Growing(const HmdMatrix34_t& head) {
    return {ComputeToastTransform(head, 0), ComputeToastTransform(head, 1)};
}

/// The pending one of the highest type, and of those the oldest.
Notification* ChooseNext(SystemLayerSharedState_t& state) {
    // The result points into the shared block and is good only while the caller holds its lock.
    // Ids stand for age: of two pending records of one type with ids 7 and 4, 4 is chosen.
    Notification* pNext = nullptr;
    for (Notification& record : state.notifications) {
        if (record.eState != ENotificationState::Pending)
            continue;
        const auto nType = static_cast<int32_t>(record.eType);
        if (!pNext || nType > static_cast<int32_t>(pNext->eType) ||
            (nType == static_cast<int32_t>(pNext->eType) && record.unId < pNext->unId))
            pNext = &record;
    }
    return pNext;
}

// The caller holds the block's lock. Without a toast overlay this does nothing.
void SetToastShown(SystemLayerSharedState_t& state, bool bShown) {
    if (SystemLayerOverlay_t* pOverlay = state.GetOverlay(GetCurrentNotificationOverlay(state))) {
        if (bShown)
            pOverlay->ucStateBits |= OverlayState_Shown;
        else
            pOverlay->ucStateBits &= ~OverlayState_Shown;
    }
}

// A notification without an owner runs through the same phases, but nobody is sent its events.
void PostNotificationEvent(VROverlayHandle_t ulOwner, EVREventType eType, uint64_t ulUserValue,
                           VRNotificationId_t unId) {
    if (ulOwner != k_ulOverlayHandleInvalid)
        PostOverlayEvent(ulOwner, eType, {.notification = {ulUserValue, unId}}, 0);
}

} // namespace

bool CNotificationsManager::Init() {
    if (const auto pState = m_sharedState.Lock()) {
        VROverlayHandle_t ulToast = k_ulOverlayHandleInvalid;
        // The toast of a compositor that this one replaces is taken over, and the page that draws
        // it goes on doing so.
        if (SharedOverlay_CreateOrTakeOver(*pState, "system.toast", "Toast", ulToast) ==
                VROverlayError_None &&
            pState->GetOverlay(ulToast)) {
            SystemLayerOverlay_t& overlay = *pState->GetOverlay(ulToast);
            overlay.eInputMethod = VROverlayInputMethod_None;
            overlay.fWidthInMeters = k_flToastWidthMeters;
            // Without a pose the transform stays as it was; the Appearing phase places the toast
            // anew in each frame anyway.
            if (const auto head = GetHeadPose())
                overlay.mTransform = ComputeToastTransform(*head, 1);
            overlay.eTransformType = VROverlayTransform_Absolute;
            overlay.eTrackingOrigin = TrackingUniverseStanding;
            pState->overlayKeys[*GetOverlaySlot(ulToast)].textureBounds = k_fullTextureBounds;
            pState->ulToastOverlay = ulToast;
        }
    } else {
        return false;
    }
    if (const EVRMailboxError eError = m_mailbox.Register("scenemixer_notification")) {
        LogWithLevel(LogLevel_Info, "Notification mailbox init failed with %d\n", eError);
        return false;
    }
    // The handler keeps a pointer to this object, so the mailbox has to be unregistered before the
    // object goes.
    m_mailbox.RegisterHandler(
        "set_notification_image",
        std::bind_front(&CNotificationsManager::OnSetNotificationImage, this));
    return true;
}

void CNotificationsManager::Shutdown() {
    // Init may have failed before the mailbox was registered, and Shutdown must still work then.
    if (m_mailbox.IsRegistered())
        m_mailbox.Unregister();
    if (const auto pState = m_sharedState.Lock())
        m_images.clear();
}

void CNotificationsManager::OnSetNotificationImage(const Json::Value& request) {
    const auto unId = static_cast<VRNotificationId_t>(JsonGetInt32(request, "notification_id"));
    if (const auto pState = m_sharedState.Lock()) {
        const Notification* pRecord = FindNotification(*pState, unId);
        // The first delivery counts: a repeated message for an id already held opens nothing, and
        // an unknown id is ignored.
        if (pRecord && !m_images.contains(unId)) {
            NotificationBitmap_t image{};
            if (auto pBlock = OpenNotificationImage(unId, pRecord->unImageSize, image))
                m_images.emplace(unId, std::move(pBlock));
        }
    }
    // The reply goes out whether or not the image could be opened, and carries no result. It is
    // sent after the block's lock is let go.
    Json::Value reply;
    reply["type"] = "set_notification_image_response";
    m_mailbox.SendReply(request, std::move(reply));
}

void CNotificationsManager::RunFrame() {
    // Without a pose the whole frame is skipped, finished records included. The clock runs on
    // meanwhile, so a phase may end in the first frame that has a pose again.
    const auto head = GetHeadPose();
    if (!head)
        return;
    const int64_t nNow = GetTicks();
    // This lock lasts only for the one statement, which lets StartNextToast and the cases below
    // take it for themselves. A phase set below is acted on in the next frame.
    const EToastPhase ePhase = m_sharedState.Lock()->eToastPhase;
    switch (ePhase) {
    case EToastPhase::Idle:
        StartNextToast(nNow);
        break;
    case EToastPhase::Appearing: {
        const auto pState = m_sharedState.Lock();
        Notification* pToast = FindNotification(*pState, pState->unCurrentToastId);
        // The transition time counts from nPhaseTicks, which StartNextToast set. It is restarted
        // here so that growing does not use up display time.
        if (pToast && nNow > pToast->nPhaseTicks + k_nToastTransitionTicks) {
            pState->eToastPhase = EToastPhase::Displayed;
            pToast->nPhaseTicks = nNow;
        }
        // It follows the head while it grows.
        if (SystemLayerOverlay_t* pOverlay =
                pState->GetOverlay(GetCurrentNotificationOverlay(*pState))) {
            const ToastPlacements_t placements = Growing(*head);
            pOverlay->mTransform = placements.start;
            pOverlay->mTransformTarget = placements.end;
        }
        break;
    }
    case EToastPhase::Displayed: {
        const auto pState = m_sharedState.Lock();
        Notification* pToast = FindNotification(*pState, pState->unCurrentToastId);
        if (!pToast) {
            LogWithLevel(LogLevel_Error,
                         "TryGetNotificationIndex( pState, unNotificationid, result )");
            pState->bDismissCurrentToast = true;
        }
        const int64_t nDisplayTicks =
            pToast && pToast->nDisplayTicks ? pToast->nDisplayTicks : k_nDefaultDisplayTicks;
        const bool bPersistentWaits = std::ranges::any_of(pState->notifications, [](const auto& r) {
            return r.eState == ENotificationState::Pending &&
                   r.eType == VRNotificationType_Persistent;
        });
        // A client may have written over the dismissal since, so a toast that is gone ends here.
        const bool bEnds =
            !pToast || pState->bDismissCurrentToast ||
            (IsTransient(pToast->eType) &&
             (m_bPaused || nNow > pToast->nPhaseTicks + nDisplayTicks || bPersistentWaits));
        // A persistent toast ignores pause and display time: only a dismissal or the loss of its
        // record ends it. A transient one with the default time ends in the first frame more than
        // five seconds after it was fully grown.
        if (bEnds) {
            // The record stays Shown while the toast shrinks. Restarting nPhaseTicks times that
            // transition.
            pState->eToastPhase = EToastPhase::Disappearing;
            if (pToast)
                pToast->nPhaseTicks = nNow;
            StartNotificationTransition(*pState, std::nullopt);
        }
        break;
    }
    case EToastPhase::Disappearing: {
        const auto pState = m_sharedState.Lock();
        Notification* pToast = FindNotification(*pState, pState->unCurrentToastId);
        // If the record is gone there is nothing to time and no owner to tell, so the overlay is
        // hidden at once.
        if (!pToast || nNow > pToast->nPhaseTicks + k_nToastTransitionTicks) {
            SetToastShown(*pState, false);
            pState->eToastPhase = EToastPhase::Idle;
            pState->unCurrentToastId = 0;
            // A dismissal meant for this toast must not carry over and end the next one early.
            pState->bDismissCurrentToast = false;
            if (pToast) {
                pToast->eState = ENotificationState::Finished;
                PostNotificationEvent(pToast->ulOwnerOverlay, VREvent_Notification_Hidden,
                                      pToast->ulUserValue, pToast->unId);
            }
        }
        break;
    }
    }
    // Running after the switch, this frees in the same frame both a toast that has just finished
    // and a notification that StartNextToast turned down.
    DestroyFinished();
}

void CNotificationsManager::StartNextToast(int64_t nNow) {
    const bool bDoNotDisturb = m_doNotDisturb.Get();
    // Pending records keep their place in the queue during a pause.
    if (m_bPaused)
        return;
    // Holds copies of what is needed after the lock is let go, when pNext may no longer be used.
    std::optional<Ended_t> started;
    if (const auto pState = m_sharedState.Lock()) {
        Notification* pNext = ChooseNext(*pState);
        // One whose image is still on its way waits, and so do those behind it.
        if (!pNext || (pNext->unImageSize != 0 && !pNext->bImageDelivered))
            return;
        // A refused notification goes straight to Finished, so its owner gets Destroyed without
        // Shown or Hidden. Do Not Disturb lets a UniqueTransient through, but
        // bDashboardSummonAllowed being false stops every type. At most one is refused per call.
        if (!pState->bDashboardSummonAllowed ||
            (bDoNotDisturb && pNext->eType != VRNotificationType_UniqueTransient)) {
            pNext->eState = ENotificationState::Finished;
            return;
        }
        // Phase, id and record change under one lock, so other threads do not see a phase without
        // its toast.
        pState->eToastPhase = EToastPhase::Appearing;
        pState->unCurrentToastId = pNext->unId;
        pNext->eState = ENotificationState::Shown;
        pNext->nPhaseTicks = nNow;
        started = Ended_t{pNext->ulOwnerOverlay, pNext->ulUserValue, pNext->unId};
    }
    if (!started)
        return;
    // The renderer is asked to draw before the overlay is made visible below.
    Json::Value message;
    message["type"] = "render_toast";
    message["notification_id"] = started->unId;
    vr_internal::AppCoreInternal()->SendWebMessageJson("toast_renderer/main", message);
    PostNotificationEvent(started->ulOwner, VREvent_Notification_Shown, started->ulUserValue,
                          started->unId);
    const auto head = GetHeadPose();
    const auto pState = m_sharedState.Lock();
    SetToastShown(*pState, true);
    if (head)
        StartNotificationTransition(*pState, Growing(*head));
}

void CNotificationsManager::DestroyFinished() {
    std::vector<Ended_t> destroyed;
    if (const auto pState = m_sharedState.Lock()) {
        for (Notification& record : pState->notifications) {
            if (record.eState != ENotificationState::Finished)
                continue;
            // The values are copied before the record becomes Free, as a free record may be filled
            // again once the lock is gone. The events go out after that.
            destroyed.push_back({record.ulOwnerOverlay, record.ulUserValue, record.unId});
            m_images.erase(record.unId);
            record.eState = ENotificationState::Free;
        }
    }
    for (const Ended_t& record : destroyed)
        PostNotificationEvent(record.ulOwner, VREvent_Notification_Destroyed, record.ulUserValue,
                              record.unId);
}

bool CNotificationsManager::IsOverlayToastDisplayed() {
    const auto pState = m_sharedState.Lock();
    const Notification* pToast = FindNotification(*pState, pState->unCurrentToastId);
    return pState->eToastPhase == EToastPhase::Displayed && pToast && pToast->ulOwnerOverlay != 0;
}

// This only raises the flag. RunFrame looks at it in the Displayed phase, so a toast that is still
// growing finishes growing first. A persistent toast stays, and just its owner is told.
void CNotificationsManager::BeginInteraction() {
    Ended_t current{};
    if (const auto pState = m_sharedState.Lock()) {
        const Notification* pToast = FindNotification(*pState, pState->unCurrentToastId);
        if (!pToast)
            return;
        current = {pToast->ulOwnerOverlay, pToast->ulUserValue, pToast->unId};
        if (IsTransient(pToast->eType))
            pState->bDismissCurrentToast = true;
    }
    PostNotificationEvent(current.ulOwner, VREvent_Notification_BeginInteraction,
                          current.ulUserValue, current.unId);
}

// Gives the owner while the toast grows and shrinks too, unlike IsOverlayToastDisplayed, which is
// true only in between.
VROverlayHandle_t CNotificationsManager::GetCurrentToastOwner() {
    const auto pState = m_sharedState.Lock();
    const Notification* pToast = FindNotification(*pState, pState->unCurrentToastId);
    return pToast ? pToast->ulOwnerOverlay : k_ulOverlayHandleInvalid;
}

} // namespace vr
