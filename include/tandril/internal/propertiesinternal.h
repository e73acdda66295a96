#pragma once

#include "tandril/properties.h"

#include <cstdint>

namespace vr {

/// Makes and ends property containers.
class IVRPropertiesInternal {
public:
    /// Reads the properties in a buffer that was completed by `ReleaseFixedSizeContainer`.
    virtual ETrackedPropertyError AttachFixedSizeContainer(PropertyContainerHandle_t* pulContainer,
                                                           void* pBuffer, uint32_t unSize) = 0;
    /// Starts an empty, writable container in the caller's buffer.
    virtual ETrackedPropertyError CreateFixedSizeContainer(PropertyContainerHandle_t* pulContainer,
                                                           void* pBuffer, uint32_t unSize) = 0;
    virtual ETrackedPropertyError
    ReleaseFixedSizeContainer(PropertyContainerHandle_t ulContainer) = 0;
    virtual ETrackedPropertyError CreateSharedContainer(PropertyContainerHandle_t ulContainer) = 0;
    /// Ends this process's hold on the container.
    virtual ETrackedPropertyError DestroySharedContainer(PropertyContainerHandle_t ulContainer) = 0;

protected:
    ~IVRPropertiesInternal() = default;
};

inline constexpr char IVRPropertiesInternal_Version[] = "IVRPropertiesInternal_001";

} // namespace vr
