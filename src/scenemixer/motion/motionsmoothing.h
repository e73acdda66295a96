#pragma once

#include "scenemixer/motion/framehallucination.h"
#include "scenemixer/motion/motionvectorfilters.h"
#include "scenemixer/motion/motionvectors.h"

#include <atomic>
#include <span>

/// Whether the compositor smooths motion, and the motion vectors while it does: made on the first
/// frame that asks for smoothing, released when frames stop asking, and made smaller, then turned
/// off, when the engine is too slow for the frame rate. For a vsync that the application missed, it
/// extrapolates each eye's frame from the vectors. Render thread only.
class CMotionSmoothing {
public:
    /// For an output whose GPU can estimate motion with that engine; optical flow gives way to the
    /// video encoder when it is left aside. One trial set-up, released again, tells whether the
    /// engine starts at all; when it does not, smoothing stays off.
    void Init(CD3D11VRRenderer& renderer, EMotionEstimationAPI eEngine, bool bDisableOpticalFlow);

    /// Whether the GPU behind the output can estimate motion at all. Any thread may ask.
    void SetAvailable(bool bAvailable) { m_bAvailable = bAvailable; }
    bool IsAvailable() const { return m_bAvailable; }

    CMotionVectors& GetVectors() { return m_vectors; }

    /// For each frame: true when the vectors are there to use. A failed set-up turns smoothing
    /// off, and the frame goes on with plain reprojection.
    bool BeginFrame(CD3D11VRRenderer& renderer, bool bRequested);
    bool BeginFrame(bool bRequested) { return m_pRenderer && BeginFrame(*m_pRenderer, bRequested); }

    /// The first GPU maker's engines follow the debug switches: a change releases the vectors, and
    /// the next frame that asks makes them with the chosen engine and quality.
    void FollowOpticalFlowChoice(bool bOpticalFlowDisabled, uint32_t unQuality);

    /// After a frame whose pairing failed: an engine slower than the frame period, less a margin,
    /// gets a smaller input next time, and none left turns smoothing off.
    void AfterFailedPairing(float flFramePeriod);

    /// The eye's newest frame moved on to the vsync of the selection by its filtered vectors, in a
    /// texture like the application's that the distortion pass shows in its place. Null, with the
    /// frame to be shown as it is, when the selection's frame is not among the application's
    /// textures now known.
    IVRRenderer::Texture* HallucinateFrame(uint32_t unEye, const MotionVectorSelection_t& selection,
                                           std::span<IVRRenderer::Texture* const> known);

    void Release();

private:
    /// A target of the frame's size and view format; false when there can be none.
    bool MatchTarget(uint32_t unEye, IVRRenderer::Texture* pFrame);
    /// Makes the extrapolation's pipeline objects on first use; false when it cannot.
    bool CreatePasses();

    struct OpticalFlowChoice_t {
        bool bDisabled = true;
        uint32_t unQuality = 1;
        bool operator==(const OpticalFlowChoice_t&) const = default;
    };

    CD3D11VRRenderer* m_pRenderer = nullptr;
    OpticalFlowChoice_t m_opticalFlowChoice;
    CMotionVectors m_vectors;
    std::atomic<bool> m_bAvailable = false;
    std::optional<CFrameHallucination> m_hallucination;
    std::optional<CMotionVectorFilters> m_filters;
    std::array<COwnedTexture, CMotionVectors::k_unEyes> m_extrapolated;
};
