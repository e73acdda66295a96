/*
 * Passes a notification's image between processes in a named shared memory block that holds a
 * small header and then the pixels. The creator computes the size from the image, and the opener
 * must give the size and the same notification id, from which the block's name is formed. One size
 * calculation serves both sides: it sets how much is copied in, and checks on opening that the
 * header fits the block.
 */
#include "vrcommon/overlays/notificationimage.h"

#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcore/ipc/sharedresourcenamespace.h"

#include <cstring>

namespace {

/// The pixels follow.
struct ImageHeader_t {
    int32_t nWidth;
    int32_t nHeight;
    int32_t nBytesPerPixel;
};

/// Nothing unless all three are positive and the block's size fits 32 bits.
std::optional<uint32_t> GetBlockSize(const ImageHeader_t& header) {
    uint64_t ulSize = 1;
    for (const int32_t nFactor : {header.nWidth, header.nHeight, header.nBytesPerPixel}) {
        // Tested after each factor, so the product is below 2^32 before it meets the next one,
        // which is below 2^31, and 64 bits cannot overflow. An image of 64 by 64 with 4 bytes each
        // gives 16384, and 16396 with the 12-byte header.
        if (nFactor <= 0 || (ulSize *= nFactor) > UINT32_MAX - sizeof(header))
            return std::nullopt;
    }
    return ulSize + sizeof(header);
}

std::unique_ptr<IPC::ISharedMem> OpenBlock(vr::VRNotificationId_t unId, uint32_t unSize) {
    // Also catches the size 0 of an image without pixels, so callers need no test of their own
    // before they use the header.
    if (unSize < sizeof(ImageHeader_t))
        return nullptr;
    return CreateNamespacedSharedMemory(FormatNotificationImageOverlayKey(unId), unSize,
                                        IPC::ESharedMemAccess::ReadWrite);
}

} // namespace

SystemLayerNotification_t* FindNotification(SystemLayerSharedState_t& state,
                                            vr::VRNotificationId_t unId) {
    for (SystemLayerNotification_t& notification : state.notifications) {
        // A freed entry may still hold its old id, so the state is tested as well.
        if (notification.unId == unId && notification.eState != ENotificationState::Free)
            return &notification;
    }
    return nullptr;
}

uint32_t GetNotificationImageSize(const vr::NotificationBitmap_t& image) {
    return image.pPixels
               ? GetBlockSize({image.nWidth, image.nHeight, image.nBytesPerPixel}).value_or(0)
               : 0;
}

std::unique_ptr<IPC::ISharedMem> CreateNotificationImage(vr::VRNotificationId_t unId,
                                                         const vr::NotificationBitmap_t& image) {
    const uint32_t unSize = GetNotificationImageSize(image);
    auto pBlock = OpenBlock(unId, unSize);
    if (pBlock) {
        auto* pHeader = static_cast<ImageHeader_t*>(pBlock->GetPointer());
        *pHeader = {image.nWidth, image.nHeight, image.nBytesPerPixel};
        // The pixels start right behind the header, and their length is the block's size less the
        // header's.
        std::memcpy(pHeader + 1, image.pPixels, unSize - sizeof(*pHeader));
    }
    return pBlock;
}

std::unique_ptr<IPC::ISharedMem> OpenNotificationImage(vr::VRNotificationId_t unId, uint32_t unSize,
                                                       vr::NotificationBitmap_t& image) {
    auto pBlock = OpenBlock(unId, unSize);
    if (!pBlock)
        return nullptr;
    // A block that had gone comes back zeroed, which is no image either.
    const auto* pHeader = static_cast<const ImageHeader_t*>(pBlock->GetPointer());
    // Copied once, because another process can write to the block: the values that are checked are
    // then the same ones that go into the bitmap.
    const ImageHeader_t header = *pHeader;
    if (const auto unNeeded = GetBlockSize(header); !unNeeded || *unNeeded > unSize)
        return nullptr;
    // The bitmap points into the block and owns nothing, so the caller has to keep the returned
    // block for as long as it uses the image.
    image = {pHeader + 1, header.nWidth, header.nHeight, header.nBytesPerPixel};
    return pBlock;
}
