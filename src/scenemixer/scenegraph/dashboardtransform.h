#pragma once

#include "scenemixer/scenegraph/nodes/transformnodes.h"
#include "scenemixer/scenegraph/sceneframe.h"

/// A change to the dashboard's place that another thread asked for.
struct DashboardChange_t {
    enum class EKind {
        Clear,    ///< For the reason.
        Relatch,  ///< A new tree asks for a new place, unless the place was just chosen for it.
        Override, ///< To the transform.
    };
    EKind eKind;
    std::string sReason;
    vr::HmdMatrix34_t transform = k_identityMatrix34;
};

/// The head's pose at the moment when the dashboard was placed. It is published for other
/// processes, and lapses soon after no scene graph uses it any more. For the render thread.
class CDashboardTransformLatch {
public:
    /// An override outlasts the trees that do not use it by so long.
    static constexpr double k_flOverrideSeconds = 5;

    const std::optional<vr::HmdMatrix34_t>& Get() const { return m_transform; }

    /// Places the dashboard if it has no place, or if the node wants that in every frame.
    void Use(const sg::CDashboardTransform& node, const SGFrameInputs_t& frame);
    void Apply(const DashboardChange_t& change, double flNow);
    void Clear(const char* pchReason);
    void EndFrame(const SGFrameInputs_t& frame);

private:
    std::optional<vr::HmdMatrix34_t> m_transform;
    double m_flLastUseTime = 0;
    bool m_bOverridePending = false; ///< Until a tree asks for a new place.
};
