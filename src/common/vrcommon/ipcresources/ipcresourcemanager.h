#pragma once

#include "tandril/ipcresourcemanager.h"
#include "vrcore/ipc/ipcpipe.h"

/// Asks the compositor for shared graphics resources, over a pipe that its owner connects.
/// Every operation fails at once while the pipe is closed. Any thread may call.
class CVRIPCResourceManagerBase : public vr::IVRIPCResourceManagerClient {
public:
    explicit CVRIPCResourceManagerBase(CIPCPipe& pipe) : m_compositorPipe(pipe) {}

    bool NewSharedImage(uint32_t unFormat, uint32_t unWidth, uint32_t unHeight, bool bRenderable,
                        bool bMappable, bool bComputeAccess, uint32_t unMipLevels,
                        uint32_t unArrayLayers, uint32_t unExtraCreateFlags,
                        uint32_t unExtraUsageFlags, vr::SharedTextureHandle_t* pulHandle) override;
    bool NewSharedBuffer(uint32_t unSize, uint32_t unUsage,
                         vr::SharedTextureHandle_t* pulHandle) override;
    bool NewSharedSemaphore(bool bCounting, vr::SharedTextureHandle_t* pulHandle) override;
    bool RefSharedResource(vr::SharedTextureHandle_t ulHandle, uint64_t* pulIpcHandle) override;
    bool UnrefSharedResource(vr::SharedTextureHandle_t ulHandle) override;
    bool GetDmabufFormats(uint32_t* punCount, uint32_t* punFormats) override;
    bool GetDmabufModifiers(uint32_t unApplicationType, uint32_t unFormat, uint32_t* punCount,
                            uint64_t* pulModifiers) override;
    bool ImportDmaBuf() override { return false; }
    bool ReceiveSharedDescriptor() override { return false; }

private:
    CIPCPipe& m_compositorPipe;
};

/// The server's manager, one per driver. Its pipe is its own, and the server leaves it closed.
class CVRIPCResourceManager final : private CIPCPipe, public CVRIPCResourceManagerBase {
public:
    CVRIPCResourceManager() : CVRIPCResourceManagerBase(static_cast<CIPCPipe&>(*this)) {}
};
