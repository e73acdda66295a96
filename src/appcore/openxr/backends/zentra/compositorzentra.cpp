/*
 * Carries each OpenXR frame through one of the composition client's frame states. WaitFrame starts
 * the state and waits for a prediction, BeginFrame marks the start of rendering, and EndFrame adds
 * the layers, then ends rendering, submits and ends the state; DiscardFrame is the other way out.
 * Layers are read into the shared layer structures first, then turned into the client's
 * descriptions, with poses in raw tracking space. The calls for one frame find the same state
 * through its frame index.
 */
#include "appcore/openxr/backends/zentra/compositorzentra.h"

#include "appcore/openxr/backends/layers.h"
#include "appcore/openxr/bindings/zentra/bindingzentra.h"
#include "appcore/openxr/bindings/zentra/swapchainzentra.h"
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/session/session.h"
#include "appcore/openxr/spaces/space.h"
#include "vrcommon/math/matrix44.h"
#include "vrcore/timer.h"

#include <bit>

// `text` must be a string literal, since it is joined to the prefix at compile time. __func__
// gives the name of the method that uses the macro.
#define FAIL(text) QXR_ERROR(XR_ERROR_RUNTIME_FAILURE, "CQxrCompositorZentra::%s: " text, __func__)

namespace {

// Swaps rows and columns so that the floats lie in memory column by column. The x translation of a
// pose, at row 0 and column 3, moves from float 3 to float 12. The bit_cast compiles only while
// both matrix types have the same size.
lattice::Matrix4x4_t ToColumns(const vr::HmdMatrix44_t& matrix) {
    return std::bit_cast<lattice::Matrix4x4_t>(Matrix44_Transpose(matrix));
}

lattice::EAlphaMode GetAlphaMode(XrCompositionLayerFlags ulFlags,
                                 XrEnvironmentBlendMode eBlendMode) {
    if (eBlendMode == XR_ENVIRONMENT_BLEND_MODE_OPAQUE ||
        !(ulFlags & XR_COMPOSITION_LAYER_BLEND_TEXTURE_SOURCE_ALPHA_BIT))
        return lattice::EAlphaMode::Opaque;
    // The unpremultiplied bit matters only together with the source alpha bit; on its own it has
    // already led to Opaque above.
    return ulFlags & XR_COMPOSITION_LAYER_UNPREMULTIPLIED_ALPHA_BIT
               ? lattice::EAlphaMode::Unpremultiplied
               : lattice::EAlphaMode::Premultiplied;
}

/// The host can read only an image that the application has not acquired again.
XrResult GetImageSource(const LayerImage_t& image, lattice::ImageSource_t& source) {
    // The cast is unchecked and relies on the session's swapchains being of this back-end's class.
    auto& swapchain = static_cast<CQxrSwapchainZentra&>(*image.pSwapchain);
    source = {swapchain.GetSerial(), image.unImageIndex, image.unArrayIndex};
    return swapchain.AreAllImagesAcquired() ? XR_ERROR_LAYER_INVALID : XR_SUCCESS;
}

// Fills the parts that projection views and quads share: bounds, pose and colour image. Size,
// projection and depth are left as the caller set them. The swapchain is added to the frame before
// the image is checked, so it is recorded even if the layer is then refused.
XrResult DescribeView(CFrameData& frame, const LayerImage_t& image, const XrPosef& rawPose,
                      lattice::LayerView_t& view) {
    view.bounds = image.bounds;
    view.pose = ToColumns(Matrix44_FromMatrix34(XrPoseToHmdMatrix34(rawPose)));
    frame.AddSwapchain(image.pSwapchain->GetHandle());
    return GetImageSource(image, view.color);
}

} // namespace

// The cast is unchecked: the session's binding must be the one that
// CQxrGraphicsRequirementsZentra::CreateXrBinding makes. The client is borrowed by reference and
// must outlive this object. The frame states are built from it, so m_client has to stay declared
// before them.
CQxrCompositorZentra::CQxrCompositorZentra(CQxrSession& session)
    : CQxrCompositor(session),
      m_client(static_cast<CQxrGraphicsBindingZentra&>(session.GetBinding()).GetClient()) {}

CQxrCompositorZentra::CFrameState& CQxrCompositorZentra::GetFrameState(const CFrameData& frame) {
    // Frames alternate between the two states: 6 takes state 0, 7 takes state 1, and 8 takes state
    // 0 again. Frame 6 must therefore be over before frame 8 starts.
    return m_frameStates[frame.ulFrameIndex % m_frameStates.size()];
}

XrResult CQxrCompositorZentra::OnSessionCreated() {
    if (!m_client.StartSession())
        return QXR_ERROR(
            XR_ERROR_LIMIT_REACHED,
            "CQxrCompositorZentra::OnSessionCreated: failed to start composition client session");
    return XR_SUCCESS;
}

XrResult CQxrCompositorZentra::WaitFrame(CFrameData& frame, const CFrameData& previous,
                                         XrFrameState& state) {
    if (!GetFrameState(frame).Start())
        return FAIL("failed to start a composition client frame");
    lattice::FramePrediction_t prediction;
    if (!GetFrameState(frame).Wait(prediction, &m_governor)) {
        // The state has been started by now, so it is discarded and ended before the error is
        // returned. The result is ignored because the wait has failed in any case.
        DiscardFrame(frame);
        return FAIL("failed to wait for the composition client frame");
    }
    state.shouldRender = true;
    // Time goes on even when the governor has just shortened the prediction.
    state.predictedDisplayTime =
        FollowPrediction(TicksToNanoseconds(prediction.nDisplayTicks), previous);
    state.predictedDisplayPeriod = TicksToNanoseconds(prediction.nPeriodTicks);
    frame.nPredictedDisplayTime = state.predictedDisplayTime;
    return XR_SUCCESS;
}

