#pragma once

#include "scenemixer/passes/systemlayerframeparams.h"
#include "tandril/propertyaccessor.h"
#include "tandril/rendermodels.h"
#include "vrcommon/sharedstate/systemlayerstate.h"

#include <atomic>
#include <map>

/// An overlay that is drawn on a component of a device's model, in place of its own texture.
using ComponentOverrides_t = std::map<std::string, RenderModelDrawParams_t, std::less<>>;

/// The overlays that programs have placed on components of the devices, by device; of two on one
/// component the first wins.
PerDevice_t<ComponentOverrides_t> GatherComponentOverlays(SystemLayerSharedState_t& state);

/// Which devices the system layer draws a second time, mirrored in the plane z = -0.5 m.
struct MirroredDevices_t {
    bool bHeadset = false;
    bool bControllers = false;
    bool bTrackers = false;
};

/// Puts the tracked devices into the system layer's frame as their render models, component by
/// component where a model has them, and draws small arrows for the debug views.
class CTrackedDeviceRenderer {
public:
    /// The views that "tracking_debug_mode_cycle" steps through.
    enum class EDebugMode : int32_t {
        None,
        PropertyMatrices,
        PropertyMatricesOnly,
        Components,
        ComponentsOnly,
        ComponentVelocities,
        PredictionTrail,
    };
    static constexpr int32_t k_nDebugModeCount = 7;

    /// The main thread; the render thread takes it up at its next frame.
    void CycleDebugMode();
    EDebugMode GetDebugMode() const { return m_eDebugMode.load(std::memory_order_relaxed); }

    /// @name The render thread
    ///@{
    /// Whole, or each component that shows with its own model and transform.
    static void AddDeviceModelToUpdate(std::vector<RenderModelDraw_t>& list,
                                       const std::string& sModel, bool bVisible,
                                       const vr::HmdMatrix34_t& xfDevice,
                                       const RenderModelDrawParams_t* pParams,
                                       vr::PropertyContainerHandle_t ulDevice,
                                       const vr::ControllerModeState_t& mode,
                                       const ComponentOverrides_t* pOverrides);

    /// Poses lead to standing space. A device whose laser is on a scrollable overlay shows its
    /// scroll wheel; a component that has an overlay shows the overlay's texture.
    void BuildRenderList(SystemLayerFrameParams& params, bool bShowTrackingReferences,
                         bool bShowControllers, const MirroredDevices_t& mirrored,
                         const PerDevice_t<vr::HmdMatrix34_t>& devicePoses,
                         const PerDevice_t<bool>& devicePosesValid,
                         const PerDevice_t<bool>& onScrollableOverlay,
                         const PerDevice_t<ComponentOverrides_t>& componentOverlays) const;
    ///@}

private:
    void AddDebugArrows(SystemLayerFrameParams& params,
                        const PerDevice_t<vr::HmdMatrix34_t>& devicePoses) const;

    std::atomic<EDebugMode> m_eDebugMode = EDebugMode::None;
};
