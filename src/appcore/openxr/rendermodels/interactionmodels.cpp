// Which render models the application's input comes from, and whose they are.

#include "appcore/openxr/actions/instanceinput.h"
#include "appcore/openxr/actions/sessioninput.h"
#include "appcore/openxr/core/arguments.h"
#include "appcore/openxr/core/entrypoints.h"
#include "appcore/openxr/instance/deviceproperties.h"
#include "appcore/openxr/rendermodels/rendermodel.h"
#include "appcore/openxr/session/session.h"
#include "tandril/internal/inputinternal.h"
#include "vrcommon/input/inputpaths.h"

#include <algorithm>

using namespace vr;

namespace {

constexpr char k_pchHeadPath[] = "/user/head";

// Builds the list afresh from the devices present, so its length can differ between a call that
// asks for the count and the one that fetches the ids.
std::vector<XrRenderModelIdEXT> ListModelIds() {
    std::vector<XrRenderModelIdEXT> ids;
    const std::set<ETrackedDeviceClass> classes =
        vr_internal::VRInputInternal()->GetInteractionDeviceClasses();
    // Starting after the headset, whose index is 0, also keeps the null render model id, which is
    // 0 too, out of the list.
    for (TrackedDeviceIndex_t unDevice = k_unTrackedDeviceIndex_Hmd + 1;
         unDevice < k_unMaxTrackedDeviceCount; ++unDevice) {
        // The name test is the one that CQxrRenderModelEXT::Init makes, so a listed id can be
        // turned into a model as long as the device keeps its model name.
        if (classes.contains(vr_internal::VRSystem()->GetTrackedDeviceClass(unDevice)) &&
            !GetTrackedDeviceStringProperty(unDevice, Prop_RenderModelName_String).empty())
            ids.push_back(unDevice);
    }
    return ids;
}

// Answers from the roles that devices hold now, unlike GetTopLevelUserPath, which goes by a
// controller's role hint. Success with an empty list is a normal result, for instance for a
// controller that is in neither hand.
XrResult ListSubactionPaths(CQxrInstanceInput& input, TrackedDeviceIndex_t unDevice,
                            std::vector<XrPath>& paths) {
    IVRSystem& system = *vr_internal::VRSystem();
    switch (system.GetTrackedDeviceClass(unDevice)) {
    case TrackedDeviceClass_HMD:
        paths = {input.GetPath(k_pchHeadPath)};
        break;
    case TrackedDeviceClass_Controller:
        // Asks which device holds each hand and compares, so a controller that changes hands gets
        // the other path in the next call.
        for (const auto eHand : {TrackedControllerRole_LeftHand, TrackedControllerRole_RightHand}) {
            if (system.GetTrackedDeviceIndexForControllerRole(eHand) == unDevice)
                paths = {input.GetPath(GetPathFromControllerRole(eHand))};
        }
        break;
    case TrackedDeviceClass_GenericTracker:
        // Without tracker support there is no path to report, and the list stays empty without an
        // error.
        if (!input.GetTrackers())
            break;
        paths = {input.GetTrackers()->GetRolePathForDevice(unDevice)};
        // A tracker without a role path is an error here, while GetTopLevelUserPath passes the
        // null path on. The null entry already in the list goes no further, since the caller
        // enumerates only after success.
        if (paths.front() == XR_NULL_PATH)
            return QXR_ERROR(XR_ERROR_RUNTIME_FAILURE,
                             "[xrRenderModel] Failed to find subaction path for tracker!");
        break;
    default:
        LogInfo("[xrRenderModel] Render model attached to device index: %i had no subaction paths "
                "bound to it",
                unDevice);
    }
    return XR_SUCCESS;
}

/// A controller's is that of the role which it is made for, whichever it has now.
XrPath GetTopLevelUserPath(CQxrInstanceInput& input, TrackedDeviceIndex_t unDevice) {
    IVRSystem& system = *vr_internal::VRSystem();
    switch (system.GetTrackedDeviceClass(unDevice)) {
    case TrackedDeviceClass_HMD:
        return input.GetPath(k_pchHeadPath);
    case TrackedDeviceClass_Controller: {
        // The hint is a property of the device and does not depend on which hand holds it. A
        // treadmill therefore has a top level path here, though ListSubactionPaths looks only at
        // the two hands.
        const auto eRole = ETrackedControllerRole(
            system.GetInt32TrackedDeviceProperty(unDevice, Prop_ControllerRoleHint_Int32));
        const bool bHasPath = eRole == TrackedControllerRole_LeftHand ||
                              eRole == TrackedControllerRole_RightHand ||
                              eRole == TrackedControllerRole_Treadmill;
        return bHasPath ? input.GetPath(GetPathFromControllerRole(eRole)) : XR_NULL_PATH;
    }
    case TrackedDeviceClass_GenericTracker:
        return input.GetTrackers() ? input.GetTrackers()->GetRolePathForDevice(unDevice)
                                   : XR_NULL_PATH;
    default:
        return XR_NULL_PATH;
    }
}

} // namespace

