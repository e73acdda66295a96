#pragma once

#include "tandril/propertyids.h"

#include <cstdint>

namespace vr {

/// Keeps the headset display's mura correction image in the headset's properties.
class IVRMCStore {
public:
    virtual ETrackedPropertyError SetMCImage(uint32_t unWidth, uint32_t unHeight,
                                             uint32_t unChannels, const void* pData,
                                             uint32_t unDataSize) = 0;
    /// Returns the size of the stored pixels in bytes. `peError` may be null.
    virtual uint32_t GetMCImage(uint32_t* punWidth, uint32_t* punHeight, uint32_t* punChannels,
                                void* pBuffer, uint32_t unBufferSize,
                                ETrackedPropertyError* peError) = 0;

protected:
    ~IVRMCStore() = default;
};

inline constexpr char IVRMCStore_Version[] = "IVRMCStore_001";

} // namespace vr
