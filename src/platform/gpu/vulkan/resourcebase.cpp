/*
 * Checks whether usage and flags go together, and prepares memory for sharing.
 * CResource::InitStorage calls ShareStorage for new shared storage, and GetExternalMemory when it
 * opens an existing handle.
 */
#include "gpu/vulkan/resourcebase.h"

namespace gpu {

const char* FindUsageProblem(EUsage eUsage, uint32_t unBindFlags, uint32_t unCpuAccessFlags,
                             uint32_t unMiscFlags) {
    if (eUsage != EUsage::Default && eUsage != EUsage::Dynamic && eUsage != EUsage::Staging)
        return "its usage is unknown";
    if ((unMiscFlags & Misc_Shared) && (unMiscFlags & Misc_SharedKeyedMutex))
        return "it is shared both with and without a keyed mutex";
    if (IsSharedByFlags(unMiscFlags) && eUsage != EUsage::Default)
        return "only default usage can be shared";
    if (eUsage == EUsage::Staging && (unBindFlags != 0 || unCpuAccessFlags == 0))
        return "staging usage needs CPU access and cannot be bound";
    // An exact comparison: read and write together are refused, as is no access at all.
    if (eUsage == EUsage::Dynamic && unCpuAccessFlags != CpuAccess_Write)
        return "dynamic usage needs write access, and no other";
    if (eUsage == EUsage::Dynamic &&
        (unBindFlags & (Bind_RenderTarget | Bind_DepthStencil | Bind_UnorderedAccess)))
        return "dynamic usage cannot be written by shaders";
    return nullptr;
}

std::shared_ptr<CSharedObject> ShareStorage(const ResourceSite_t& site, CStorage& storage,
                                            SharedDescription_t description) {
    // The answer does not matter here, as the initialization is recorded in any case.
    // CRecorder::UseFirst asks the same before it records one.
    storage.TakeUninitialized();
    const auto initialize = [&](VkCommandBuffer commands) {
        storage.RecordInitialization(commands);
        // Pairs with the Acquire that CRecorder::UseFirst records when a batch first uses the
        // storage.
        storage.RecordOwnership(commands, EOwnership::Release);
    };
    ExternalMemory_t memory;
    if (site.queue.RunNow(initialize) != EResult::Ok || storage.Export(memory) != EResult::Ok)
        return nullptr;
    // The zeros are in the memory now. Whoever draws into it first, often another device, maps
    // the pages that it touches.
    storage.GiveBackMappedPages();

    description.ulMemorySize = memory.ulSize;
    description.unMemoryType = memory.unMemoryType;
    // Vulkan ties opaque external memory to one device and driver, so both UUIDs travel with the
    // size and memory type that an import needs.
    description.deviceUuid = site.vk.GetAdapter().desc.deviceUuid;
    description.driverUuid = site.vk.GetAdapter().desc.driverUuid;
    return CSharedObject::Create(description, std::move(memory.descriptor));
}

// Size and memory type come from the description, where ShareStorage put them.
ExternalMemory_t GetExternalMemory(const CSharedObject& shared) {
    return {.descriptor = shared.CopyMemory(),
            .ulSize = shared.GetDescription().ulMemorySize,
            .unMemoryType = shared.GetDescription().unMemoryType};
}

} // namespace gpu
