#pragma once

#include "appcore/overlay/vroverlaylatest.h"
#include "tandril/overlayview.h"

namespace vr {

/// Lets a process look at an overlay's texture. A view is a reader entry on the texture's slot,
/// which sends the owner's next texture to another one. For any thread.
class CVROverlayViewLatest final : public IVROverlayView {
public:
    explicit CVROverlayViewLatest(const OverlayServices_t& services) : m_services(services) {}

    void Shutdown();

    EVROverlayError AcquireOverlayView(VROverlayHandle_t ulOverlay, const NativeDevice_t* pDevice,
                                       OverlayView_t* pView, uint32_t unViewSize) override;
    EVROverlayError ReleaseOverlayView(OverlayView_t* pView) override;
    void PostOverlayEvent(VROverlayHandle_t ulOverlay, const VREvent_t* pEvent,
                          uint32_t unEventSize) override;
    bool IsViewingPermitted(VROverlayHandle_t ulOverlay) override;

private:
    /// Locked for OpenGL while it is listed.
    struct GLTexture_t {
        uint32_t unName = 0;
        void* pInterop = nullptr;
    };

    bool OpenTexture(SharedTextureHandle_t ulTexture, OverlayView_t& view);
    void CloseGLTexture(VROverlayHandle_t ulOverlay);

    const OverlayServices_t& m_services;
    std::mutex m_mutex; ///< Taken before the block's lock.
    std::map<VROverlayHandle_t, GLTexture_t> m_glTextures;
};

} // namespace vr
