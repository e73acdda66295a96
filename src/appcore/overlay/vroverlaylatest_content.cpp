/*
 * Puts images into overlays, reads them back, and lets a caller wait for the compositor's frame. A
 * texture submitted by the application is either shared already or first copied by the scene
 * mixer; its handle then goes into one of the overlay's texture slots in the shared block. Raw
 * pixels and files take another way: the system layer is sent a message and loads the image
 * itself. The reading methods fetch the current slot's handle from the block, and then work on the
 * texture outside it.
 */
#include "appcore/overlay/vroverlaylatest.h"

#include "appcore/compositor/scenemixerclient.h"
#include "appcore/overlay/overlaymessages.h"
#include "appcore/system/systemcontext.h"
#include "tandril/applications.h"
#include "tandril/internal/appcoreinternal.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/overlays/sharedoverlay.h"
#include "vrcommon/sharedstate/compositorevents.h"
#include "vrcommon/sharedstate/fademessages.h"
#include "vrcommon/sharedstate/globalevents.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/process.h"
#include "vrcore/strings.h"
#include "vrcore/tracing.h"

namespace vr {
namespace {

using State = SystemLayerSharedState_t;
using Overlay = SystemLayerOverlay_t;

// SetOverlayRaw accepts no other size, and GetOverlayImageData counts the caller's buffer with it.
constexpr uint32_t k_unPixelSize = 4;
/// This error has no published name.
constexpr auto k_eTimedOut = static_cast<EVROverlayError>(34);

/// Nothing for a texture that has to be copied first.
std::optional<SharedTextureHandle_t> GetHandleIfShared(const Texture_t& texture) {
    // For the first type pHandle is the handle itself, while for the other two it points to the
    // data that holds it. A result of 0 is not the same as no result: it counts as shared, and
    // SetOverlayTextureXR refuses it later.
    switch (texture.eType) {
    case TextureType_DXGISharedHandle:
        // Windows handles have 32 significant bits, so the upper half of a 64-bit pointer is
        // dropped. A sign-extended 0xFFFFFFFF80001234 becomes 0x80001234.
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(texture.pHandle));
    case TextureType_SharedTextureHandle:
        return *static_cast<const SharedTextureHandle_t*>(texture.pHandle);
    case TextureType_SharedTextureSet:
        return GetTextureInUse(*static_cast<const SharedTextureSet_t*>(texture.pHandle));
    default:
        return std::nullopt;
    }
}

/// From the current slot on, the first that is empty or holds this texture; else the last.
uint32_t ChooseSlotForSharedTexture(const Overlay& overlay, SharedTextureHandle_t ulTexture) {
    uint32_t unSlot = 0;
    for (uint32_t unStep = 0; unStep < overlay.textureSlots.size(); ++unStep) {
        // With three slots and the current one at 1, the order is 1, 2, 0. If slot 1 holds A, slot
        // 2 holds B and slot 0 is empty, a new texture C gets slot 0, while A submitted again
        // stays in slot 1. If all are taken by others, the last one visited, just before the
        // current slot, is reused.
        unSlot = (overlay.unCurrentTextureSlot + unStep) % overlay.textureSlots.size();
        const SharedTextureHandle_t ulHeld = overlay.textureSlots[unSlot].ulTexture;
        if (ulHeld == 0 || ulHeld == ulTexture)
            break;
    }
    return unSlot;
}

/// Names the shared copy of one texture slot. The first negative numbers are the skybox's faces.
int32_t GetCopyIdentity(VROverlayHandle_t ulOverlay, uint32_t unTextureSlot) {
    // Overlay slot 0 with texture slot 2 gives 1 * 16 + 2, so -18; overlay slot 3 with texture
    // slot 1 gives -65. The added one keeps -1 to -15 free. Texture slots have to stay below 16,
    // or two overlays would share a name. The handle must be valid, since the optional is
    // dereferenced untested.
    return -static_cast<int32_t>((*GetOverlaySlot(ulOverlay) + 1) << 4 | unTextureSlot);
}

} // namespace

