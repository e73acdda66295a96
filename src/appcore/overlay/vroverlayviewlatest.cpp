/*
 * Gives a process a view of an overlay's current texture and takes it back. Acquiring checks
 * permission and writes this process's id into a free reader entry of the current slot while the
 * block is held; the texture is opened after that, as a DXGI handle or as an OpenGL name. An
 * OpenGL texture stays open and locked in m_glTextures until the view is released or acquired
 * again, or until shutdown. The methods that reach this map take m_mutex first.
 */
#include "appcore/overlay/vroverlayviewlatest.h"

#include "appcore/compositor/scenemixerclient.h"
#include "appcore/system/vrsystemlatest.h"
#include "vrcore/log.h"
#include "vrcore/process.h"
#include "vrcore/timer.h"

#include <algorithm>
#include <cstring>

namespace vr {
namespace {

using Overlay = SystemLayerOverlay_t;

// The flag refuses every process but the overlay's creator; without it, any process may look.
EVROverlayError CheckMayView(const Overlay& overlay) {
    return (overlay.unFlags & VROverlayFlags_ProtectedContent) &&
                   overlay.unCreatorPid != ProcessGetCurrentId()
               ? VROverlayError_PermissionDenied
               : VROverlayError_None;
}

// Runs on an overlay inside the block. An entry of 0 is a free one, which is what
// AcquireOverlayView searches for, so zeroing the process id gives the place back.
EVROverlayError StopReading(Overlay& overlay) {
    const std::optional<TextureReader_t> reader = overlay.FindTextureSlot(ProcessGetCurrentId());
    if (!reader)
        return VROverlayError_TextureNotLocked;
    overlay.textureSlots[reader->unSlot].unReaderPids[reader->unPosition] = 0;
    return VROverlayError_None;
}

} // namespace

void CVROverlayViewLatest::Shutdown() {
    const std::scoped_lock lock(m_mutex);
    // CloseGLTexture takes its entry out of the map, so begin() moves on and the loop ends.
    while (!m_glTextures.empty())
        CloseGLTexture(m_glTextures.begin()->first);
}

EVROverlayError CVROverlayViewLatest::AcquireOverlayView(VROverlayHandle_t ulOverlay,
                                                         const NativeDevice_t* pDevice,
                                                         OverlayView_t* pView,
                                                         uint32_t unViewSize) {
    if (ulOverlay == k_ulOverlayHandleInvalid || !pView || unViewSize < sizeof(*pView))
        return VROverlayError_InvalidParameter;
    // Clears the caller's full size, which may be larger than this struct, so a later failure
    // leaves a zeroed view.
    std::memset(pView, 0, unViewSize);

    const std::scoped_lock lock(m_mutex);
    OverlayView_t view{ulOverlay,
                       {.eType = pDevice ? TextureType_DXGISharedHandle : TextureType_OpenGL}};
    SharedTextureHandle_t ulTexture = 0;
    if (const EVROverlayError eError = m_services.block.With(ulOverlay, [&](Overlay& overlay) {
            if (const EVROverlayError eRefusal = CheckMayView(overlay))
                return eRefusal;
            // An entry left from an earlier acquire goes first, so a repeated call does not take
            // up a second reader place. Having had none is no error here.
            StopReading(overlay);
            OverlayTextureSlot_t& slot = overlay.GetCurrentSlot();
            const auto reader = std::ranges::find(slot.unReaderPids, 0u);
            if (reader == slot.unReaderPids.end())
                return VROverlayError_TextureLockCapacityReached;
            *reader = ProcessGetCurrentId();
            overlay.nLastViewAcquireTicks = GetTicks();
            ulTexture = slot.ulTexture;
            view.texture.eColorSpace = overlay.eTextureColorSpace;
            view.bounds = slot.slotTextureBounds;
            return VROverlayError_None;
        }))
        return eError;

    // Outside the block's lock, which the texture manager takes under its own.
    CloseGLTexture(ulOverlay);
    // A slot whose texture is 0 skips the opening and still gives a view. If the opening fails,
    // the reader entry written above is taken back, or the slot would stay in use by a process
    // without a view.
    if (ulTexture && !OpenTexture(ulTexture, view)) {
        m_services.block.With(ulOverlay, StopReading);
        return VROverlayError_RequestFailed;
    }
    *pView = view;
    return VROverlayError_None;
}

bool CVROverlayViewLatest::OpenTexture(SharedTextureHandle_t ulTexture, OverlayView_t& view) {
    const auto ulLogged = static_cast<unsigned long long>(ulTexture);
    if (view.texture.eType != TextureType_OpenGL) {
        const auto pTexture =
            GetVRTextureFromSharedTexuture(ulTexture, view.texture.eType, view.texture.eColorSpace);
        if (pTexture)
            view.texture = *pTexture;
        else
            LogInfo("Failed get Texture_t from 0x%llx\n", ulLogged);
        return pTexture != nullptr;
    }
    CSceneMixerSharedTextures& textures = m_services.sceneMixer.GetSharedTextures();
    GLTexture_t opened;
    if (!textures.OpenSharedTextureGL(ulTexture, &opened.unName, &opened.pInterop)) {
        LogInfo("Failed get glTextureId from 0x%llx\n", ulLogged);
        return false;
    }
    // Stays locked until CloseGLTexture, which needs both the name and the interop pointer kept
    // here.
    textures.LockGLSharedTexture(opened.pInterop);
    m_glTextures[view.ulOverlay] = opened;
    view.texture.pHandle = reinterpret_cast<void*>(uintptr_t{opened.unName});
    return true;
}

void CVROverlayViewLatest::CloseGLTexture(VROverlayHandle_t ulOverlay) {
    if (const auto node = m_glTextures.extract(ulOverlay)) {
        CSceneMixerSharedTextures& textures = m_services.sceneMixer.GetSharedTextures();
        SharedTextureHandle_t ulTexture = 0;
        textures.UnlockGLSharedTexture(node.mapped().pInterop);
        textures.ReleaseSharedTextureGL(node.mapped().unName, node.mapped().pInterop, &ulTexture);
    }
}

// The texture is unlocked and released before the reader entry is cleared, because clearing it
// lets the owner use the slot again. Of the view, just the overlay handle is read.
EVROverlayError CVROverlayViewLatest::ReleaseOverlayView(OverlayView_t* pView) {
    if (!pView)
        return VROverlayError_InvalidParameter;
    const std::scoped_lock lock(m_mutex);
    CloseGLTexture(pView->ulOverlay);
    return m_services.block.With(pView->ulOverlay, StopReading);
}

void CVROverlayViewLatest::PostOverlayEvent(VROverlayHandle_t ulOverlay, const VREvent_t* pEvent,
                                            uint32_t unEventSize) {
    if (!pEvent)
        return;
    // A shorter event is filled up with zeros, and a longer one is cut to this size.
    VREvent_t event{};
    std::memcpy(&event, pEvent, std::min<size_t>(unEventSize, sizeof(event)));
    m_services.system.PostOverlayEvent(ulOverlay, event);
}

bool CVROverlayViewLatest::IsViewingPermitted(VROverlayHandle_t ulOverlay) {
    return m_services.block.With(ulOverlay, CheckMayView) == VROverlayError_None;
}

} // namespace vr
