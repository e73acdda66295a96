#pragma once

#include "scenemixer/resources/sharedresourcemanager.h"
#include "tandril/ipcresourcemanager.h"

class CGraphicsDevice;

/// The shared GPU objects as one process makes and holds them: a client through its connection, or
/// the compositor itself for its plug-ins. Any thread may call.
class CProcessResources final : public vr::IVRIPCResourceManagerClient {
public:
    CProcessResources(uint32_t unProcessId, SharedResourceManager& manager, CGraphicsDevice& device)
        : m_unProcessId(unProcessId), m_manager(manager), m_device(device) {}

    /// Always four channels of eight bits; the format is only logged.
    bool NewSharedImage(uint32_t unFormat, uint32_t unWidth, uint32_t unHeight, bool bRenderable,
                        bool bMappable, bool bComputeAccess, uint32_t unMipLevels,
                        uint32_t unArrayLayers, uint32_t unExtraCreateFlags,
                        uint32_t unExtraUsageFlags, vr::SharedTextureHandle_t* pulHandle) override;
    bool NewSharedBuffer(uint32_t unSize, uint32_t unUsage,
                         vr::SharedTextureHandle_t* pulHandle) override;
    bool NewSharedSemaphore(bool bCounting, vr::SharedTextureHandle_t* pulHandle) override;
    bool RefSharedResource(vr::SharedTextureHandle_t ulHandle, uint64_t* pulIpcHandle) override;
    bool UnrefSharedResource(vr::SharedTextureHandle_t ulHandle) override;

    // The compositor takes no DMA-BUFs.
    bool GetDmabufFormats(uint32_t*, uint32_t*) override { return false; }
    bool GetDmabufModifiers(uint32_t, uint32_t, uint32_t*, uint64_t*) override { return false; }
    bool ImportDmaBuf() override { return false; }
    bool ReceiveSharedDescriptor() override { return false; }

private:
    template <class Owned>
    bool Register(ESharedResourceType eType, const char* pchKind, Owned resource,
                  vr::SharedTextureHandle_t ulHandle, vr::SharedTextureHandle_t& ulResult);

    uint32_t m_unProcessId;
    SharedResourceManager& m_manager;
    CGraphicsDevice& m_device;
};
