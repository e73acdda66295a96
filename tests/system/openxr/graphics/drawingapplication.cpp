/*
 * Runs an OpenXR session that draws stereo frames with whichever graphics API its factory
 * provides. The constructor makes the device, the session, the swapchains and the spaces in that
 * order, since each step needs the ones before. A frame then passes from Wait, which gives its
 * predicted time, to Draw, which begins it, paints the images, locates the views, builds the
 * layers and ends it. A caller's change is applied to the finished layers just before the end, so
 * a test can spoil a single field of a good frame.
 */
#include "drawingapplication.h"

using namespace support;

// The extensions of all the APIs are enabled whichever factory is passed. The base class is
// constructed first, so the factory can already use the instance and the system.
CDrawingApplication::CDrawingApplication(Factory createGraphics)
    : CXrApplication({"XR_KHR_vulkan_enable2", "XR_KHR_opengl_enable", "XR_KHR_D3D11_enable",
                      "XR_KHR_D3D12_enable", "XR_KHR_composition_layer_depth",
                      "XR_EXT_frame_composition_report"}),
      m_pGraphics(createGraphics(*this)) {
    XR_CHECK(CreateSession(m_pGraphics->pBinding));
    XR_CHECK(BeginSession());
    m_color = CreateSwapchain(false);
    m_depth = CreateSwapchain(true);
    m_local = CreateSpace(XR_REFERENCE_SPACE_TYPE_LOCAL);
    m_head = CreateSpace(XR_REFERENCE_SPACE_TYPE_VIEW);
}

// Each swapchain has two array layers, one for each eye. Destroying the session also destroys its
// swapchains, so callers needn't release the handle.
XrSwapchain CDrawingApplication::CreateSwapchain(bool bDepth) {
    const XrSwapchainCreateInfo info = DescribeSquareSwapchain(
        bDepth ? m_pGraphics->nDepthFormat : m_pGraphics->nColorFormat,
        bDepth ? XR_SWAPCHAIN_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT
               : XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT | XR_SWAPCHAIN_USAGE_TRANSFER_DST_BIT,
        2);
    XrSwapchain swapchain;
    XR_CHECK(xrCreateSwapchain(session, &info, &swapchain));
    return swapchain;
}

// Kept apart from Draw so that one thread can wait for the next frame while another draws the
// current one.
XrFrameState CDrawingApplication::Wait() {
    auto state = Typed<XrFrameState>();
    XR_CHECK(xrWaitFrame(session, nullptr, &state));
    return state;
}

void CDrawingApplication::PaintImages() {
    const auto wait = Typed<XrSwapchainImageWaitInfo>({.timeout = XR_INFINITE_DURATION});
    for (const XrSwapchain swapchain : {m_color, m_depth}) {
        uint32_t unIndex;
        // An image may be written only after it is acquired and waited for, and it must be
        // released before a frame can show it.
        XR_CHECK(xrAcquireSwapchainImage(swapchain, nullptr, &unIndex));
        XR_CHECK(xrWaitSwapchainImage(swapchain, &wait));
        if (swapchain == m_depth)
            m_pGraphics->UseDepth(swapchain, unIndex);
        // Runs for the colour image alone. Of its 64 * 64 = 4096 pixels the first 2048 are the top
        // 32 rows: red in layer 0, green in layer 1, with blue left below.
        for (uint32_t unLayer = 0; swapchain == m_color && unLayer < 2; ++unLayer) {
            Pixels pixels(IGraphics::k_unSize * IGraphics::k_unSize, k_blue);
            std::fill_n(pixels.begin(), pixels.size() / 2, unLayer == 0 ? k_red : k_green);
            m_pGraphics->Paint(swapchain, unIndex, unLayer, pixels);
        }
        XR_CHECK(xrReleaseSwapchainImage(swapchain, nullptr));
    }
}

XrResult CDrawingApplication::Draw(const XrFrameState& state, const Change& change) {
    XR_CHECK(xrBeginFrame(session, nullptr));
    PaintImages();

    // Locates the eyes for the time at which the frame is to be shown, in the same space that the
    // projection layer names below.
    const auto locate = Typed<XrViewLocateInfo>({.viewConfigurationType = k_eStereo,
                                                 .displayTime = state.predictedDisplayTime,
                                                 .space = m_local});
    auto viewState = Typed<XrViewState>();
    std::array views{Typed<XrView>(), Typed<XrView>()};
    uint32_t unCount;
    XR_CHECK(xrLocateViews(session, &locate, &viewState, views.size(), &unCount, views.data()));

    constexpr XrRect2Di k_whole{{}, {IGraphics::k_unSize, IGraphics::k_unSize}};
    // The structures point at one another: views at depths, the projection at views, and the list
    // at the projection. A copy would still point into this frame, so it is changed in place and
    // must live until xrEndFrame returns.
    Frame_t frame;
    for (const uint32_t unEye : {0, 1}) {
        frame.depths[unEye] = Typed<XrCompositionLayerDepthInfoKHR>(
            {.subImage = {m_depth, k_whole, unEye}, .maxDepth = 1, .nearZ = 0.1f, .farZ = 100});
        frame.views[unEye] =
            Typed<XrCompositionLayerProjectionView>({.next = &frame.depths[unEye],
                                                     .pose = views[unEye].pose,
                                                     .fov = views[unEye].fov,
                                                     .subImage = {m_color, k_whole, unEye}});
    }
    frame.projection = Typed<XrCompositionLayerProjection>(
        {.space = m_local, .viewCount = 2, .views = frame.views.data()});
    frame.quad = Typed<XrCompositionLayerQuad>({.space = m_head,
                                                .subImage = {m_color, k_whole, 1},
                                                .pose = {{0, 0, 0, 1}, {0, 0, -2}},
                                                .size = {1, 1}});
    frame.layers = {&frame.projection};
    if (change)
        change(frame);

    // Built after the change, so the count follows the edited list; a cleared list ends the frame
    // with no layers.
    const auto end = Typed<XrFrameEndInfo>(
        {.displayTime = state.predictedDisplayTime,
         .environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE,
         .layerCount = uint32_t(frame.layers.size()),
         .layers =
             reinterpret_cast<const XrCompositionLayerBaseHeader* const*>(frame.layers.data())});
    // Returned unchecked, unlike the calls above, so that tests can expect a refusal.
    return xrEndFrame(session, &end);
}
