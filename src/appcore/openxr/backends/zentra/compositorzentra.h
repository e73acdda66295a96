#pragma once

#include "appcore/openxr/backends/compositor.h"
#include "appcore/openxr/backends/zentra/framerategovernor.h"
#include "lattice/framestate.h"

/// The back-end that passes the compositor process by: it describes each frame's layers to the
/// display runtime's host, which also sets the pace.
class CQxrCompositorZentra final : public CQxrCompositor {
public:
    explicit CQxrCompositorZentra(CQxrSession& session);

    XrResult OnSessionCreated() override;
    void OnSessionDestroyed() override { m_client.EndSession(); }
    XrResult WaitFrame(CFrameData& frame, const CFrameData& previous, XrFrameState& state) override;
    XrResult BeginFrame(CFrameData& frame) override;
    XrResult EndFrame(CFrameData& frame, const XrFrameEndInfo& info) override;
    XrResult DiscardFrame(CFrameData& frame) override;

private:
    using CFrameState = lattice::CCompositionClient::CFrameState;

    CFrameState& GetFrameState(const CFrameData& frame);
    XrResult ComposeLayerProjection(CFrameData& frame, const XrCompositionLayerBaseHeader& header,
                                    const XrFrameEndInfo& info);
    XrResult ComposeLayerQuad(CFrameData& frame, const XrCompositionLayerBaseHeader& header,
                              const XrFrameEndInfo& info);

    lattice::CCompositionClient& m_client;
    CVRFramerateGovernor m_governor;
    /// In turn, so that a frame can be waited for while the one before is being ended.
    std::array<CFrameState, 2> m_frameStates{CFrameState(m_client), CFrameState(m_client)};
};
