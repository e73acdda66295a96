#pragma once

#include "vrcommon/sharedstate/systemlayerstate.h"
#include "vrcore/ipc/syncobjects.h"

/// Null unless a live notification has that id. The caller holds the block's lock.
SystemLayerNotification_t* FindNotification(SystemLayerSharedState_t& state,
                                            vr::VRNotificationId_t unId);

/// Of the block for that image; 0 for one without pixels or with an impossible size.
uint32_t GetNotificationImageSize(const vr::NotificationBitmap_t& image);

/// A named block with a copy of the image; null on failure.
std::unique_ptr<IPC::ISharedMem> CreateNotificationImage(vr::VRNotificationId_t unId,
                                                         const vr::NotificationBitmap_t& image);

/// Opens the block that holds a notification's image, and points the bitmap into it. Null when
/// there is none, or when its header describes more pixels than it has.
std::unique_ptr<IPC::ISharedMem> OpenNotificationImage(vr::VRNotificationId_t unId, uint32_t unSize,
                                                       vr::NotificationBitmap_t& image);
