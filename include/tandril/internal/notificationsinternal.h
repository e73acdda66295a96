#pragma once

#include "tandril/notifications.h"

#include <cstdint>

namespace vr {

/// Toasts whose picture is an overlay of the caller.
class IVRNotificationsInternal {
public:
    virtual EVRNotificationError CreateOverlayToast(VROverlayHandle_t ulOwner,
                                                    VROverlayHandle_t ulContent,
                                                    uint32_t unDisplayMs,
                                                    VRNotificationId_t* punId) = 0;
    virtual EVRNotificationError RemoveNotification(VRNotificationId_t unId) = 0;

protected:
    ~IVRNotificationsInternal() = default;
};

inline constexpr char IVRNotificationsInternal_Version[] = "IVRNotificationsInternal_001";

} // namespace vr
