/*
 * Declares the table for creating shared images, buffers and semaphores and for counting
 * references to them, with one template serving versions 1 and 2. Both have nine functions in the
 * same positions and differ in a single argument.
 */
#pragma once

#include "tandril/ipcresourcemanager.h"

namespace vr {

/// Versions 1 and 2, whose images take no extra flags. Version 1 has no counting semaphores.
template <class... Counting>
class IVREarlyResourceOperations {
public:
    virtual bool NewSharedImage(uint32_t unFormat, uint32_t unWidth, uint32_t unHeight,
                                bool bRenderable, bool bMappable, bool bComputeAccess,
                                uint32_t unMipLevels, uint32_t unArrayLayers,
                                SharedTextureHandle_t* pulHandle) = 0;
    virtual bool NewSharedBuffer(uint32_t unSize, uint32_t unUsage,
                                 SharedTextureHandle_t* pulHandle) = 0;
    // With an empty pack this takes pulHandle alone; with bool, the flag comes before it. A caller
    // using the wrong version would thus pass a flag where a pointer is expected.
    virtual bool NewSharedSemaphore(Counting... bCounting, SharedTextureHandle_t* pulHandle) = 0;
    virtual bool RefSharedResource(SharedTextureHandle_t ulHandle, uint64_t* pulIpcHandle) = 0;
    virtual bool UnrefSharedResource(SharedTextureHandle_t ulHandle) = 0;
    virtual bool GetDmabufFormats(uint32_t* punCount, uint32_t* punFormats) = 0;
    virtual bool GetDmabufModifiers(uint32_t unApplicationType, uint32_t unFormat,
                                    uint32_t* punCount, uint64_t* pulModifiers) = 0;
    // This and ReceiveSharedDescriptor have no parameters, so a bool is all they can exchange with
    // a caller.
    virtual bool ImportDmaBuf() = 0;
    virtual bool ReceiveSharedDescriptor() = 0;

protected:
    ~IVREarlyResourceOperations() = default;
};

using IVRIPCResourceManagerClient_001 = IVREarlyResourceOperations<>;
using IVRIPCResourceManagerClient_002 = IVREarlyResourceOperations<bool>;

inline constexpr char IVRIPCResourceManagerClient_001_Version[] = "IVRIPCResourceManagerClient_001";
inline constexpr char IVRIPCResourceManagerClient_002_Version[] = "IVRIPCResourceManagerClient_002";

} // namespace vr
