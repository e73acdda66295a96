#pragma once

#include "tandril/errors.h"
#include "tandril/events.h"
#include "tandril/textures.h"

#include <cstdint>

namespace vr {

/// An overlay's current texture, opened for a viewer.
struct OverlayView_t {
    VROverlayHandle_t ulOverlay;
    Texture_t texture;
    VRTextureBounds_t bounds;
};
static_assert(sizeof(OverlayView_t) == 40);

/// Lets a process show other processes' overlays itself.
class IVROverlayView {
public:
    /// Holds the texture until `ReleaseOverlayView`. Without a device, the texture is an OpenGL
    /// one.
    virtual EVROverlayError AcquireOverlayView(VROverlayHandle_t ulOverlay,
                                               const NativeDevice_t* pDevice, OverlayView_t* pView,
                                               uint32_t unViewSize) = 0;
    virtual EVROverlayError ReleaseOverlayView(OverlayView_t* pView) = 0;
    virtual void PostOverlayEvent(VROverlayHandle_t ulOverlay, const VREvent_t* pEvent,
                                  uint32_t unEventSize = sizeof(VREvent_t)) = 0;
    /// False for another process's protected content.
    virtual bool IsViewingPermitted(VROverlayHandle_t ulOverlay) = 0;

protected:
    ~IVROverlayView() = default;
};

inline constexpr char IVROverlayView_Version[] = "IVROverlayView_003";

} // namespace vr
