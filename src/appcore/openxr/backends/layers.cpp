/*
 * Turns an application's layer structures into checked records for the back-ends. A projection
 * layer is read view by view, and each colour image passes through ReadImage, which adds a
 * rectangle check to what ReadAttachedImage does. The records keep pointers into the application's
 * structures, so they must not outlive the call that supplied them. An error may leave a record
 * partly filled.
 */
#include "appcore/openxr/backends/layers.h"

#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/spaces/space.h"
#include "appcore/openxr/swapchains/swapchain.h"

namespace {

XrResult ReadImage(const XrSwapchainSubImage& subImage, LayerImage_t& image) {
    QXR_REQUIRE(CQxrSwapchainBase, swapchain, subImage.swapchain);
    const XrSwapchainCreateInfo& info = swapchain.GetInfo();
    // The rectangle is checked before it is turned into texture bounds, so the bounds stay within
    // the image.
    if (!IsRectInsideTexture(subImage.imageRect, info.width, info.height))
        return XR_ERROR_SWAPCHAIN_RECT_INVALID;
    image.bounds = RectToTextureBounds(subImage.imageRect, info.width, info.height);
    return ReadAttachedImage(subImage, image);
}

XrResult ReadView(const XrCompositionLayerProjectionView& source, ProjectionLayer_t::View_t& view) {
    view.pView = &source;
    QXR_TRY(ReadImage(source.subImage, view.color));
    if (!IsNormalizedQuaternion(source.pose))
        return XR_ERROR_POSE_INVALID;
    view.pDepthInfo = FindInChain<XrCompositionLayerDepthInfoKHR>(source.next);
    // Depth goes through ReadAttachedImage, so its rectangle is not read and its bounds keep their
    // default, the full texture.
    return view.pDepthInfo ? ReadAttachedImage(view.pDepthInfo->subImage, view.depth) : XR_SUCCESS;
}

} // namespace

XrResult ReadAttachedImage(const XrSwapchainSubImage& subImage, LayerImage_t& image) {
    QXR_REQUIRE(CQxrSwapchainBase, swapchain, subImage.swapchain);
    QXR_VALIDATE(subImage.imageArrayIndex < swapchain.GetInfo().arraySize);
    const std::optional<uint32_t> unReleased = swapchain.GetLastReleasedIndex();
    // A swapchain from which no image has been released has nothing to show.
    if (!unReleased)
        return XR_ERROR_LAYER_INVALID;
    image.pSwapchain = &swapchain;
    image.unImageIndex = *unReleased;
    image.unArrayIndex = subImage.imageArrayIndex;
    return XR_SUCCESS;
}

// The cast relies on the caller having checked the header's type.
XrResult ReadProjectionLayer(const XrCompositionLayerBaseHeader& header, ProjectionLayer_t& layer) {
    const auto& source = reinterpret_cast<const XrCompositionLayerProjection&>(header);
    QXR_REQUIRE(CQxrSpace, space, source.space);
    // The count must equal the array's size, which is two, because the loop below indexes both
    // arrays with it.
    QXR_VALIDATE(source.viewCount == layer.views.size() && source.views);
    layer.ulFlags = source.layerFlags;
    layer.pSpace = &space;
    for (size_t unView = 0; unView < layer.views.size(); ++unView)
        QXR_TRY(ReadView(source.views[unView], layer.views[unView]));
    return XR_SUCCESS;
}

XrResult ReadQuadLayer(const XrCompositionLayerBaseHeader& header, QuadLayer_t& layer) {
    const auto& source = reinterpret_cast<const XrCompositionLayerQuad&>(header);
    if (!IsNormalizedQuaternion(source.pose))
        return XR_ERROR_POSE_INVALID;
    QXR_REQUIRE(CQxrSpace, space, source.space);
    layer.pQuad = &source;
    layer.pSpace = &space;
    return ReadImage(source.subImage, layer.image);
}
