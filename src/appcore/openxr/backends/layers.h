#pragma once

#include "outside/openxr.h"
#include "tandril/textures.h"

#include <array>

class CQxrSpace;
class CQxrSwapchainBase;

// An application's composition layers, once their handles, rectangles and poses have been checked.

struct LayerImage_t {
    CQxrSwapchainBase* pSwapchain = nullptr;
    uint32_t unImageIndex = 0; ///< Of the image that was released last.
    uint32_t unArrayIndex = 0;
    vr::VRTextureBounds_t bounds = vr::k_fullTextureBounds;
};

struct ProjectionLayer_t {
    /// For a view whose depth information does not say.
    static constexpr float k_flNear = 0.1f, k_flFar = 1000;

    struct View_t {
        const XrCompositionLayerProjectionView* pView = nullptr;
        LayerImage_t color;
        const XrCompositionLayerDepthInfoKHR* pDepthInfo = nullptr;
        LayerImage_t depth; ///< With pDepthInfo.
    };

    XrCompositionLayerFlags ulFlags = 0;
    const CQxrSpace* pSpace = nullptr;
    std::array<View_t, 2> views;
};

struct QuadLayer_t {
    const XrCompositionLayerQuad* pQuad = nullptr;
    const CQxrSpace* pSpace = nullptr;
    LayerImage_t image;
};

XrResult ReadProjectionLayer(const XrCompositionLayerBaseHeader& header, ProjectionLayer_t& layer);
XrResult ReadQuadLayer(const XrCompositionLayerBaseHeader& header, QuadLayer_t& layer);

/// For an image that goes with a layer's colours, and so is used whole.
XrResult ReadAttachedImage(const XrSwapchainSubImage& subImage, LayerImage_t& image);