EVROverlayError CVROverlayLatest::CheckMayRender(VROverlayHandle_t ulOverlay) const {
    return m_block.With(ulOverlay, [](Overlay& overlay) {
        return overlay.MayRender(ProcessGetCurrentId()) ? VROverlayError_None
                                                        : VROverlayError_PermissionDenied;
    });
}

EVROverlayError CVROverlayLatest::SetOverlayTexture(VROverlayHandle_t ulOverlay,
                                                    const Texture_t* pTexture) {
    return SetOverlayTextureXR(ulOverlay, pTexture, nullptr, 0, Submit_Default);
}

EVROverlayError CVROverlayLatest::SetOverlayTextureXR(VROverlayHandle_t ulOverlay,
                                                      const Texture_t* pTexture,
                                                      const VRTextureBounds_t* pBounds,
                                                      uint32_t unArrayIndex,
                                                      EVRSubmitFlags eFlags) {
    VR_TRACE_SCOPE("CVROverlayLatest::SetOverlayTextureXR", "arrayIndex=%u", unArrayIndex);
    if (m_services.core.GetApplicationType() == VRApplication_Scene &&
        m_services.sceneMixer.IsConnected())
        m_services.sceneMixer.CaptureSceneFocus();
    if (const EVROverlayError eError = CheckMayRender(ulOverlay))
        return eError;
    if (!pTexture || !pTexture->pHandle)
        return VROverlayError_InvalidTexture;

    // From here on an empty value means that a copy is needed. Three later steps depend on it: the
    // choice of the slot, the copying, and the mark for textures written in place.
    std::optional<SharedTextureHandle_t> ulTexture = GetHandleIfShared(*pTexture);
    // A texture that the caller shares it may paint again without a word; a copy is made whole
    // before it is installed.
    const bool bWrittenInPlace = ulTexture.has_value();
    std::optional<uint32_t> unSlot;
    // The slot is chosen before the copy is made, because the copy's identity contains the slot
    // number. The block is used again only when the texture is installed, so it isn't held during
    // the copying.
    if (const EVROverlayError eError = m_block.With(ulOverlay, [&](Overlay& overlay) {
            // A shared texture gets a slot in any case, if need be by replacing another. A copy
            // needs a free one, and fails if there is none.
            unSlot = ulTexture ? ChooseSlotForSharedTexture(overlay, *ulTexture)
                               : overlay.FindFreeTextureSlot();
            return unSlot ? VROverlayError_None : VROverlayError_TextureLockCapacityReached;
        }))
        return eError;

    // A local copy, since PrepareSharedTexture is given its address. What it holds after that call
    // is what gets installed.
    VRTextureBounds_t bounds = pBounds ? *pBounds : k_fullTextureBounds;
    // Remains false for a texture that the caller shares, so that path posts no change event.
    bool bCreated = false;
    if (!ulTexture) {
        SharedHandleRecord record{};
        m_services.sceneMixer.GetSharedTextures().PrepareSharedTexture(
            {.pTexture = pTexture,
             .pBounds = &bounds,
             .eFlags = eFlags,
             .unArrayIndex = unArrayIndex,
             .nEye = GetCopyIdentity(ulOverlay, *unSlot),
             .pbCreated = &bCreated},
            &record);
        ulTexture = GetTextureInUse(record);
    }
    // Zero stands for no texture, whether it came from the caller's shared handle or from the
    // record of the copy.
    if (*ulTexture == 0)
        return VROverlayError_InvalidTexture;

    // The handle is resolved anew, so an overlay destroyed during the copying is reported as an
    // error here instead of being written to.
    return m_block.With(ulOverlay, [&](State& state, Overlay& overlay) {
        // Else the compositor would keep its image for good, and later free this texture instead.
        if ((overlay.ucStateBits & OverlayState_CompositorOwnsTexture) &&
            overlay.GetCurrentSlot().ulTexture != *ulTexture)
            SharedOverlay_ReleaseTexture(state, ulOverlay, false);
        overlay.SetTexture(*unSlot, *ulTexture, bounds, bWrittenInPlace);
        // Painting again into an existing copy changes no handle, so listeners are told only when
        // a copy was created. For a dashboard thumbnail a global event follows the overlay's own.
        if (!bCreated)
            return;
        PostOverlayEvent(ulOverlay, VREvent_OverlaySharedTextureChanged, {.overlay = {ulOverlay}});
        if (overlay.eOverlayKind == VROverlayType_Dashboard_Thumbnail)
            PostGlobalEvent(VREvent_DashboardThumbChanged, {.overlay = {ulOverlay}});
    });
}

