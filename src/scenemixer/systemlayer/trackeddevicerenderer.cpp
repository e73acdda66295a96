/*
 * Turns the state of the tracked devices into lists of render model draws for one frame.
 * BuildRenderList walks all device slots, decides which are shown, and has AddDeviceModelToUpdate
 * split each model into its components, with overlays from GatherComponentOverlays replacing the
 * look of single components. Mirrored copies and debug arrows are appended to the same lists. The
 * debug mode is the only state kept between frames; it is atomic because one thread cycles it
 * while another builds the frame.
 */
#include "scenemixer/systemlayer/trackeddevicerenderer.h"

#include "tandril/internal/rendermodelsinternal.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/math/vector.h"
#include "vrcore/strings.h"
#include "vrcore/tracing.h"

#include <cmath>

using namespace vr;
using vr_internal::VRRenderModels;
using vr_internal::VRSystem;

namespace {

constexpr char k_pchArrowModel[] = "arrow";
constexpr float k_flArrowScale = 0.015f;
/// The reflection z -> -z - 1 of standing space.
constexpr HmdMatrix34_t k_xfMirror{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, -1}}};
// Together with the count below, this makes AddPropertyMatrixArrows probe the property ids 10000
// to 10031 on each controller and tracker.
constexpr uint32_t k_unFirstMatrixProperty = 10000;
constexpr uint32_t k_unMatrixPropertyCount = 32;
// Steps run from -10 to 10, so the trail has 21 samples and reaches about 0.11 s into the past and
// the future.
constexpr int k_nTrailSteps = 10;
constexpr float k_flTrailStepSeconds = 1.0f / 90;

using EDebugMode = CTrackedDeviceRenderer::EDebugMode;

// In these modes BuildRenderList shows controllers and trackers whatever its caller asks for. In
// the others they appear only if the caller or the mirroring wants them, which is what sets the
// "Only" modes apart from their counterparts.
bool AlwaysDrawsControllers(EDebugMode eMode) {
    return eMode == EDebugMode::None || eMode == EDebugMode::PropertyMatrices ||
           eMode == EDebugMode::Components;
}

std::string GetRenderModelName(const CPropertyAccessor& properties,
                               PropertyContainerHandle_t ulDevice) {
    ETrackedPropertyError eError = TrackedProp_Success;
    std::string sName = properties.GetString(ulDevice, Prop_RenderModelName_String, &eError);
    // An error becomes an empty name, which callers take to mean that the device has no model to
    // draw.
    return eError == TrackedProp_Success ? sName : std::string();
}

// Wraps the calls that fill a text buffer and return a length. A length of 0 gives an empty
// string, so callers need to test for that alone.
std::string ReadModelText(auto&& read) {
    char rchText[256] = "";
    return read(rchText, static_cast<uint32_t>(sizeof(rchText))) != 0 ? std::string(rchText)
                                                                      : std::string();
}

/// A component with its own name and its state on the device now.
struct Component_t {
    std::string sName;
    ComponentState_t state{};
};

std::vector<Component_t> GetComponents(const std::string& sModel,
                                       PropertyContainerHandle_t ulDevice,
                                       const ControllerModeState_t& mode) {
    const uint32_t unCount = VRRenderModels()->GetModelComponentCount(sModel.c_str());
    std::vector<Component_t> components;
    components.reserve(unCount);
    for (uint32_t unIndex = 0; unIndex < unCount; ++unIndex) {
        Component_t component{ReadModelText([&](char* pchText, uint32_t unSize) {
            return VRRenderModels()->GetModelComponentName(sModel.c_str(), unIndex, pchText,
                                                           unSize);
        })};
        // The name is tested first because the state query needs it. A component that fails either
        // step is left out, so the result can be shorter than the model's component count, and its
        // indices are not component indices.
        if (component.sName.empty() ||
            !vr_internal::VRRenderModelsInternal()->GetComponentStateForResolvedDevice(
                sModel.c_str(), component.sName.c_str(), ulDevice, &mode, &component.state))
            continue;
        components.push_back(std::move(component));
    }
    return components;
}

