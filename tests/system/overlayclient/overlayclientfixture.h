/*
 * Makes the test's process both client and compositor: SetUp fills the shared layer block before
 * the process connects as an overlay application. The destructor's body disconnects before any
 * member goes, so the client never outlives the block or the scripted compositor.
 */
#pragma once

#include "support/ipc/scriptedcompositor.h"
#include "system/clientlibrary/clientfixture.h"
#include "tandril/internal/overlayinternal.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

#include <optional>

/// The test's process is an overlay application, and plays the compositor too.
class OverlayClient : public ClientLibrary {
protected:
    ~OverlayClient() override { vr::VR_ShutdownInternal(); }

    void SetUp() override {
        StartSystem();
        m_compositor.emplace();
        ASSERT_TRUE(m_layer.Init());
        SystemLayerState_Initialize(*m_layer.Lock());
        ASSERT_EQ(Init(vr::VRApplication_Overlay), vr::VRInitError_None);
        ASSERT_TRUE(vr::VROverlay());
        ASSERT_EQ(AskFor(vr::IVROverlayInternal_Version), vr::VRInitError_None);
    }

    std::optional<support::CScriptedCompositor> m_compositor;
    CSharedBlock<SystemLayerSharedState_t> m_layer;
};