EVROverlayError CVROverlayLatest::ClearOverlayTexture(VROverlayHandle_t ulOverlay) {
    return m_block.With(ulOverlay, [&](State& state, Overlay&) {
        return SharedOverlay_ReleaseTexture(state, ulOverlay, true);
    });
}

EVROverlayError CVROverlayLatest::SetOverlayRaw(VROverlayHandle_t ulOverlay, const void* pPixels,
                                                uint32_t unWidth, uint32_t unHeight,
                                                uint32_t unBytesPerPixel) {
    constexpr uint32_t k_unMaxSide = 4096;

    if (!pPixels || unBytesPerPixel != k_unPixelSize || unWidth == 0 || unHeight == 0)
        return VROverlayError_InvalidParameter;
    // This limit also keeps the byte count below within 32 bits: 4096 x 4096 x 4 is 67108864,
    // whereas 40000 x 40000 x 4 would be over 6 billion and wrap round.
    if (unWidth > k_unMaxSide || unHeight > k_unMaxSide) {
        LogInfo(
            "SetOverlayRaw can't take dimensions over %u, but was passed %u x %u. Really it "
            "shouldn't be called with anything over a hundred or two pixels in each direction.\n",
            k_unMaxSide, unWidth, unHeight);
        return VROverlayError_InvalidParameter;
    }
    if (const EVROverlayError eError = CheckMayRender(ulOverlay))
        return eError;
    // The returned id is what the system layer finds the pixels by, and what the later image event
    // carries back to OnEventPolled.
    const std::optional<uint64_t> ulBlock = m_rawBlocks.Add(
        {static_cast<const std::byte*>(pPixels), unWidth * unHeight * k_unPixelSize});
    if (!ulBlock) {
        LogInfo("SetOverlayRaw failed to create a memory block for %u x %u texture\n", unWidth,
                unHeight);
        return VROverlayError_RequestFailed;
    }
    // Follows the creation of the block, so a failure there leaves the old image in place. It
    // comes before the message, since a later clear could take away the very image that the
    // message asks for.
    ClearOverlayTexture(ulOverlay);

    Json::Value message = MakeOverlayMessage("set_overlay", ulOverlay);
    message["width"] = unWidth;
    message["height"] = unHeight;
    // Sent as text, because a JSON number read as a double is exact only up to 2^53, and the id
    // has 64 bits.
    message["shared_memory_block"] = Uint64ToString(*ulBlock);
    SendOverlayMessage(k_pchSystemLayerMailbox, message);
    return VROverlayError_None;
}

EVROverlayError CVROverlayLatest::SetOverlayFromFile(VROverlayHandle_t ulOverlay,
                                                     const char* pchPath) {
    if (const EVROverlayError eError = CheckMayRender(ulOverlay))
        return eError;
    Json::Value request = MakeOverlayMessage("set_overlay_from_file", ulOverlay);
    request["file_path"] = EmptyIfNull(pchPath);
    Json::Value reply;
    // Blocks until the system layer answers or the wait fails. In the latter case reply has no
    // "result", and the default below turns that into VROverlayError_RequestFailed.
    m_replyMailbox.SendAndWaitForReply(k_pchSystemLayerMailbox, request,
                                       "set_overlay_from_file_response", reply);
    return static_cast<EVROverlayError>(
        JsonGetInt32(reply, "result", VROverlayError_RequestFailed));
}