void QueueArrow(std::vector<RenderModelDraw_t>& list, const HmdMatrix34_t& transform,
                const HmdColor_t& color) {
    list.push_back({k_pchArrowModel, transform, {.color = color}});
}

// Scales only the 3x3 part and leaves the translation column alone, so an arrow shrinks in place.
// Scaling the whole matrix would also pull it towards the origin.
HmdMatrix34_t ScaleRotation(HmdMatrix34_t matrix, float flScale) {
    for (int nRow = 0; nRow < 3; ++nRow) {
        for (int nColumn = 0; nColumn < 3; ++nColumn)
            matrix.m[nRow][nColumn] *= flScale;
    }
    return matrix;
}

/// Its z axis points against the velocity, and its length grows with the speed.
HmdMatrix34_t VelocityArrow(const HmdVector3_t& vPosition, const HmdVector3_t& vVelocity) {
    const float flSpeed = Vector_Length(vVelocity);
    // A device at rest has no direction to normalise by. Zero axes collapse the arrow to a point
    // at its position and avoid the division by zero.
    if (flSpeed <= 0)
        return Matrix34_FromColumns({}, {}, {}, vPosition);
    const HmdVector3_t vZ = vVelocity * (-1 / flSpeed);
    // The cross product needs a helper that is not parallel to z. The x axis serves unless z lies
    // almost along it, where the product would be close to zero and could not be normalised; then
    // the y axis takes over.
    const HmdVector3_t vHelper =
        std::fabs(vZ.v[0]) > 0.99f ? HmdVector3_t{{0, 1, 0}} : HmdVector3_t{{1, 0, 0}};
    const HmdVector3_t vX = Vector_Normalize(Vector_Cross(vZ, vHelper));
    const HmdVector3_t vY = Vector_Cross(vZ, vX);
    // All three axes grow with speed, so the arrow keeps its proportions. At 2 m/s the z axis has
    // length 0.2 and the other two 0.06.
    return Matrix34_FromColumns(vX * (0.03f * flSpeed), vY * (0.03f * flSpeed),
                                vZ * (0.1f * flSpeed), vPosition);
}

void AddComponentArrows(std::vector<RenderModelDraw_t>& list, const CPropertyAccessor& properties,
                        const PerDevice_t<HmdMatrix34_t>& devicePoses, bool bVelocities) {
    std::array<TrackedDevicePose_t, k_unMaxTrackedDeviceCount> poses{};
    // The poses are needed only for the velocities, so they are fetched only then, for a
    // prediction of 0 seconds. The other arrows are placed with the frame's own devicePoses.
    if (bVelocities)
        VRSystem()->GetDeviceToAbsoluteTrackingPose(TrackingUniverseStanding, 0, poses.data(),
                                                    poses.size());
    for (TrackedDeviceIndex_t unDevice = 0; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        const PropertyContainerHandle_t ulDevice =
            properties.TrackedDeviceToPropertyContainer(unDevice);
        const std::string sModel = GetRenderModelName(properties, ulDevice);
        if (sModel.empty())
            continue;
        for (const Component_t& component : GetComponents(sModel, ulDevice, {})) {
            const HmdMatrix34_t& xfLocal = component.state.xfComponentLocalToDevice;
            // Read from right to left: the arrow is scaled in its own space, then moved from the
            // component to the device, then from the device to standing space.
            QueueArrow(list,
                       devicePoses[unDevice] * xfLocal *
                           Matrix34_FromScale({{k_flArrowScale, k_flArrowScale, k_flArrowScale}}),
                       {1.0f, 0.5f, 0.5f, 1});
            if (!bVelocities)
                continue;
            TrackedDevicePose_t local{};
            // Carries the device's pose over to the component, so that the arrow starts at the
            // component and shows the velocity there.
            VRSystem()->ApplyTransform(&local, &poses[unDevice], &xfLocal);
            QueueArrow(list,
                       VelocityArrow(Matrix34_GetTranslation(local.xfDeviceToAbsoluteTracking),
                                     local.vVelocity),
                       {0.5f, 1.0f, 0.5f, 1});
        }
    }
}

