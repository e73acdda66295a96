#pragma once

#include "scenemixer/passes/distortionsurfaces.h"
#include "scenemixer/passes/reprojectiondepth.h"
#include "vrcommon/settings/settingsstate.h"

/// The eyes' poses for the distortion pass. The pass records a copy from a staging buffer, which
/// can be written again until the recorded commands are executed; so the frame is warped to a pose
/// that is newer than its recording.
class CLateLatch {
public:
    CLateLatch(IVRRenderer& renderer, const CDistortionSurfaces& surfaces,
               const SceneTextureIndexConstantBuffer_t& presented)
        : m_renderer(renderer), m_surfaces(surfaces), m_presented(presented) {}

    vr::EVRInitError Init();

    /// Latches the frame's own pose, and records the copy of the eye's constants. With the
    /// constants that the eye's kept picture was drawn with, each latch tells the draws on the
    /// panel whether that picture, copied there already, shows the latched pose.
    void Record(vr::EVREye eEye, const RenderFrameState& frame, uint32_t unTargetVsync,
                const LatchedEyeConstants* pKeptPicture = nullptr);
    /// The head's poses are in standing space.
    void Latch(const RenderFrameState& frame, const vr::HmdMatrix34_t& xfStart,
               const vr::HmdMatrix34_t& xfEnd);

    IVRRenderer::ConstantBuffer* GetConstants(vr::EVREye eEye) const { return m_buffers[eEye]; }
    /// What the eye's constants were last latched to.
    const LatchedEyeConstants& GetLatched(vr::EVREye eEye) const { return m_latched[eEye]; }
    /// Of the copy of the left eye's constants that clients open.
    vr::SharedTextureHandle_t GetSharedHandle() const { return m_ulSharedHandle; }

private:
    bool FollowsGaze();

    IVRRenderer& m_renderer;
    const CDistortionSurfaces& m_surfaces;
    const SceneTextureIndexConstantBuffer_t& m_presented;

    PerEye_t<COwnedConstantBuffer> m_buffers;
    PerEye_t<COwnedConstantBuffer> m_stagingBuffers;
    COwnedConstantBuffer m_sharedBuffer;
    uint64_t m_ulSharedHandle = 0;
    LatchedEyeConstants m_constants{};
    PerEye_t<vr::HmdMatrix44_t> m_renderViews{};
    PerEye_t<LatchedEyeConstants> m_latched{};
    PerEye_t<const LatchedEyeConstants*> m_keptPictures{};

    CReprojectionDepth m_depth;
    CReadOnlySharedBlock<SettingsState_t> m_settingsState;
    std::optional<uint32_t> m_unSettingsChangeCount;
    bool m_bFollowsGaze = false;
};