EVROverlayError CVROverlayLatest::GetOverlayImageData(VROverlayHandle_t ulOverlay, void* pBuffer,
                                                      uint32_t unBufferSize, uint32_t* punWidth,
                                                      uint32_t* punHeight) {
    if (!punWidth || !punHeight)
        return VROverlayError_InvalidParameter;
    SharedTextureHandle_t ulTexture = 0;
    std::string sKey;
    // The handle and the key are copied out in one visit to the block. The key serves only the log
    // line at the end.
    if (const EVROverlayError eError = m_block.With(ulOverlay, [&](State& state, Overlay& overlay) {
            ulTexture = overlay.GetCurrentSlot().ulTexture;
            sKey = state.GetOverlayKey(ulOverlay);
        }))
        return eError;

    CSceneMixerSharedTextures& textures = m_services.sceneMixer.GetSharedTextures();
    // Writes the size straight to the caller's outputs, so it is there even when the buffer then
    // proves too small.
    if (!ulTexture || !textures.GetSharedTextureSize(ulTexture, punWidth, punHeight))
        return VROverlayError_InvalidTexture;
    // The first factor is widened so that the product is computed in 64 bits. In 32 bits a size of
    // 32768 x 32768 x 4 would wrap to 0, and a buffer of any length would pass.
    if (!pBuffer || unBufferSize < uint64_t{*punWidth} * *punHeight * k_unPixelSize)
        return VROverlayError_ArrayTooSmall;
    if (textures.ReadSharedTexturePixels(ulTexture, {static_cast<uint8_t*>(pBuffer), unBufferSize}))
        return VROverlayError_None;
    LogInfo("Unable to get texture for overlay %s even though buffer should be big enough\n",
            sKey.c_str());
    return VROverlayError_InvalidTexture;
}

EVROverlayError CVROverlayLatest::GetOverlayTexture(VROverlayHandle_t ulOverlay,
                                                    void** ppNativeTexture, void* pNativeDevice,
                                                    uint32_t* punWidth, uint32_t* punHeight,
                                                    uint32_t* punNativeFormat, ETextureType* peType,
                                                    EColorSpace* peColorSpace,
                                                    VRTextureBounds_t* pBounds) {
    if (ulOverlay == k_ulOverlayHandleInvalid || !ppNativeTexture || !punWidth || !punHeight ||
        !punNativeFormat || !peType || !peColorSpace)
        return VROverlayError_InvalidParameter;
    SharedTextureHandle_t ulTexture = 0;
    if (const EVROverlayError eError = m_block.With(ulOverlay, [&](Overlay& overlay) {
            // An overlay with protected content gives its texture only to the process that created
            // it.
            if ((overlay.unFlags & VROverlayFlags_ProtectedContent) &&
                overlay.unCreatorPid != ProcessGetCurrentId())
                return VROverlayError_PermissionDenied;
            // Comes before the test for a texture, so the bounds are stored even if the slot turns
            // out to be empty.
            StoreIfWanted(pBounds, overlay.GetCurrentSlot().slotTextureBounds);
            ulTexture = overlay.GetCurrentSlot().ulTexture;
            return ulTexture ? VROverlayError_None : VROverlayError_InvalidHandle;
        }))
        return eError;

    // The view is made on the caller's own device, so a null device fails just as a view that
    // can't be created does. The outputs below are set only after success, and the type and colour
    // space are constants, whatever the texture was submitted with.
    SharedTextureView_t view;
    if (!pNativeDevice ||
        !CSceneMixerSharedTextures::CreateSharedTextureView(ulTexture, pNativeDevice, view))
        return VROverlayError_InvalidTexture;
    *ppNativeTexture = view.pView;
    *punWidth = view.unWidth;
    *punHeight = view.unHeight;
    *punNativeFormat = view.unFormat;
    *peType = TextureType_DirectX;
    *peColorSpace = ColorSpace_Auto;
    return VROverlayError_None;
}

