#pragma once

#include "appcore/openxr/bindings/tandrilbinding.h"
#include "tandril/overlaytypes.h"

#include <vector>

class CFrameData;

/// The overlays that show a session's layers, other than its first projection. Each frame takes
/// them in order, which is also the order in which they are drawn.
class CLayerOverlays {
public:
    CLayerOverlays() = default;
    CLayerOverlays(const CLayerOverlays&) = delete;
    ~CLayerOverlays() { DestroyAll(); }

    XrResult ShowQuad(CFrameData& frame, const QuadLayer_t& layer, XrTime nDisplayTime);

    /// One eye's view. The texture's pose is that eye's, in raw tracking space.
    XrResult ShowProjection(CFrameData& frame, vr::EVREye eEye, const PresentableTexture_t& texture,
                            const LayerImage_t& image, const XrFovf& fov,
                            XrCompositionLayerFlags ulFlags);

    void HideUnused(const CFrameData& frame);
    void DestroyAll();

private:
    XrResult AcquireQuadOverlay(CFrameData& frame, vr::VROverlayHandle_t& ulOverlay);

    std::vector<vr::VROverlayHandle_t> m_pool;
};
