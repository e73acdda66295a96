#pragma once

#include "os/process.h"
#include "support/ipc/scriptedcompositor.h"
#include "support/system/runningsystem.h"
#include "tandril/tandril_api.h"
#include "vrcommon/sharedstate/compositorevents.h"
#include "vrcommon/sharedstate/compositorstate.h"

#include <gmock/gmock.h>

/// The test's own process is a scene application, and plays the compositor's part by hand. Its
/// textures are sets of made-up handles, which the client passes on unopened.
class ScriptedFrames : public support::RunningSystem {
protected:
    ~ScriptedFrames() override { vr::VR_ShutdownInternal(); }

    void SetUp() override {
        SetSetting("lumetra", "startDashboardFromAppLaunch", false);
        RunningSystem::SetUp();
        m_compositor.emplace();
        ASSERT_TRUE(m_state.Init());
        {
            const auto pState = State();
            // As the compositor marks the block when it opens it: clients capture the scene focus
            // only in a block that holds the mark.
            pState->unCompositorProcessId = os::GetCurrentProcessId();
            pState->nPoseWaitTimeoutMs = 0;
            pState->unStateFlags = CompositorState_FrameSlotsInUse;
        }
        ASSERT_EQ(Become(vr::VRApplication_Scene), vr::VRInitError_None);
    }

    static vr::EVRInitError Become(vr::EVRApplicationType eType) {
        vr::VR_ShutdownInternal();
        return vr::VR_Init(eType);
    }

    CSharedBlockLock<CompositorSharedState_t> State() const { return m_state.Lock(); }
    static vr::ISceneMixer& Mixer() { return *vr::SceneMixer(); }
    static vr::ESceneMixerError BeginFrame() {
        return Mixer().WaitGetPoses(nullptr, 0, nullptr, 0);
    }

    vr::ESceneMixerError Submit(vr::EVREye eEye, const vr::VRTextureBounds_t* pBounds = nullptr) {
        return Mixer().Submit(eEye, &m_texture, pBounds);
    }

    std::optional<support::CScriptedCompositor> m_compositor;
    CSharedBlock<CompositorSharedState_t> m_state;
    vr::SharedTextureSet_t m_set{.rulColor = {11, 12, 13}, .unIndex = 1};
    const vr::Texture_t m_texture{&m_set, vr::TextureType_SharedTextureSet, vr::ColorSpace_Gamma};
};