EVROverlayError CVROverlayLatest::ReleaseNativeOverlayHandle(VROverlayHandle_t ulOverlay,
                                                             void* pNativeTexture) {
    if (ulOverlay == k_ulOverlayHandleInvalid || !pNativeTexture)
        return VROverlayError_InvalidParameter;
    ReleaseNativeTextureHandle(pNativeTexture);
    return VROverlayError_None;
}

EVROverlayError CVROverlayLatest::GetOverlayTextureSize(VROverlayHandle_t ulOverlay,
                                                        uint32_t* punWidth, uint32_t* punHeight) {
    if (ulOverlay == k_ulOverlayHandleInvalid)
        return VROverlayError_InvalidParameter;
    SharedTextureHandle_t ulTexture = 0;
    // The error is dropped on purpose of the test below: an unknown overlay and one without a
    // texture both leave 0, and both give VROverlayError_InvalidHandle.
    m_block.With(ulOverlay,
                 [&](Overlay& overlay) { ulTexture = overlay.GetCurrentSlot().ulTexture; });
    if (!ulTexture)
        return VROverlayError_InvalidHandle;
    // Local values keep the outputs untouched on failure, and let the caller pass null for a side
    // it doesn't need.
    uint32_t unWidth = 0, unHeight = 0;
    if (!m_services.sceneMixer.GetSharedTextures().GetSharedTextureSize(ulTexture, &unWidth,
                                                                        &unHeight))
        return VROverlayError_InvalidTexture;
    StoreIfWanted(punWidth, unWidth);
    StoreIfWanted(punHeight, unHeight);
    return VROverlayError_None;
}

IPC::IEvent* CVROverlayLatest::GetVsyncEvent(uint32_t unIndex) {
    const std::scoped_lock lock(m_vsyncMutex);
    // Each call tries both entries, not just the one asked for, and an event that couldn't be
    // opened is tried again the next time.
    for (size_t unEvent = 0; unEvent < m_vsyncEvents.size(); ++unEvent) {
        if (!m_vsyncEvents[unEvent])
            m_vsyncEvents[unEvent] = k_indexedOverlayVsyncEvents[unEvent].Open();
    }
    return m_vsyncEvents[unIndex % m_vsyncEvents.size()].get();
}

EVROverlayError CVROverlayLatest::WaitFrameSync(uint32_t unTimeoutMs) {
    IVRApplications* pApplications = vr_internal::VRApplications();
    // The scene's own process may not wait here, and without the applications interface there is
    // no way to tell whether the caller is that process.
    if (!pApplications || pApplications->GetCurrentSceneProcessId() == ProcessGetCurrentId())
        return VROverlayError_RequestFailed;
    uint32_t unIndex = 0;
    // The lock on the compositor's state ends with this statement, so it isn't held during the
    // wait. If the state can't be locked, index 0 is used.
    if (const auto pCompositor = m_services.compositorState.Lock())
        unIndex = pCompositor->unOverlayVsyncIndex;
    IPC::IEvent* pVsync = GetVsyncEvent(unIndex);
    if (!pVsync)
        return VROverlayError_RequestFailed;
    VR_TRACE_SCOPE("CVROverlayLatest::WaitFrameSync", "nOverlayVSyncIndex=%d",
                   static_cast<int>(unIndex));
    // A wait that ends without the event is reported as error 34 and leaves nothing to undo; the
    // caller can simply wait again.
    return pVsync->Wait(unTimeoutMs) ? VROverlayError_None : k_eTimedOut;
}

} // namespace vr
