#pragma once

#include "scenemixer/context/mixercontext.h"
#include "scenemixer/passes/renderframestate.h"
#include "tandril/initerror.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

using DevicePoses_t = PerDevice_t<vr::TrackedDevicePose_t>;

/// The scene application, as the shared state has it at one moment.
struct SceneInfo_t {
    SceneInfo_t() = default;
    explicit SceneInfo_t(const CompositorSharedState_t& state);

    /// Whether it is that process. Without a scene application it is none.
    bool Is(uint32_t unOther) const { return unProcessId != 0 && unProcessId == unOther; }

    uint32_t unProcessId = 0;
    uint32_t unAppId = 0;
    bool bUnresponsive = false;
    vr::ETrackingUniverseOrigin eOrigin = vr::TrackingUniverseStanding;
};

struct FrameInputs_t {
    const SceneInfo_t& scene;
    const DevicePoses_t& poses; ///< In the scene's origin.
    double flTargetDisplayTime;
    EDisplayLockMode eDisplayLockMode;
    bool bHasTexture;
    bool bSharpening; ///< As the settings have it.
};

vr::HmdMatrix34_t GetStandingFromOrigin(vr::ETrackingUniverseOrigin eOrigin);

/// Works out what the passes need to know of a frame, and tells how far the system layer has faded
/// the scene.
class CFrameManager {
public:
    explicit CFrameManager(ECompositorPersonality ePersonality) : m_ePersonality(ePersonality) {}

    vr::EVRInitError Init();
    void Shutdown() { m_systemLayerState.Close(); }

    /// For any thread. 1 is fully visible.
    float GetSceneAlpha() const { return 1 - m_systemLayerState.GetUnlocked()->flSceneFade; }
    float GetSceneAlphaTarget() const {
        return 1 - m_systemLayerState.GetUnlocked()->flSceneFadeTarget;
    }

    void ComputeFrameParams(RenderFrameState& frame, const FrameInputs_t& inputs) const;

private:
    void ApplyFades(RenderFrameState& frame) const;

    const ECompositorPersonality m_ePersonality;
    CSharedBlock<SystemLayerSharedState_t> m_systemLayerState;
};
