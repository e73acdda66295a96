/*
 * Declares the earlier forms of three small services: notifications, mailboxes and the watchdog.
 */
#pragma once

#include "tandril/mailbox.h"
#include "tandril/notifications.h"

namespace vr::adapters {

// The type and style remain in the signature for the caller's sake but have no effect.
EVRNotificationError CreateNotification_001(VROverlayHandle_t ulOwner, uint64_t ulUserValue,
                                            int32_t nUnusedType, const char* pchText,
                                            uint32_t unUnusedStyle,
                                            const NotificationBitmap_t* pImage,
                                            VRNotificationId_t* punId);
// Gives the new mailbox's handle through pulHandle.
EVRMailboxError RegisterMailbox_001(const char* pchName, MailboxHandle_t* pulHandle);
void WatchdogWakeUp_001();

} // namespace vr::adapters
