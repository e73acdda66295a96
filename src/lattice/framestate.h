#pragma once

#include "lattice/compositionclient.h"
#include "lattice/framerategovernor.h"

namespace lattice {

struct FramePrediction_t {
    int64_t nDisplayTicks = 0;
    int64_t nPeriodTicks = 0;
};

/// One frame after another, each through these operations in the order in which they stand here.
/// One out of turn is logged and gives false. With two of these, the next frame can be waited for
/// while another thread finishes the last.
class CCompositionClient::CFrameState {
public:
    explicit CFrameState(CCompositionClient& client) : m_client(client) {}

    bool Start();
    /// Until the refresh at which the frame should begin. It fails when the host has gone.
    bool Wait(FramePrediction_t& prediction, IFramerateGovernor* pGovernor);
    bool BeginRendering();
    bool AddLayerProjection(const LayerDesc_t& layer) {
        return AddLayer(ELayerType::Projection, layer);
    }
    bool AddLayerQuad(const LayerDesc_t& layer) { return AddLayer(ELayerType::Quad, layer); }
    bool EndRendering();
    bool Submit(int64_t nDisplayTicks);
    bool End();

    /// Gives up a frame that has been started; only End is left.
    bool Discard();

private:
    enum class EStage { Ended, Idle, Waited, Rendering, Rendered, Submitted };

    bool Advance(EStage eFrom, EStage eTo, const char* pchOperation);
    bool AddLayer(ELayerType eType, const LayerDesc_t& layer);

    CCompositionClient& m_client;
    EStage m_eStage = EStage::Ended;
    SharedFrame_t m_frame{};
};

} // namespace lattice
