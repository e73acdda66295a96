/*
 * Turns image files and raw pixel blocks into shared textures and puts them on overlays. The
 * mailbox handlers only queue work under m_pendingLock; LoadPendingOverlays takes the queue on the
 * render thread, sends each entry through LoadFile or LoadRawBlock to SetOverlayTexture, and posts
 * an event with the outcome. A texture stays alive in m_loadedOverlayTextures until a release
 * message names its handle or a newer load replaces it on its overlay.
 */
#include "scenemixer/systemlayer/overlayloads.h"

#include "tandril/events.h"
#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcommon/rendermodels/textureloading.h"
#include "vrcommon/sharedstate/globalevents.h"
#include "vrcore/files.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <algorithm>

using namespace vr;

namespace {

// The client has to build the same name from the same id: block 12 is SetOverlayRawBlock_12.
std::string RawBlockName(uint64_t ulBlock) {
    return "SetOverlayRawBlock_" + Uint64ToString(ulBlock);
}

// Handles come as strings because a JSON number read as a double is exact only up to 53 bits.
VROverlayHandle_t ReadOverlayHandle(const Json::Value& message) {
    return StringToUint64(JsonGetString(message, "overlay_handle"));
}

} // namespace

void COverlayLoads::RegisterHandlers(CVRMailbox& mailbox) {
    // The size is taken as sent and checked in LoadRawBlock. This message gets no reply; its
    // sender learns the outcome from the image event.
    mailbox.RegisterHandler("set_overlay", [this](const Json::Value& message) {
        QueuePendingOverlayLoad(
            {.ulOverlayHandle = ReadOverlayHandle(message),
             .ulRawBlockId = StringToUint64(JsonGetString(message, "shared_memory_block")),
             .unWidth = JsonGetUint32(message, "width"),
             .unHeight = JsonGetUint32(message, "height")});
    });
    // The handler keeps references to the mailbox and to this object, so both must outlive its
    // registration.
    mailbox.RegisterHandler("set_overlay_from_file", [this, &mailbox](const Json::Value& message) {
        OnSetOverlayFromFile(mailbox, message);
    });
    // Only noted here, since the list of loaded textures belongs to the render thread.
    mailbox.RegisterHandler("add_pending_release_texture", [this](const Json::Value& message) {
        const std::lock_guard lock(m_pendingLock);
        m_pendingTextureReleases.push_back(
            StringToUint64(JsonGetString(message, "texture_handle")));
    });
}

void COverlayLoads::OnSetOverlayFromFile(CVRMailbox& mailbox, const Json::Value& message) {
    const VROverlayHandle_t ulOverlay = ReadOverlayHandle(message);
    const std::string sPath =
        MakeAbsolutePath(JsonGetString(message, "file_path"), PathRegistry_GetResourcesPath());
    // The reply says only whether the file was found. A file that exists but cannot be decoded is
    // reported later by VREvent_ImageFailed. If the file is missing, the overlay keeps its old
    // image.
    EVROverlayError eResult = VROverlayError_UnableToLoadFile;
    if (FileExists(sPath)) {
        // The old image goes now, so that the overlay never shows it after asking for another.
        const std::lock_guard lock(m_pendingLock);
        if (const auto pState = m_sharedState.Lock())
            SharedOverlay_ReleaseTexture(*pState, ulOverlay, false);
        m_pendingOverlayLoads.push_back({.ulOverlayHandle = ulOverlay, .sFilePath = sPath});
        eResult = VROverlayError_None;
    }
    Json::Value reply;
    reply["type"] = "set_overlay_from_file_response";
    reply["result"] = eResult;
    mailbox.SendReply(message, std::move(reply));
}

void COverlayLoads::QueuePendingOverlayLoad(PendingOverlayLoad_t load) {
    const std::lock_guard lock(m_pendingLock);
    m_pendingOverlayLoads.push_back(std::move(load));
}

void COverlayLoads::LoadPendingOverlays(gpu::IDevice& device) {
    // A unique_lock, so that it can be let go before the slow loading starts and the handlers need
    // not wait for it.
    std::unique_lock lock(m_pendingLock);
    ReleasePendingTextures();
    // Even an empty queue allocates: most frames have no load to take.
    if (m_pendingOverlayLoads.empty())
        return;
    // Taking the whole queue at once means that a load queued from here on waits for the next
    // frame.
    std::deque<PendingOverlayLoad_t> loads = std::exchange(m_pendingOverlayLoads, {});
    lock.unlock();

    for (const PendingOverlayLoad_t& load : loads) {
        // A file path wins over a raw block id, and an entry with neither counts as failed.
        // Entries run in order, so of two for one overlay the later image stays.
        const bool bSet = !load.sFilePath.empty()  ? LoadFile(device, load)
                          : load.ulRawBlockId != 0 ? LoadRawBlock(device, load)
                                                   : false;
        // The block id tells the client which of its raw images this is about; for a file it is 0.
        PostOverlayEvent(load.ulOverlayHandle, bSet ? VREvent_ImageLoaded : VREvent_ImageFailed,
                         {.overlay = {load.ulOverlayHandle, 0, load.ulRawBlockId}});
    }
}

