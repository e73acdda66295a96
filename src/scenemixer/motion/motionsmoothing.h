#pragma once

#include "scenemixer/motion/motionvectors.h"

/// Whether the compositor smooths motion, and the motion vectors while it does: made on the first
/// frame that asks for smoothing, released when frames stop asking, and made smaller, then turned
/// off, when the engine is too slow for the frame rate. Render thread only.
class CMotionSmoothing {
public:
    /// Whether the GPU behind the output can estimate motion at all.
    void SetAvailable(bool bAvailable) { m_bAvailable = bAvailable; }
    bool IsAvailable() const { return m_bAvailable; }

    CMotionVectors& GetVectors() { return m_vectors; }

    /// For each frame: true when the vectors are there to use. A failed set-up turns smoothing
    /// off, and the frame goes on with plain reprojection.
    bool BeginFrame(CD3D11VRRenderer& renderer, bool bRequested);

    /// After a frame whose pairing failed: an engine slower than the frame period, less a margin,
    /// gets a smaller input next time, and none left turns smoothing off.
    void AfterFailedPairing(float flFramePeriod);

    void Release() { m_vectors.ReleaseResources(); }

private:
    CMotionVectors m_vectors;
    bool m_bAvailable = false;
};
