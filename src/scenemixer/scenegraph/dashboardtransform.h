#pragma once

#include "scenemixer/scenegraph/nodes/transformnodes.h"
#include "scenemixer/scenegraph/sceneframe.h"

/// The head's pose at the moment when the dashboard was placed. It is published for other
/// processes, and lapses soon after no scene graph uses it any more. For the render thread.
class CDashboardTransformLatch {
public:
    const std::optional<vr::HmdMatrix34_t>& Get() const { return m_transform; }

    /// Places the dashboard if it has no place, or if the node wants that in every frame.
    void Use(const sg::CDashboardTransform& node, const SGFrameInputs_t& frame);
    void Clear(const char* pchReason);
    void EndFrame(const SGFrameInputs_t& frame);

private:
    std::optional<vr::HmdMatrix34_t> m_transform;
    double m_flLastUseTime = 0;
};
