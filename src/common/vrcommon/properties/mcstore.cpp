/*
 * Stores and fetches the correction image as one batch of four headset properties: width, height,
 * channel count and pixels. Both directions build an array of records, hand it to the property
 * interface in one call, then reduce the call's own result and the per-record results to one
 * error. Pixels come last in both arrays, and the reading side relies on that.
 */
#include "vrcommon/properties/mcstore.h"

#include <array>

using namespace vr;

namespace {

// The batch call's own error wins; otherwise the earliest failing record decides. With width fine,
// height failing and pixels failing, the caller gets the height's error.
template <class Batch>
ETrackedPropertyError FirstError(ETrackedPropertyError eError, const Batch& batch) {
    for (const auto& record : batch) {
        if (eError == TrackedProp_Success)
            eError = record.eError;
    }
    return eError;
}

// Keeps only the pointer, so the value must outlive the batch call.
PropertyWrite_t WriteOf(ETrackedDeviceProperty eProperty, const void* pValue, uint32_t unSize,
                        PropertyTypeTag unTag = k_unInt32PropertyTag) {
    return {.eProperty = eProperty, .pBuffer = pValue, .unBufferSize = unSize, .unTag = unTag};
}

} // namespace

PropertyContainerHandle_t CMCStore::GetHeadset() const {
    return m_properties.DeviceIndexToPropertyContainer(k_unTrackedDeviceIndex_Hmd);
}

ETrackedPropertyError CMCStore::SetMCImage(uint32_t unWidth, uint32_t unHeight, uint32_t unChannels,
                                           const void* pData, uint32_t unDataSize) {
    std::array batch{
        WriteOf(Prop_DisplayMCImageWidth_Int32, &unWidth, sizeof(unWidth)),
        WriteOf(Prop_DisplayMCImageHeight_Int32, &unHeight, sizeof(unHeight)),
        WriteOf(Prop_DisplayMCImageNumChannels_Int32, &unChannels, sizeof(unChannels)),
        WriteOf(Prop_DisplayMCImageData_Binary, pData, unDataSize, k_unBinaryPropertyTag),
    };
    const ETrackedPropertyError eError = FirstError(
        m_properties.WritePropertyBatch(GetHeadset(), batch.data(), batch.size()), batch);
    // Listeners hear of the image only when no record failed; an empty poster is skipped.
    if (eError == TrackedProp_Success && m_postEvent)
        m_postEvent({.eType = VREvent_MCImageUpdated, .unDeviceIndex = k_unTrackedDeviceIndex_Hmd});
    return eError;
}

uint32_t CMCStore::GetMCImage(uint32_t* punWidth, uint32_t* punHeight, uint32_t* punChannels,
                              void* pBuffer, uint32_t unBufferSize,
                              ETrackedPropertyError* peError) {
    std::array batch{
        PropertyRead_t{Prop_DisplayMCImageWidth_Int32, punWidth, sizeof(uint32_t)},
        PropertyRead_t{Prop_DisplayMCImageHeight_Int32, punHeight, sizeof(uint32_t)},
        PropertyRead_t{Prop_DisplayMCImageNumChannels_Int32, punChannels, sizeof(uint32_t)},
        PropertyRead_t{Prop_DisplayMCImageData_Binary, pBuffer, unBufferSize},
    };
    const ETrackedPropertyError eBatchError =
        m_properties.ReadPropertyBatch(GetHeadset(), batch.data(), batch.size());

    PropertyRead_t& pixels = batch.back();
    // An error already in the record is kept. Set before FirstError runs, so that a value of
    // another type isn't reported as success.
    if (pixels.eError == TrackedProp_Success && pixels.unTag != k_unBinaryPropertyTag)
        pixels.eError = TrackedProp_WrongDataType;
    if (peError)
        *peError = FirstError(eBatchError, batch);
    // Returned whatever the error, so check the error before using the buffer.
    return pixels.unRequiredSize;
}