void AddPropertyMatrixArrows(std::vector<RenderModelDraw_t>& list,
                             const PerDevice_t<HmdMatrix34_t>& devicePoses) {
    for (TrackedDeviceIndex_t unDevice = 0; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        const ETrackedDeviceClass eClass = VRSystem()->GetTrackedDeviceClass(unDevice);
        if (eClass != TrackedDeviceClass_Controller && eClass != TrackedDeviceClass_GenericTracker)
            continue;
        for (uint32_t unId = 0; unId < k_unMatrixPropertyCount; ++unId) {
            ETrackedPropertyError eError = TrackedProp_Success;
            const HmdMatrix34_t matrix = VRSystem()->GetMatrix34TrackedDeviceProperty(
                unDevice, static_cast<ETrackedDeviceProperty>(k_unFirstMatrixProperty + unId),
                &eError);
            // Most devices need not have any of these properties; an id that reports an error is
            // passed over. The matrix is relative to the device, hence the product with its pose.
            if (eError == TrackedProp_Success)
                QueueArrow(list, devicePoses[unDevice] * ScaleRotation(matrix, k_flArrowScale),
                           {0.5f, 0.5f, 1.0f, 1});
        }
    }
}

/// Where the controllers were and will be, a ninetieth of a second apart.
void AddPredictionTrail(std::vector<RenderModelDraw_t>& list) {
    constexpr std::array<HmdVector3_t, 3> k_axes{{{{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}}};
    constexpr std::array<HmdColor_t, 3> k_aheadColors{{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}};
    std::array<TrackedDevicePose_t, k_unMaxTrackedDeviceCount> poses{};
    for (int nStep = -k_nTrailSteps; nStep <= k_nTrailSteps; ++nStep) {
        // A negative step asks for a pose in the past, a positive one for a prediction. The one
        // array is refilled at each step.
        VRSystem()->GetDeviceToAbsoluteTrackingPose(
            TrackingUniverseStanding, nStep * k_flTrailStepSeconds, poses.data(), poses.size());
        for (TrackedDeviceIndex_t unDevice = 0; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
            if (VRSystem()->GetTrackedDeviceClass(unDevice) != TrackedDeviceClass_Controller)
                continue;
            for (size_t k = 0; k < k_axes.size(); ++k) {
                // Each sample gets three arrows, each turned by a quarter turn about a different
                // axis. Past and present are grey, and the future takes the axis colours red,
                // green and blue. The Fresnel strength falls with distance in time: 1 at step 0,
                // 0.75 at step 3 and about 0.17 at step 10.
                RenderModelDraw_t arrow{
                    k_pchArrowModel,
                    ScaleRotation(poses[unDevice].xfDeviceToAbsoluteTracking, k_flArrowScale) *
                        AxisAngleToMatrix34(k_axes[k], 1.5707964f),
                    {.color = nStep <= 0 ? HmdColor_t{0.8f, 0.8f, 0.8f, 1} : k_aheadColors[k],
                     .flFresnelStrength = 1 - 0.75f * static_cast<float>(std::abs(nStep)) / 9}};
                list.push_back(std::move(arrow));
            }
        }
    }
}

} // namespace

PerDevice_t<ComponentOverrides_t> GatherComponentOverlays(SystemLayerSharedState_t& state) {
    PerDevice_t<ComponentOverrides_t> overlays;
    state.ForEachOverlay([&](VROverlayHandle_t, SystemLayerOverlay_t& overlay) {
        // Only overlays attached to a component count. The range test also guards the index into
        // the per-device array below.
        if (overlay.eTransformType != VROverlayTransform_TrackedComponent ||
            overlay.unTrackedDevice >= k_unMaxTrackedDeviceCount)
            return;
        // An existing entry is left alone by try_emplace, which is how the first overlay wins. The
        // key is the component's name, which AddDeviceModelToUpdate looks up again.
        overlays[overlay.unTrackedDevice].try_emplace(
            std::string(StringFromBuffer(overlay.rchComponentName)),
            RenderModelDrawParams_t{.ulSharedTexture = overlay.GetCurrentSlot().ulTexture,
                                    .eColorSpace = overlay.eTextureColorSpace,
                                    .unSharedTextureInstalls = overlay.unTextureInstalls,
                                    .bSharedTextureWrittenInPlace =
                                        (overlay.ucTextureBits & OverlayTexture_WrittenInPlace) !=
                                        0});
    });
    return overlays;
}

