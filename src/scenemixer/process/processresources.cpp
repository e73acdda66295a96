/*
 * Creates shared images, buffers and semaphores on the graphics device on behalf of one process,
 * and counts that process's references to them. A new object goes from the device, which also
 * supplies its handle, through Register into the resource manager, which owns it from then on.
 * Later reference and unreference calls pass to the manager under the same process id. The class
 * keeps no object itself.
 */
#include "scenemixer/process/processresources.h"

#include "scenemixer/output/graphicsdevice.h"

#include <cinttypes>

using vr::SharedTextureHandle_t;

namespace {

// The creators ask this before touching the device, so a null pointer costs no GPU object.
bool CanHandOut(const SharedTextureHandle_t* pulHandle) {
    if (!pulHandle)
        LogInfo("Failed to create new shared image: invalid parameters\n");
    return pulHandle != nullptr;
}

} // namespace

// Moves the resource into a shared_ptr that the manager stores as void; the control block still
// remembers the Owned type and destroys it correctly. If Insert refuses, the last pointer goes
// away here and the new GPU object with it. ulResult is written on success alone, so a caller's
// handle stays untouched after a failure.
template <class Owned>
bool CProcessResources::Register(ESharedResourceType eType, const char* pchKind, Owned resource,
                                 SharedTextureHandle_t ulHandle, SharedTextureHandle_t& ulResult) {
    if (!m_manager.Insert(m_unProcessId, ulHandle, eType,
                          std::make_shared<Owned>(std::move(resource)))) {
        LogInfo("Failed to register new shared %s: 0x%" PRIx64 "\n", pchKind, ulHandle);
        return false;
    }
    ulResult = ulHandle;
    return true;
}

bool CProcessResources::NewSharedImage(uint32_t unFormat, uint32_t unWidth, uint32_t unHeight,
                                       bool bRenderable, bool bMappable, bool bComputeAccess,
                                       uint32_t unMipLevels, uint32_t unArrayLayers,
                                       uint32_t unExtraCreateFlags, uint32_t unExtraUsageFlags,
                                       SharedTextureHandle_t* pulHandle) {
    if (!CanHandOut(pulHandle))
        return false;
    // A request for 0 layers or 0 mip levels becomes 1.
    const TextureCreateInfo info{.unArraySize = std::max(unArrayLayers, 1u),
                                 .unMipLevels = std::max(unMipLevels, 1u),
                                 .flags = {.bRenderable = bRenderable,
                                           .bCPURead = bMappable,
                                           .bUnorderedAccess = bComputeAccess},
                                 .pchDebugName = "CSceneMixer::NewSharedVulkanImageHelper",
                                 .unExtraImageCreateFlags = unExtraCreateFlags,
                                 .unExtraImageUsageFlags = unExtraUsageFlags};
    SharedTextureHandle_t ulHandle = 0;
    if (COwnedTexture image = m_device.CreateSharedTexture(unWidth, unHeight, info, &ulHandle))
        return Register(ESharedResourceType::Image, "image", std::move(image), ulHandle,
                        *pulHandle);
    LogInfo("Failed to create new shared image: format=%u dimensions=%ux%u\n", unFormat, unWidth,
            unHeight);
    return false;
}

bool CProcessResources::NewSharedBuffer(uint32_t unSize, uint32_t unUsage,
                                        SharedTextureHandle_t* pulHandle) {
    if (!CanHandOut(pulHandle))
        return false;
    SharedTextureHandle_t ulHandle = 0;
    COwnedConstantBuffer buffer;
    // The number comes from the caller, so its range is checked before the cast to the enum. A
    // value above BufferUsage_Staging leaves the buffer empty and ends in the failure log below.
    if (unUsage <= BufferUsage_Staging)
        buffer = m_device.CreateSharedConstantBuffer(unSize, EBufferUsage(unUsage), &ulHandle);
    if (buffer) {
        return Register(ESharedResourceType::Buffer, "buffer", std::move(buffer), ulHandle,
                        *pulHandle);
    }
    LogInfo("Failed to create new shared buffer: size=%zu usage=0x%x\n", size_t{unSize}, unUsage);
    return false;
}

bool CProcessResources::NewSharedSemaphore(bool bCounting, SharedTextureHandle_t* pulHandle) {
    if (!CanHandOut(pulHandle))
        return false;
    SharedTextureHandle_t ulHandle = 0;
    // Generic because the two kinds of semaphore have different types. ulHandle is captured by
    // reference: the create call in the argument runs before the body, so the body sees the handle
    // it wrote. The && keeps an empty semaphore away from Register.
    const auto RegisterSemaphore = [&](auto semaphore) {
        if (!semaphore)
            LogInfo("Failed to create new shared semaphore\n");
        return semaphore && Register(ESharedResourceType::Semaphore, "semaphore",
                                     std::move(semaphore), ulHandle, *pulHandle);
    };
    if (!bCounting)
        return RegisterSemaphore(m_device.CreateSharedGPUSemaphore(false, &ulHandle));
    IVRRenderer& renderer = m_device.GetRenderer();
    return RegisterSemaphore(
        COwnedGPUCountingSemaphore(renderer, renderer.CreateGPUCountingSemaphore(&ulHandle)));
}

bool CProcessResources::RefSharedResource(SharedTextureHandle_t ulHandle, uint64_t* pulIpcHandle) {
    if (!m_manager.Ref(m_unProcessId, ulHandle)) {
        LogInfo("Failed to reference shared resource: 0x%" PRIx64 "\n", ulHandle);
        return false;
    }
    // A null pulIpcHandle means that the caller wants just the reference.
    if (!pulIpcHandle || m_manager.PrepareForIpc(ulHandle, *pulIpcHandle))
        return true;
    LogInfo("Failed to get  resource: 0x%" PRIx64 "\n", ulHandle);
    // Gives back the reference taken above, since a caller that is told of failure will not
    // release it.
    m_manager.Unref(m_unProcessId, ulHandle);
    return false;
}

bool CProcessResources::UnrefSharedResource(SharedTextureHandle_t ulHandle) {
    if (m_manager.Unref(m_unProcessId, ulHandle))
        return true;
    LogInfo("Failed to unreference shared resource: 0x%" PRIx64 "\n", ulHandle);
    return false;
}
