#pragma once

#include "scenemixer/context/mixercontext.h"
#include "scenemixer/passes/overlayrenderentry.h"
#include "scenemixer/passes/renderlists.h"
#include "scenemixer/systemlayer/camerastreamhold.h"

#include <optional>
#include <span>
#include <vector>

/// The scene graph's camera quads, as panels that show the camera's latest undistorted picture.
/// While any is placed it keeps the camera streaming as its user
/// CameraStreamUser_VideoCaptureQuads. For the render thread.
class CVideoCaptureQuads {
public:
    /// Appends a panel for each quad, once the camera has a picture. The service is null without
    /// a camera.
    void BuildFrame(ICameraStreamService* pStream, std::span<const VideoCaptureQuadDraw_t> quads,
                    std::vector<OverlayRenderEntry>& overlays);
    /// Lets go of the stream.
    void Shutdown(ICameraStreamService* pStream);

private:
    CCameraStreamHold m_stream{CameraStreamUser_VideoCaptureQuads};
    std::optional<vr::VRTextureBounds_t> m_imageBounds; ///< Read once the camera first streams.
};