void CTrackedDeviceRenderer::CycleDebugMode() {
    const auto nMode = static_cast<int32_t>(GetDebugMode());
    // Wraps round after the last mode: (6 + 1) % 7 is 0, which is None. The load and the store are
    // separate steps, so this relies on a single thread doing the cycling. Relaxed order is enough
    // because no other data is published with the mode.
    m_eDebugMode.store(static_cast<EDebugMode>((nMode + 1) % k_nDebugModeCount),
                       std::memory_order_relaxed);
}

void CTrackedDeviceRenderer::AddDeviceModelToUpdate(std::vector<RenderModelDraw_t>& list,
                                                    const std::string& sModel, bool bVisible,
                                                    const HmdMatrix34_t& xfDevice,
                                                    const RenderModelDrawParams_t* pParams,
                                                    PropertyContainerHandle_t ulDevice,
                                                    const ControllerModeState_t& mode,
                                                    const ComponentOverrides_t* pOverrides) {
    VR_TRACE_SCOPE("CTrackedDeviceRenderer::AddDeviceModelToUpdate", "%s", sModel.c_str());
    // A model without components is queued whole. As bVisible is passed on and not tested here,
    // the model of a device that is hidden for now still reaches QueueRenderModelDraw; the same
    // holds for components below.
    if (VRRenderModels()->GetModelComponentCount(sModel.c_str()) == 0)
        return QueueRenderModelDraw(&list, sModel, bVisible, xfDevice);

    for (Component_t& component : GetComponents(sModel, ulDevice, mode)) {
        // A fresh copy for each component, so that an override on one does not carry over to the
        // next.
        RenderModelDrawParams_t params = pParams ? *pParams : RenderModelDrawParams_t{};
        if (pOverrides) {
            if (const auto it = pOverrides->find(component.sName); it != pOverrides->end()) {
                // The override replaces the parameters entirely, including a colour given through
                // pParams. The component is also made visible, so an overlay shows even on a part
                // that the model would hide in its present state.
                params = it->second;
                component.state.unFlags |= ComponentState_Visible;
            }
        }
        if (!(component.state.unFlags & ComponentState_Visible))
            continue;
        const std::string sComponentModel = ReadModelText([&](char* pchText, uint32_t unSize) {
            return VRRenderModels()->GetModelComponentRenderModelName(
                sModel.c_str(), component.sName.c_str(), pchText, unSize);
        });
        // A component may have no model of its own and merely mark a place; there is nothing to
        // draw for it.
        if (!sComponentModel.empty()) {
            // This uses the transform of the component's model, whereas the debug arrows use that
            // of the component's local frame.
            QueueRenderModelDraw(&list, sComponentModel, bVisible,
                                 xfDevice * component.state.xfComponentModelToDevice, &params);
        }
    }
}

