#pragma once

#include "tandril/legacy/ipcresourcemanager.h"
#include "vrcommon/legacy/versionadapter.h"

template <class Interface>
class CEarlierResourceManager final
    : public CVersionAdapter<Interface, vr::IVRIPCResourceManagerClient> {
public:
    using Handle = vr::SharedTextureHandle_t;
    using CEarlierResourceManager::CVersionAdapter::CVersionAdapter;

    bool NewSharedImage(uint32_t unFormat, uint32_t unWidth, uint32_t unHeight, bool bRenderable,
                        bool bMappable, bool bComputeAccess, uint32_t unMipLevels,
                        uint32_t unArrayLayers, Handle* pulHandle) {
        return m_target.NewSharedImage(unFormat, unWidth, unHeight, bRenderable, bMappable,
                                       bComputeAccess, unMipLevels, unArrayLayers, 0, 0, pulHandle);
    }
    bool NewSharedBuffer(uint32_t unSize, uint32_t unUsage, Handle* pulHandle) {
        return m_target.NewSharedBuffer(unSize, unUsage, pulHandle);
    }
    bool NewSharedSemaphore(Handle* pulHandle) { return NewSharedSemaphore(false, pulHandle); }
    bool NewSharedSemaphore(bool bCounting, Handle* pulHandle) {
        return m_target.NewSharedSemaphore(bCounting, pulHandle);
    }
    bool RefSharedResource(Handle ulHandle, uint64_t* pulIpcHandle) {
        return m_target.RefSharedResource(ulHandle, pulIpcHandle);
    }
    bool UnrefSharedResource(Handle ulHandle) { return m_target.UnrefSharedResource(ulHandle); }
    bool GetDmabufFormats(uint32_t* punCount, uint32_t* punFormats) {
        return m_target.GetDmabufFormats(punCount, punFormats);
    }
    bool GetDmabufModifiers(uint32_t unApplicationType, uint32_t unFormat, uint32_t* punCount,
                            uint64_t* pulModifiers) {
        return m_target.GetDmabufModifiers(unApplicationType, unFormat, punCount, pulModifiers);
    }
    bool ImportDmaBuf() { return m_target.ImportDmaBuf(); }
    bool ReceiveSharedDescriptor() { return m_target.ReceiveSharedDescriptor(); }

private:
    using CEarlierResourceManager::CVersionAdapter::m_target;
};

using CVRIPCResourceManagerClient_001 =
    CEarlierResourceManager<vr::IVRIPCResourceManagerClient_001>;
using CVRIPCResourceManagerClient_002 =
    CEarlierResourceManager<vr::IVRIPCResourceManagerClient_002>;
