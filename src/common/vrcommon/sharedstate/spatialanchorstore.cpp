/*
 * Stores anchors as properties, with the handle as part of the property's id: descriptors as
 * strings in one container, poses as raw structures in another. The public functions go through
 * Read and Write, which send batches of one and turn property errors into anchor errors. A
 * handle's descriptor can be pending first and written later, and readers tell these states apart
 * by the error alone.
 */
#include "vrcommon/sharedstate/spatialanchorstore.h"

#include "tandril/propertyaccessor.h"
#include "vrcore/timer.h"

#include <cstring>
#include <random>

namespace {

// Sets bits 28 and 30, which lie above the highest start handle, so handles can count up from
// there to 0xFFFFFFF before they run into these bits.
constexpr uint32_t k_unAnchorPropertyBits = 0x50000000;
constexpr uint32_t k_unLowestStartHandle = 0xFFF;
constexpr uint32_t k_unHighestStartHandle = 0xFFFFFF;

// Handle 0x1234 becomes property 0x50001234, in both containers alike.
vr::ETrackedDeviceProperty GetAnchorProperty(vr::SpatialAnchorHandle_t unAnchor) {
    return vr::ETrackedDeviceProperty(unAnchor | k_unAnchorPropertyBits);
}

// An anchor that was never written shows up as an unknown property, which is how an unknown handle
// is recognised. Errors without a counterpart become the internal one.
vr::EVRSpatialAnchorError ToAnchorError(vr::ETrackedPropertyError eError) {
    switch (eError) {
    case vr::TrackedProp_Success:
        return vr::VRSpatialAnchorError_None;
    case vr::TrackedProp_BufferTooSmall:
        return vr::VRSpatialAnchorError_BufferTooSmall;
    case vr::TrackedProp_UnknownProperty:
        return vr::VRSpatialAnchorError_UnknownHandle;
    case vr::TrackedProp_NotYetAvailable:
        return vr::VRSpatialAnchorError_NotYetAvailable;
    case vr::TrackedProp_StringExceedsMaximumLength:
        return vr::VRSpatialAnchorError_DescriptorTooLong;
    default:
        return vr::VRSpatialAnchorError_Internal;
    }
}

// The entry's own error comes first, since it tells an unknown handle from a pending one or a
// short buffer. Only when the entry succeeded do a failed batch or a value of another type count,
// and both give the internal error.
vr::EVRSpatialAnchorError Read(vr::IVRProperties& properties,
                               vr::PropertyContainerHandle_t ulContainer, vr::PropertyTypeTag unTag,
                               vr::PropertyRead_t& read) {
    const vr::ETrackedPropertyError eBatchError =
        properties.ReadPropertyBatch(ulContainer, &read, 1);
    if (read.eError != vr::TrackedProp_Success)
        return ToAnchorError(read.eError);
    return eBatchError == vr::TrackedProp_Success && read.unTag == unTag
               ? vr::VRSpatialAnchorError_None
               : vr::VRSpatialAnchorError_Internal;
}

vr::EVRSpatialAnchorError Write(vr::IVRProperties& properties,
                                vr::PropertyContainerHandle_t ulContainer,
                                vr::SpatialAnchorHandle_t unAnchor, vr::PropertyTypeTag unTag,
                                const void* pValue, size_t unSize) {
    vr::PropertyWrite_t write{.eProperty = GetAnchorProperty(unAnchor),
                              .eWriteType = vr::PropertyWrite_Set,
                              .pBuffer = pValue,
                              .unBufferSize = static_cast<uint32_t>(unSize),
                              .unTag = unTag};
    const vr::ETrackedPropertyError eBatchError =
        properties.WritePropertyBatch(ulContainer, &write, 1);
    // The batch's error matters only when the entry itself reports none.
    return ToAnchorError(write.eError != vr::TrackedProp_Success ? write.eError : eBatchError);
}

} // namespace

// Both bounds are inclusive. The caller holds the block's lock, as for any change of the next
// handle.
void RandomizeSpatialAnchorHandleStart(SpatialAnchorsState_t& state) {
    std::mt19937 generator(static_cast<uint32_t>(GetUnixTime()));
    state.unNextHandle =
        std::uniform_int_distribution(k_unLowestStartHandle, k_unHighestStartHandle)(generator);
}