void COverlayLoads::ReleasePendingTextures() {
    // The caller holds m_pendingLock. A handle that is not in the list, such as one already
    // replaced, removes nothing.
    for (const SharedTextureHandle_t ulHandle : std::exchange(m_pendingTextureReleases, {}))
        std::erase_if(m_loadedOverlayTextures,
                      [&](const LoadedTexture_t& loaded) { return loaded.ulHandle == ulHandle; });
}

bool COverlayLoads::LoadFile(gpu::IDevice& device, const PendingOverlayLoad_t& load) {
    // The alpha is multiplied in while loading, which is why SetOverlayTexture is told true below;
    // raw pixels are passed on with false.
    const std::optional<TextureImage_t> image = LoadTextureData(
        load.sFilePath,
        {.bGenerateMips = true, .bAllowCompression = true, .bPremultiplyAlpha = true}, true);
    if (!image)
        return false;
    gpu::CRef<gpu::ITexture> pTexture = CreateDeviceTexture(device, *image, load.sFilePath);
    VROverlayType eKind{};
    return pTexture && SetOverlayTexture(load.ulOverlayHandle, std::move(pTexture), true, eKind);
}

bool COverlayLoads::LoadRawBlock(gpu::IDevice& device, const PendingOverlayLoad_t& load) {
    // This has to come before the size is computed. At the limit 4096 x 4096 x 4 is 67,108,864
    // bytes, while 32768 x 32768 x 4 would wrap round to 0 in 32 bits.
    if (load.unWidth == 0 || load.unHeight == 0 || load.unWidth > k_unMaxRawSide ||
        load.unHeight > k_unMaxRawSide) {
        LogInfo("Refusing a raw overlay image of %u x %u\n", load.unWidth, load.unHeight);
        return false;
    }
    const uint32_t unSize = load.unWidth * load.unHeight * 4;
    // Only the client makes the block. One that is gone, or smaller than its message says, is
    // refused rather than shown as zeros or read past its end.
    const auto pBlock = OpenNamespacedSharedMemory(RawBlockName(load.ulRawBlockId), unSize,
                                                   IPC::ESharedMemAccess::ReadOnly);
    if (!pBlock) {
        LogInfo("No raw overlay block %s of %u x %u\n", RawBlockName(load.ulRawBlockId).c_str(),
                load.unWidth, load.unHeight);
        return false;
    }
    // Four bytes per pixel, to match unSize. The texture must be shareable because the overlay is
    // given its shared handle.
    const gpu::TextureDesc_t desc{.unWidth = load.unWidth,
                                  .unHeight = load.unHeight,
                                  .eFormat = gpu::EFormat::R8G8B8A8_UNorm,
                                  .unBindFlags = gpu::Bind_ShaderResource,
                                  .unMiscFlags = gpu::Misc_Shared};
    gpu::CRef<gpu::ITexture> pTexture = device.CreateTexture(desc);
    if (!pTexture)
        return false;
    device.GetImmediateContext().UpdateTexture(*pTexture, 0, nullptr, pBlock->GetPointer(), 0);
    VROverlayType eKind{};
    return SetOverlayTexture(load.ulOverlayHandle, std::move(pTexture), false, eKind);
}

bool COverlayLoads::SetOverlayTexture(VROverlayHandle_t ulOverlay,
                                      gpu::CRef<gpu::ITexture> pTexture, bool bPremultiplied,
                                      VROverlayType& eKind) {
    // Read now, because pTexture is moved into the list further down.
    const SharedTextureHandle_t ulHandle = pTexture->GetSharedHandle();
    {
        // The overlay may have been destroyed while its load waited, so it is looked up only now.
        const auto pState = m_sharedState.Lock();
        SystemLayerOverlay_t* pOverlay = pState ? pState->GetOverlay(ulOverlay) : nullptr;
        const std::optional<uint32_t> unSlot =
            pOverlay ? pOverlay->FindFreeTextureSlot() : std::nullopt;
        // Returning here drops the last reference held in this code, and the new texture goes with
        // it.
        if (!unSlot)
            return false;
        // An image loaded before this one would otherwise stay for good.
        if (pOverlay->ucStateBits & OverlayState_CompositorOwnsTexture) {
            // Without the flag the current texture is not one from this list. The old handle has
            // to be read before SetTexture makes the new slot current.
            const SharedTextureHandle_t ulOld = pOverlay->GetCurrentSlot().ulTexture;
            std::erase_if(m_loadedOverlayTextures,
                          [&](const LoadedTexture_t& loaded) { return loaded.ulHandle == ulOld; });
        }
        pOverlay->SetTexture(*unSlot, ulHandle, k_fullTextureBounds);
        pOverlay->ucStateBits |= OverlayState_CompositorOwnsTexture;
        // Set or cleared each time, as the image before may have been of the other kind.
        if (bPremultiplied)
            pOverlay->unFlags |= VROverlayFlags_IsPremultiplied;
        else
            pOverlay->unFlags &= ~VROverlayFlags_IsPremultiplied;
        // Copied out because pOverlay may not be used once the lock is gone; the event below is
        // posted without it.
        eKind = pOverlay->eOverlayKind;
    }
    m_loadedOverlayTextures.push_back({ulHandle, std::move(pTexture)});
    if (eKind == VROverlayType_Dashboard_Thumbnail)
        PostGlobalEvent(VREvent_DashboardThumbChanged, {.overlay = {ulOverlay}});
    return true;
}
