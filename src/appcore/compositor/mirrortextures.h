#pragma once

#include "appcore/compositor/textures/scenemixersharedtextures.h"
#include "tandril/scenemixer.h"
#include "vrcommon/sharedstate/compositorstate.h"

#include <functional>

/// Opens the compositor's picture of each eye for the application. The compositor keeps one up to
/// date only while the count in its block says that somebody has it open. For any thread.
class CMirrorTextures {
public:
    CMirrorTextures(const CSharedBlock<CompositorSharedState_t>& state,
                    CSceneMixerSharedTextures& textures)
        : m_state(state), m_textures(textures) {}

    vr::ESceneMixerError OpenView(vr::EVREye eEye, void* pDevice, void** ppView);
    void ReleaseView(void* pView);

    vr::ESceneMixerError OpenGL(vr::EVREye eEye, uint32_t* punName, void** ppInterop);
    bool ReleaseGL(uint32_t unName, void* pInterop);

    /// Takes what the application has left open out of the compositor's counts.
    void DropCounts();

private:
    vr::ESceneMixerError Open(vr::EVREye eEye,
                              const std::function<bool(vr::SharedTextureHandle_t)>& open);
    void CountRelease(vr::SharedTextureHandle_t ulTexture);

    const CSharedBlock<CompositorSharedState_t>& m_state;
    CSceneMixerSharedTextures& m_textures;
    PerEye_t<uint32_t> m_unMirrorTextureRefs{}; ///< Under the block's lock.
};
