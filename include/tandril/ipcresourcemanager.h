#pragma once

#include "tandril/handles.h"

#include <cstdint>

namespace vr {

/// Graphics resources that the compositor makes and counts references to on behalf of a process.
/// Each operation answers whether it succeeded.
class IVRIPCResourceManagerClient {
public:
    virtual bool NewSharedImage(uint32_t unFormat, uint32_t unWidth, uint32_t unHeight,
                                bool bRenderable, bool bMappable, bool bComputeAccess,
                                uint32_t unMipLevels, uint32_t unArrayLayers,
                                uint32_t unExtraCreateFlags, uint32_t unExtraUsageFlags,
                                SharedTextureHandle_t* pulHandle) = 0;
    virtual bool NewSharedBuffer(uint32_t unSize, uint32_t unUsage,
                                 SharedTextureHandle_t* pulHandle) = 0;
    virtual bool NewSharedSemaphore(bool bCounting, SharedTextureHandle_t* pulHandle) = 0;
    /// `pulIpcHandle`, when given, receives the value that opens the resource in this process.
    virtual bool RefSharedResource(SharedTextureHandle_t ulHandle, uint64_t* pulIpcHandle) = 0;
    virtual bool UnrefSharedResource(SharedTextureHandle_t ulHandle) = 0;

    /// `punCount` passes the array's room in and the number of formats out; the array may be null.
    virtual bool GetDmabufFormats(uint32_t* punCount, uint32_t* punFormats) = 0;
    virtual bool GetDmabufModifiers(uint32_t unApplicationType, uint32_t unFormat,
                                    uint32_t* punCount, uint64_t* pulModifiers) = 0;
    /// Not provided: answers false.
    virtual bool ImportDmaBuf() = 0;
    /// Not provided: answers false.
    virtual bool ReceiveSharedDescriptor() = 0;

    virtual ~IVRIPCResourceManagerClient() = default;
};

inline constexpr char IVRIPCResourceManagerClient_Version[] = "IVRIPCResourceManagerClient_003";

} // namespace vr
