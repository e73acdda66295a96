/*
 * Puts toasts into free slots of the shared system layer block and marks them there for removal.
 * Both ways of creating a toast build a record outside the lock and hand it to Queue, which checks
 * it, numbers it and stores it under a single lock. An image travels apart from its record: the
 * record goes in first with just the image size, then DeliverImage shares the pixels, waits for an
 * answer in the reply mailbox and marks the record as delivered. OpenReplyMailbox therefore
 * belongs before the first toast with an image, and Shutdown gives the mailbox back.
 */
#include "appcore/overlay/vrnotificationslatest.h"

#include "appcore/overlay/overlaymessages.h"
#include "appcore/system/systemcontext.h"
#include "tandril/internal/appcoreinternal.h"
#include "vrcommon/overlays/notificationimage.h"
#include "vrcore/log.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"

#include <algorithm>

namespace vr {
namespace {

using Notification = SystemLayerNotification_t;

// Only the unique transient type is compared, and a user value of 0 means no value, so such toasts
// may repeat freely. A finished record still counts until its slot is Free again: with value 7 in
// a Finished slot, a second unique toast with value 7 is refused.
bool IsDuplicate(const SystemLayerSharedState_t& state, const Notification& record) {
    return record.eType == VRNotificationType_UniqueTransient && record.ulUserValue != 0 &&
           std::ranges::any_of(state.notifications, [&](const Notification& other) {
               return other.eState != ENotificationState::Free && other.eType == record.eType &&
                      other.ulUserValue == record.ulUserValue;
           });
}

} // namespace

bool CVRNotificationsLatest::OpenReplyMailbox() {
    const EVRMailboxError eError = m_replyMailbox.Register("CVRNotificationsLatest");
    if (eError)
        LogWithLevel(LogLevel_Error, "Failed to open reply mailbox in CVRNotificationsLatest: %d\n",
                     eError);
    return !eError;
}

void CVRNotificationsLatest::Shutdown() {
    if (m_replyMailbox.IsRegistered())
        m_replyMailbox.Unregister();
}

// True in the compositor's own process and in status panel applications. The process id is read
// without the lock, and a missing compositor state leaves the decision to the application type.
bool CVRNotificationsLatest::MayOmitOwner() const {
    const CompositorSharedState_t* pCompositor = m_services.compositorState.GetUnlocked();
    return (pCompositor && pCompositor->unCompositorProcessId == ProcessGetCurrentId()) ||
           m_services.core.GetApplicationType() == VRApplication_StatusPanel;
}

// The duplicate test, the slot search and the store share one lock, so two callers cannot take the
// same slot or both pass as unique. When several checks would fail, the first in this order
// decides the error.
EVRNotificationError CVRNotificationsLatest::Queue(Notification& record, bool bCheckOwner) {
    const auto pState = m_services.block.Lock();
    if (!pState)
        return VRNotificationError_InvalidOverlay;
    if (IsDuplicate(*pState, record))
        return VRNotificationError_DuplicateUserValue;
    const auto place =
        std::ranges::find(pState->notifications, ENotificationState::Free, &Notification::eState);
    if (place == pState->notifications.end())
        return VRNotificationError_QueueFull;
    if (bCheckOwner && !pState->GetOverlay(record.ulOwnerOverlay))
        return VRNotificationError_InvalidOverlay;
    // The id goes into the caller's record as well as the slot, because callers need it after the
    // lock is gone. A refused record uses up no id.
    record.unId = pState->unNextNotificationId++;
    record.eState = ENotificationState::Pending;
    *place = record;
    return VRNotificationError_None;
}

EVRNotificationError CVRNotificationsLatest::CreateNotification(
    VROverlayHandle_t ulOwner, uint64_t ulUserValue, EVRNotificationType eType, const char* pchText,
    uint32_t unStyle, const NotificationBitmap_t* pImage, VRNotificationId_t* punId) {
    // An image size of 0 stands for no image, and DeliverImage is then skipped.
    Notification record{.eType = eType,
                        .unStyle = unStyle,
                        .ulOwnerOverlay = ulOwner,
                        .ulUserValue = ulUserValue,
                        .unImageSize = pImage ? GetNotificationImageSize(*pImage) : 0};
    SafeStrCopy(record.rchText, EmptyIfNull(pchText));
    // The owner check is waived only for a zero owner in a process that may omit it; a nonzero
    // owner is looked up even there.
    if (const EVRNotificationError eError = Queue(record, ulOwner || !MayOmitOwner()))
        return eError;
    if (record.unImageSize != 0)
        DeliverImage(record.unId, *pImage);
    StoreIfWanted(punId, record.unId);
    return VRNotificationError_None;
}

void CVRNotificationsLatest::DeliverImage(VRNotificationId_t unId,
                                          const NotificationBitmap_t& image) {
    // The image block is held until the reply has come or the wait has failed, so the receiver can
    // open it by notification id in the meantime. The system layer's lock is not held during the
    // wait.
    if (const auto pBlock = CreateNotificationImage(unId, image)) {
        Json::Value request = MakeOverlayMessage("set_notification_image");
        request["notification_id"] = unId;
        Json::Value reply;
        if (const EVRMailboxError eError = m_replyMailbox.SendAndWaitForReply(
                "scenemixer_notification", request, "set_notification_image_response", reply))
            LogWithLevel(LogLevel_Warning,
                         "Failed to send set_notification_image message with %d\n", eError);
    }
    // Also after a failure, so that the compositor does not wait for it.
    if (const auto pState = m_services.block.Lock()) {
        // The record is looked up anew by id, since it may have been removed while this thread
        // waited.
        if (Notification* pRecord = FindNotification(*pState, unId))
            pRecord->bImageDelivered = true;
    }
}

EVRNotificationError CVRNotificationsLatest::CreateOverlayToast(VROverlayHandle_t ulOwner,
                                                                VROverlayHandle_t ulContent,
                                                                uint32_t unDisplayMs,
                                                                VRNotificationId_t* punId) {
    if (ulOwner == k_ulOverlayHandleInvalid || ulContent == k_ulOverlayHandleInvalid)
        return VRNotificationError_InvalidOverlay;
    // Dividing by 1000.0 keeps fractions of a second: 1500 ms becomes 1.5 s before the conversion
    // to ticks.
    Notification record{.ulOwnerOverlay = ulOwner,
                        .ulContentOverlay = ulContent,
                        .nDisplayTicks = SecondsToTicks(unDisplayMs / 1000.0)};
    const EVRNotificationError eError = Queue(record, false);
    if (!eError)
        StoreIfWanted(punId, record.unId);
    return eError;
}

EVRNotificationError CVRNotificationsLatest::RemoveNotification(VRNotificationId_t unId) {
    const auto pState = m_services.block.Lock();
    Notification* pRecord = pState ? FindNotification(*pState, unId) : nullptr;
    if (!pRecord)
        return VRNotificationError_UnknownId;
    // The toast now on show is not ended here but flagged for dismissal. Others become Finished,
    // which is not Free, so Queue cannot reuse the slot yet.
    if (unId == pState->unCurrentToastId)
        pState->bDismissCurrentToast = true;
    else
        pRecord->eState = ENotificationState::Finished;
    return VRNotificationError_None;
}

} // namespace vr
