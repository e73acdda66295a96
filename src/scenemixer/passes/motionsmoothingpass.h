#pragma once

#include "scenemixer/motion/motionvectorring.h"
#include "scenemixer/passes/distortparams.h"
#include "scenemixer/passes/scenetextures.h"

#include <optional>

class CMotionSmoothing;

/// Motion smoothing within the distortion pass. While frames ask for it, each frame waits for the
/// vectors of the newest frames; an eye whose application missed the vsync is shown extrapolated
/// from them; and each eye's newest frame is made ready for the next estimation. Render thread.
class CMotionSmoothingPass {
public:
    /// Without motion smoothing it does nothing.
    CMotionSmoothingPass(IVRRenderer& renderer, CMotionSmoothing* pMotionSmoothing,
                         const CSceneTextures& scene)
        : m_renderer(renderer), m_pMotionSmoothing(pMotionSmoothing), m_scene(scene) {}

    /// At the left eye, before it is drawn: sets motion smoothing up or releases it, waits for the
    /// vectors, and pairs the frames for the target vsync when the application missed it.
    void BeginFrame(const DistortParams_t& params, uint32_t unTargetVsync);
    /// In place of the application's texture: its frame extrapolated to the target vsync.
    void Extrapolate(vr::EVREye eEye, CSceneTextures::Eye_t& scene);
    /// After the eye is drawn on the panel, into its viewport there: its newest vectors, as the
    /// motion-vector debug mode shows them.
    void DrawDebugView(vr::EVREye eEye);
    /// After the eye is drawn. A stale frame, which was prepared when it was new, is not drawn
    /// again.
    void PrepareInput(vr::EVREye eEye, uint32_t unTargetVsync, bool bStale);
    /// After the presented frame has been read back.
    void OnPresent();

private:
    IVRRenderer& m_renderer;
    CMotionSmoothing* const m_pMotionSmoothing;
    const CSceneTextures& m_scene;
    bool m_bActive = false;
    uint32_t m_unDebugMode = 0;                         ///< Of this frame.
    std::optional<MotionVectorSelection_t> m_selection; ///< Of this frame.
};
