#pragma once

#include "graphics.h"

/// A running session that draws two layers of one image: red above blue, and green above blue.
class CDrawingApplication : public support::CXrApplication {
public:
    using Factory = std::unique_ptr<IGraphics> (*)(CXrApplication&);

    /// A frame's layers before it is ended: a projection with depth, and a quad of the green layer,
    /// a metre wide and two metres before the head. Only the projection is listed at first.
    struct Frame_t {
        std::array<XrCompositionLayerProjectionView, 2> views;
        std::array<XrCompositionLayerDepthInfoKHR, 2> depths;
        XrCompositionLayerProjection projection;
        XrCompositionLayerQuad quad;
        std::vector<const void*> layers;
    };
    using Change = std::function<void(Frame_t&)>;

    explicit CDrawingApplication(Factory createGraphics);
    ~CDrawingApplication() { xrDestroySession(session); }

    XrSwapchain CreateSwapchain(bool bDepth);

    XrFrameState Wait();
    /// Gives the result of ending the frame.
    XrResult Draw(const XrFrameState& state, const Change& change = {});
    XrResult RunFrame(const Change& change = {}) { return Draw(Wait(), change); }

private:
    void PaintImages();

    std::unique_ptr<IGraphics> m_pGraphics;
    XrSwapchain m_color, m_depth;
    XrSpace m_local, m_head;
};
