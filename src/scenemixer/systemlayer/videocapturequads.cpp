/*
 * Turns the scene's camera quads into overlay entries that share one camera texture and one crop.
 * The quad list decides in BuildFrame whether the stream is wanted, and Shutdown withdraws that
 * wish.
 */
#include "scenemixer/systemlayer/videocapturequads.h"

#include "scenemixer/systemlayer/cameraimage.h"

#include <algorithm>

using namespace vr;

void CVideoCaptureQuads::BuildFrame(ICameraStreamService* pStream,
                                    std::span<const VideoCaptureQuadDraw_t> quads,
                                    std::vector<OverlayRenderEntry>& overlays) {
    // Asked even when there are no quads, because that call is what lets the stream go after the
    // last quad has left.
    if (!m_stream.Want(pStream, !quads.empty()))
        return;
    VRTextureBounds_t crop = k_fullTextureBounds;
    const SharedTextureHandle_t ulTexture = pStream->GetCameraTexture(true, &crop);
    if (!ulTexture)
        return;
    if (!m_imageBounds)
        m_imageBounds = ReadShownCameraImageBounds();
    // New panels are numbered on from the highest sequence in the list: with 3 and 7 present, two
    // quads get 8 and 9.
    uint32_t unSequence = 0;
    for (const OverlayRenderEntry& entry : overlays)
        unSequence = std::max(unSequence, entry.unSequence);
    for (const VideoCaptureQuadDraw_t& quad : quads) {
        const TargetQuad_t& size = quad.params;
        overlays.push_back({.ulTexture = ulTexture,
                            .slotBounds = *m_imageBounds,
                            .panel = {.pose = quad.transform,
                                      .flWidth = size.flWidth,
                                      .flHeight = size.flHeight,
                                      .flCurvature = size.flCurvature,
                                      .flPitch = size.flPitch,
                                      .bounds = crop},
                            .unSequence = ++unSequence});
    }
}

void CVideoCaptureQuads::Shutdown(ICameraStreamService* pStream) {
    m_stream.Want(pStream, false);
}