// Lists the ids that xrCreateRenderModelEXT accepts. The session has to be running, but missing
// action state is no error: it gives a warning and a count of zero.
XrResult qxr_xrEnumerateInteractionRenderModelIdsEXT(
    XrSession hSession, const XrInteractionRenderModelIdsEnumerateInfoEXT* pInfo,
    uint32_t unCapacity, uint32_t* punCount, XrRenderModelIdEXT* pulIds) {
    if (!punCount)
        return QXR_ERROR(XR_ERROR_VALIDATION_FAILURE,
                         "[xrRenderModel] renderModelIdCountOutput was nullptr");
    QXR_REQUIRE(CQxrSession, session, hSession);
    QXR_VALIDATE(IsValidOrNull(pInfo));
    if (!session.IsRunning())
        return QXR_ERROR(XR_ERROR_SESSION_NOT_RUNNING,
                         "[xrRenderModel] Attempted to enumerate, but session was not running");

    // Stays empty unless the session's input has both announced its render models and attached
    // action sets. Both cases reach Enumerate, so the application still gets a valid count.
    std::vector<XrRenderModelIdEXT> ids;
    if (!session.GetInput().HasAnnouncedRenderModels())
        LogWithLevel(LogLevel_Warning,
                     "[xrRenderModel] Attempted to enumerate, but has not sycned actions yet");
    else if (!session.GetInput().HasAttachedSets())
        LogWithLevel(
            LogLevel_Warning,
            "[xrRenderModel] Attempted to enumerate, but there aren't any attached action sets");
    else
        ids = ListModelIds();
    return Enumerate(ids, unCapacity, punCount, pulIds);
}

XrResult qxr_xrEnumerateRenderModelSubactionPathsEXT(
    XrRenderModelEXT hModel, const XrInteractionRenderModelSubactionPathInfoEXT* pInfo,
    uint32_t unCapacity, uint32_t* punCount, XrPath* pulPaths) {
    QXR_REQUIRE(CQxrRenderModelEXT, model, hModel);
    QXR_VALIDATE(IsValidOrNull(pInfo));
    std::vector<XrPath> paths;
    QXR_TRY(
        ListSubactionPaths(model.GetSession().GetInstance().GetInput(), model.GetDevice(), paths));
    return Enumerate(paths, unCapacity, punCount, pulPaths);
}

XrResult qxr_xrGetRenderModelPoseTopLevelUserPathEXT(
    XrRenderModelEXT hModel, const XrInteractionRenderModelTopLevelUserPathGetInfoEXT* pInfo,
    XrPath* pulPath) {
    QXR_REQUIRE(CQxrRenderModelEXT, model, hModel);
    // The array pointer may be null only when its count is zero, which keeps the span below valid.
    QXR_VALIDATE(IsValidStructure(pInfo) && pulPath &&
                 (pInfo->topLevelUserPathCount == 0 || pInfo->topLevelUserPaths));
    // The device decides the path and the application's list only filters it. A controller made
    // for the left hand gives the left path if the list holds it, and XR_NULL_PATH if the list
    // names only the right. Both are successes.
    const XrPath ulPath =
        GetTopLevelUserPath(model.GetSession().GetInstance().GetInput(), model.GetDevice());
    const std::span candidates(pInfo->topLevelUserPaths, pInfo->topLevelUserPathCount);
    *pulPath = std::ranges::count(candidates, ulPath) ? ulPath : XR_NULL_PATH;
    return XR_SUCCESS;
}
