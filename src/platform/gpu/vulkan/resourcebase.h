#pragma once

#include "gpu/sharing/keyedmutex.h"
#include "gpu/vulkan/ownshared.h"
#include "gpu/vulkan/queue.h"
#include "gpu/vulkan/storage.h"

namespace gpu {

/// The parts of a device that making a resource needs.
struct ResourceSite_t {
    IDevice& device;
    const CLogicalDevice& vk;
    CQueue& queue;
    IMutexOwner& mutexOwner;
    COwnSharedResources& ownShared;
};

/// Why the usage and the flags of a buffer or texture do not go together; null if they do.
const char* FindUsageProblem(EUsage eUsage, uint32_t unBindFlags, uint32_t unCpuAccessFlags,
                             uint32_t unMiscFlags);

constexpr bool IsSharedByFlags(uint32_t unMiscFlags) {
    return unMiscFlags & (Misc_Shared | Misc_SharedKeyedMutex);
}

/// Null, and a log line, on failure. The storage has its zeros before anybody else can see it.
std::shared_ptr<CSharedObject> ShareStorage(const ResourceSite_t& site, CStorage& storage,
                                            SharedDescription_t description);

ExternalMemory_t GetExternalMemory(const CSharedObject& shared);

/// What buffers and textures have in common: being shared.
template <typename Interface>
class CResource : public CChild<Interface> {
public:
    CResource(const ResourceSite_t& site, std::shared_ptr<CSharedObject> pOpened)
        : CChild<Interface>(site.device), m_site(site), m_pShared(std::move(pOpened)) {}
    ~CResource() override {
        if (m_bOwnShared)
            m_site.ownShared.Remove(m_pShared->GetHandle());
    }

    SharedHandle_t GetSharedHandle() const final { return m_pShared ? m_pShared->GetHandle() : 0; }
    IKeyedMutex* GetKeyedMutex() final { return m_keyedMutex ? &*m_keyedMutex : nullptr; }
    const CSharedObject* GetShared() const { return m_pShared.get(); }

protected:
    /// Gives the storage its memory through `init`: that of the opened handle, or new memory, which
    /// then gets a handle if the flags ask for one.
    EResult InitStorage(CStorage& storage, const SharedDescription_t& description,
                        const std::function<EResult(const ExternalMemory_t*)>& init) {
        if (m_pShared) {
            const ExternalMemory_t external = GetExternalMemory(*m_pShared);
            GPU_TRY(init(&external));
        } else {
            GPU_TRY(init(nullptr));
            if (storage.IsShared() && !(m_pShared = ShareStorage(m_site, storage, description)))
                return EResult::Failed;
            if (m_pShared) {
                m_site.ownShared.Add(m_pShared->GetHandle(), *this, *this);
                m_bOwnShared = true;
            }
        }
        if (this->GetDesc().unMiscFlags & Misc_SharedKeyedMutex)
            m_keyedMutex.emplace(*this, m_site.mutexOwner, m_pShared);
        return EResult::Ok;
    }

    const ResourceSite_t m_site;

private:
    std::shared_ptr<CSharedObject> m_pShared;
    std::optional<CKeyedMutex> m_keyedMutex;
    bool m_bOwnShared = false; ///< Made here, and found by the device's opens of its handle.
};

} // namespace gpu
