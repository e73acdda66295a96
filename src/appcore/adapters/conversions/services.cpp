/*
 * Forwards earlier notification, mailbox and watchdog calls to the latest interfaces, with fixed
 * values in place of arguments that were dropped or added since.
 */
#include "appcore/adapters/conversions/services.h"

#include "appcore/adapters/latest.h"
#include "tandril/watchdoghost.h"

namespace vr::adapters {

// The caller's type and style are ignored: each notification goes out as transient with style 0.
EVRNotificationError CreateNotification_001(VROverlayHandle_t ulOwner, uint64_t ulUserValue,
                                            int32_t, const char* pchText, uint32_t,
                                            const NotificationBitmap_t* pImage,
                                            VRNotificationId_t* punId) {
    return Latest<IVRNotifications>().CreateNotification(
        ulOwner, ulUserValue, VRNotificationType_Transient, pchText, 0, pImage, punId);
}

EVRMailboxError RegisterMailbox_001(const char* pchName, MailboxHandle_t* pulHandle) {
    return Latest<IVRMailbox>().RegisterMailbox(pchName, pulHandle, nullptr, 0);
}

void WatchdogWakeUp_001() {
    // Version 1 names no device, so the class is given as invalid.
    Latest<IVRWatchdogHost>().WatchdogWakeUp(TrackedDeviceClass_Invalid);
}

} // namespace vr::adapters
