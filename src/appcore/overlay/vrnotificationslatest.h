/*
 * Declares the notification interface, public and internal, on top of the overlay services.
 * Creating a toast goes through Queue and, for one with an image, on to DeliverImage, which blocks
 * until the mailbox answers or fails.
 */
#pragma once

#include "appcore/overlay/vroverlaylatest.h"
#include "tandril/internal/notificationsinternal.h"

namespace vr {

/// Queues toasts in the system layer's block; the compositor shows and ends them. For any thread.
class CVRNotificationsLatest final : public IVRNotifications, public IVRNotificationsInternal {
public:
    explicit CVRNotificationsLatest(const OverlayServices_t& services) : m_services(services) {}

    bool OpenReplyMailbox();
    // Does nothing if the mailbox was never registered, so it may follow a failed
    // OpenReplyMailbox.
    void Shutdown();

    EVRNotificationError CreateNotification(VROverlayHandle_t ulOwner, uint64_t ulUserValue,
                                            EVRNotificationType eType, const char* pchText,
                                            uint32_t unStyle, const NotificationBitmap_t* pImage,
                                            VRNotificationId_t* punId) override;
    EVRNotificationError CreateOverlayToast(VROverlayHandle_t ulOwner, VROverlayHandle_t ulContent,
                                            uint32_t unDisplayMs,
                                            VRNotificationId_t* punId) override;
    EVRNotificationError RemoveNotification(VRNotificationId_t unId) override;

private:
    // Tells whether this process may create a toast with owner 0.
    bool MayOmitOwner() const;
    /// Gives the record its id.
    EVRNotificationError Queue(SystemLayerNotification_t& record, bool bCheckOwner);
    void DeliverImage(VRNotificationId_t unId, const NotificationBitmap_t& image);

    // Held by reference, so the services must outlive this object.
    const OverlayServices_t& m_services;
    CVRReplyMailbox m_replyMailbox;
};

} // namespace vr
