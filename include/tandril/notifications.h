#pragma once

#include "tandril/handles.h"

#include <cstdint>

namespace vr {

/// With the terminator.
inline constexpr uint32_t k_unMaxNotificationTextLength = 256;

/// Of several waiting notifications, the one with the highest type is shown first.
enum EVRNotificationType : int32_t {
    VRNotificationType_Transient = 0,
    VRNotificationType_Persistent = 1,      ///< Stays until it is removed.
    VRNotificationType_UniqueTransient = 2, ///< At most one for each user value.
};

enum EVRNotificationError : int32_t {
    VRNotificationError_None = 0,
    VRNotificationError_UnknownId = 100,
    VRNotificationError_QueueFull = 101,
    VRNotificationError_InvalidOverlay = 102,
    VRNotificationError_DuplicateUserValue = 103,
};

/// The rows follow each other without gaps.
struct NotificationBitmap_t {
    const void* pPixels;
    int32_t nWidth;
    int32_t nHeight;
    int32_t nBytesPerPixel;
};

/// Short messages that the compositor shows as toasts.
class IVRNotifications {
public:
    /// The owner receives the notification's events, with the user value. The style is passed on to
    /// whoever draws the toast; `pImage` may be null.
    virtual EVRNotificationError CreateNotification(VROverlayHandle_t ulOwner, uint64_t ulUserValue,
                                                    EVRNotificationType eType, const char* pchText,
                                                    uint32_t unStyle,
                                                    const NotificationBitmap_t* pImage,
                                                    VRNotificationId_t* punId) = 0;
    virtual EVRNotificationError RemoveNotification(VRNotificationId_t unId) = 0;

    virtual ~IVRNotifications() = default;
};

inline constexpr char IVRNotifications_Version[] = "IVRNotifications_002";

} // namespace vr