vr::EVRSpatialAnchorError ReadSpatialAnchorDescriptor(vr::IVRProperties& properties,
                                                      vr::SpatialAnchorHandle_t unAnchor,
                                                      char* pchBuffer, uint32_t* punSize) {
    // Without a buffer or a size there is no room, and nothing below writes to the buffer.
    const uint32_t unRoom = pchBuffer && punSize ? *punSize : 0;
    vr::PropertyRead_t read{GetAnchorProperty(unAnchor), pchBuffer, unRoom};
    const vr::EVRSpatialAnchorError eError =
        Read(properties, vr::k_ulSpatialAnchorDescriptorContainer, vr::k_unStringPropertyTag, read);

    // Any failure leaves an empty text, but the terminator needs at least one byte of room.
    if (eError != vr::VRSpatialAnchorError_None && unRoom > 0)
        pchBuffer[0] = '\0';
    // A caller whose buffer was too small learns here how much to allocate. A pending descriptor
    // has no size yet and gives 0, while an unknown handle leaves the caller's number as it was.
    if (punSize && eError != vr::VRSpatialAnchorError_UnknownHandle)
        *punSize = eError == vr::VRSpatialAnchorError_NotYetAvailable ? 0 : read.unRequiredSize;
    return eError;
}

vr::EVRSpatialAnchorError WriteSpatialAnchorDescriptor(vr::IVRProperties& properties,
                                                       vr::SpatialAnchorHandle_t unAnchor,
                                                       const char* pchDescriptor) {
    if (!pchDescriptor)
        return vr::VRSpatialAnchorError_Internal;
    // The size counts the terminator, so a text of 16 characters is written as 17 bytes.
    return Write(properties, vr::k_ulSpatialAnchorDescriptorContainer, unAnchor,
                 vr::k_unStringPropertyTag, pchDescriptor, std::strlen(pchDescriptor) + 1);
}

vr::EVRSpatialAnchorError MarkSpatialAnchorDescriptorPending(vr::IVRProperties& properties,
                                                             vr::SpatialAnchorHandle_t unAnchor) {
    // Stores an error in place of a value; ReadSpatialAnchorDescriptor gets it back as the entry's
    // error and reports a size of 0.
    return ToAnchorError(vr::CPropertyAccessor(&properties)
                             .SetError(vr::k_ulSpatialAnchorDescriptorContainer,
                                       GetAnchorProperty(unAnchor),
                                       vr::TrackedProp_NotYetAvailable));
}

vr::EVRSpatialAnchorError ReadSpatialAnchorPose(vr::IVRProperties& properties,
                                                vr::SpatialAnchorHandle_t unAnchor,
                                                SpatialAnchorPose_t& pose) {
    vr::PropertyRead_t read{GetAnchorProperty(unAnchor), &pose, sizeof(pose)};
    const vr::EVRSpatialAnchorError eError = Read(properties, vr::k_ulSpatialAnchorPoseContainer,
                                                  vr::k_unSpatialAnchorPosePropertyTag, read);
    // Both outcomes come with the stored size. A value of 96 bytes would be too large for the 88
    // of the structure and one of 64 would leave part of it unfilled; either becomes the internal
    // error, as a caller cannot offer another size.
    const bool bGotSize = eError == vr::VRSpatialAnchorError_None ||
                          eError == vr::VRSpatialAnchorError_BufferTooSmall;
    return bGotSize && read.unRequiredSize != sizeof(pose) ? vr::VRSpatialAnchorError_Internal
                                                           : eError;
}

// The structure is stored byte for byte, so its layout must be the same in every process that
// reads it. Every failure is reported as the internal error.
vr::EVRSpatialAnchorError WriteSpatialAnchorPose(vr::IVRProperties& properties,
                                                 vr::SpatialAnchorHandle_t unAnchor,
                                                 const SpatialAnchorPose_t& pose) {
    const vr::EVRSpatialAnchorError eError =
        Write(properties, vr::k_ulSpatialAnchorPoseContainer, unAnchor,
              vr::k_unSpatialAnchorPosePropertyTag, &pose, sizeof(pose));
    return eError == vr::VRSpatialAnchorError_None ? eError : vr::VRSpatialAnchorError_Internal;
}