XrResult CQxrCompositorZentra::BeginFrame(CFrameData& frame) {
    return GetFrameState(frame).BeginRendering() ? XR_SUCCESS
                                                 : FAIL("failed to mark start of frame rendering");
}

XrResult CQxrCompositorZentra::DiscardFrame(CFrameData& frame) {
    if (!GetFrameState(frame).Discard())
        return FAIL("failed to discard frame");
    // A discarded frame still needs End, just as a submitted one does in EndFrame.
    return GetFrameState(frame).End() ? XR_SUCCESS : FAIL("failed to end frame");
}

XrResult CQxrCompositorZentra::EndFrame(CFrameData& frame, const XrFrameEndInfo& info) {
    // Layers are added in the order of the array, which OpenXR defines as back to front. An empty
    // array skips the loop, and the frame is submitted without layers.
    for (const XrCompositionLayerBaseHeader* pLayer : std::span(info.layers, info.layerCount)) {
        if (!pLayer)
            return XR_ERROR_LAYER_INVALID;
        if (pLayer->type == XR_TYPE_COMPOSITION_LAYER_PROJECTION)
            QXR_TRY(ComposeLayerProjection(frame, *pLayer, info));
        else if (pLayer->type == XR_TYPE_COMPOSITION_LAYER_QUAD)
            QXR_TRY(ComposeLayerQuad(frame, *pLayer, info));
        else
            return QXR_ERROR(XR_ERROR_LAYER_INVALID, "Unsupported layer composition type: %d\n",
                             pLayer->type);
    }

    // The layers have to be in the state by now, as Submit hands over what was added. Each step
    // below runs only if the one before it succeeded.
    CFrameState& state = GetFrameState(frame);
    if (!state.EndRendering())
        return FAIL("failed to mark end of frame rendering");
    // The application's display time goes back to ticks here, the reverse of the conversion in
    // WaitFrame.
    if (!state.Submit(NanosecondsToTicks(info.displayTime)))
        return FAIL("failed to submit frame to composition client");
    if (!state.End())
        return FAIL("failed to end frame");
    OnFrameEnded(true);
    return XR_SUCCESS;
}

XrResult CQxrCompositorZentra::ComposeLayerProjection(CFrameData& frame,
                                                      const XrCompositionLayerBaseHeader& header,
                                                      const XrFrameEndInfo& info) {
    ProjectionLayer_t layer;
    QXR_TRY(ReadProjectionLayer(header, layer));
    // Read once, so both eyes use the same pose of the space at the display time. Multiplied on
    // the left of a view's pose, it takes that view from the layer's space to raw space.
    const XrPosef rawFromSpace = layer.pSpace->GetRawPose(info.displayTime).pose;

    lattice::LayerDesc_t desc{GetAlphaMode(layer.ulFlags, info.environmentBlendMode)};
    for (size_t unEye = 0; unEye < desc.views.size(); ++unEye) {
        const ProjectionLayer_t::View_t& source = layer.views[unEye];
        lattice::LayerView_t& view = desc.views[unEye];
        QXR_TRY(DescribeView(frame, source.color, XrPoseMultiply(rawFromSpace, source.pView->pose),
                             view));
        const XrCompositionLayerDepthInfoKHR* pDepth = source.pDepthInfo;
        // The projection must use the same near and far distances as the depth image, so they come
        // from the depth info if there is one. With nearZ 0.1 and farZ 100 those two are used;
        // without depth info the layer's constants stand in.
        view.projection =
            ToColumns(XrFovToProjection(source.pView->fov, pDepth ? pDepth->nearZ : layer.k_flNear,
                                        pDepth ? pDepth->farZ : layer.k_flFar));
        // Depth goes through the same check as colour, so a depth image that cannot be read makes
        // the whole layer fail.
        if (pDepth)
            QXR_TRY(GetImageSource(source.depth, view.depth));
    }
    return GetFrameState(frame).AddLayerProjection(desc) ? XR_SUCCESS
                                                         : FAIL("failed to add projection layer");
}

XrResult CQxrCompositorZentra::ComposeLayerQuad(CFrameData& frame,
                                                const XrCompositionLayerBaseHeader& header,
                                                const XrFrameEndInfo& info) {
    QuadLayer_t layer;
    QXR_TRY(ReadQuadLayer(header, layer));
    const XrCompositionLayerQuad& quad = *layer.pQuad;
    // The size is set here because DescribeView does not touch it.
    lattice::LayerView_t view{.flWidth = quad.size.width, .flHeight = quad.size.height};
    QXR_TRY(DescribeView(frame, layer.image,
                         XrPoseMultiply(layer.pSpace->GetRawPose(info.displayTime).pose, quad.pose),
                         view));

    lattice::LayerDesc_t desc{GetAlphaMode(quad.layerFlags, info.environmentBlendMode)};
    // The two tests exclude rather than select, so a quad for both eyes passes both. One for the
    // left eye fills only the left view, and the right keeps its default.
    if (quad.eyeVisibility != XR_EYE_VISIBILITY_RIGHT)
        desc.views[vr::Eye_Left] = view;
    if (quad.eyeVisibility != XR_EYE_VISIBILITY_LEFT)
        desc.views[vr::Eye_Right] = view;
    return GetFrameState(frame).AddLayerQuad(desc) ? XR_SUCCESS : FAIL("failed to add quad layer");
}
