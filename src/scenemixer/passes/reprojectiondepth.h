#pragma once

#include "scenemixer/passes/renderframestate.h"
#include "vrcommon/math/samplewindow.h"
#include "vrcommon/sharedstate/scenetextureindex.h"

/// The depth that the user has lately been looking at, in each eye's projection, from 0 to 1.
class CReprojectionDepth {
public:
    /// Takes the frame's gaze, if it is new and sure; a frame without gaze forgets the past.
    /// The gaze counts as no nearer than the near plane of the presented frame, if that is known.
    void Update(const RenderFrameState& frame, const PerEye_t<vr::HmdMatrix44_t>& projections,
                const SceneTextureIndexConstantBuffer_t& presented);

    std::optional<float> Get(vr::EVREye eEye) const;

private:
    PerEye_t<CSampleWindow<float, 16>> m_depths;
    int64_t m_nLastGazeTicks = 0;
};