void CTrackedDeviceRenderer::BuildRenderList(
    SystemLayerFrameParams& params, bool bShowTrackingReferences, bool bShowControllers,
    const MirroredDevices_t& mirrored, const PerDevice_t<HmdMatrix34_t>& devicePoses,
    const PerDevice_t<bool>& devicePosesValid, const PerDevice_t<bool>& onScrollableOverlay,
    const PerDevice_t<ComponentOverrides_t>& componentOverlays) const {
    VR_TRACE_SCOPE("CTrackedDeviceRenderer::BuildRenderList", "%s", "");
    const EDebugMode eMode = GetDebugMode();
    // Mirroring controllers or trackers also turns on the ordinary drawing of both classes, not
    // just of the mirrored one.
    bShowControllers = bShowControllers || AlwaysDrawsControllers(eMode) || mirrored.bControllers ||
                       mirrored.bTrackers;
    const CPropertyAccessor properties(vr_internal::VRProperties());
    for (TrackedDeviceIndex_t unDevice = 0; unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        const ControllerModeState_t mode{.bScrollWheelVisible = onScrollableOverlay[unDevice]};
        const ETrackedDeviceClass eClass = VRSystem()->GetTrackedDeviceClass(unDevice);
        if (eClass == TrackedDeviceClass_Invalid)
            continue;
        const bool bTrackingReference = eClass == TrackedDeviceClass_TrackingReference;
        // A headset never passes this test, so it can be drawn only as a mirrored copy further
        // down.
        const bool bAdd = (bShowControllers && (eClass == TrackedDeviceClass_Controller ||
                                                eClass == TrackedDeviceClass_GenericTracker)) ||
                          (bShowTrackingReferences && bTrackingReference);
        // Visibility needs more than being wanted: the device must be connected and have a valid
        // pose. One that is wanted but fails this is still handed on below, with bVisible false.
        bool bVisible =
            bAdd && VRSystem()->IsTrackedDeviceConnected(unDevice) && devicePosesValid[unDevice];

        const PropertyContainerHandle_t ulDevice =
            properties.TrackedDeviceToPropertyContainer(unDevice);
        const std::string sModel = GetRenderModelName(properties, ulDevice);
        std::vector<RenderModelDraw_t>& list =
            bTrackingReference ? params.trackingReferenceModels : params.deviceModels;
        if (!sModel.empty() && bAdd) {
            AddDeviceModelToUpdate(list, sModel, bVisible, devicePoses[unDevice], nullptr, ulDevice,
                                   mode, &componentOverlays[unDevice]);
        } else {
            // Nothing was queued, for instance because the device has no model name, so it must
            // not be reported as drawn.
            bVisible = false;
        }

        const bool bMirrored = (eClass == TrackedDeviceClass_HMD && mirrored.bHeadset) ||
                               (eClass == TrackedDeviceClass_Controller && mirrored.bControllers) ||
                               (eClass == TrackedDeviceClass_GenericTracker && mirrored.bTrackers);
        if (bMirrored && !sModel.empty()) {
            const RenderModelDrawParams_t white{.color = {1, 1, 1, 1}};
            // The mirror stands on the left because it acts in standing space, after the device's
            // pose. A device at z = -2 appears at z = 1, and one at z = -0.5 stays where it is.
            AddDeviceModelToUpdate(list, sModel, true, k_xfMirror * devicePoses[unDevice], &white,
                                   ulDevice, mode, &componentOverlays[unDevice]);
        }
        // Tells only of the ordinary draw; a mirrored copy alone does not mark the device as
        // drawn.
        params.devicesDrawn[unDevice] = bVisible;
    }
    AddDebugArrows(params, devicePoses);
}

void CTrackedDeviceRenderer::AddDebugArrows(SystemLayerFrameParams& params,
                                            const PerDevice_t<HmdMatrix34_t>& devicePoses) const {
    switch (GetDebugMode()) {
    case EDebugMode::None:
        return;
    case EDebugMode::PredictionTrail:
        return AddPredictionTrail(params.deviceModels);
    case EDebugMode::Components:
    // Components and ComponentsOnly add the same arrows here; they differ only in whether
    // AlwaysDrawsControllers keeps the device models on. The two property matrix modes are paired
    // in the same way.
    case EDebugMode::ComponentsOnly:
    case EDebugMode::ComponentVelocities:
        return AddComponentArrows(params.deviceModels,
                                  CPropertyAccessor(vr_internal::VRProperties()), devicePoses,
                                  GetDebugMode() == EDebugMode::ComponentVelocities);
    case EDebugMode::PropertyMatrices:
    case EDebugMode::PropertyMatricesOnly:
        return AddPropertyMatrixArrows(params.deviceModels, devicePoses);
    }
}
