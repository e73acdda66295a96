/*
 * Makes input components, both those that drivers ask for and the poses that the server adds by
 * itself. A new component passes through fixed steps: BeginCreate checks the arguments and returns
 * an Access_t with the device's lock, the caller settles what is particular to the kind, and Add
 * moves the component into the device. All kinds but haptic then store a first value through the
 * Write methods that updates use too. The caller's handle is filled in before that write, so it
 * may be set even when an error comes back.
 */
#include "trackhub/input/devices/drivercomponents.h"

#include "tandril/rendermodels.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/names/enumnames.h"
#include "vrcommon/resources/vrresources.h"
#include "vrcore/log.h"
#include "vrcore/strings.h"

using namespace vr;

namespace {

constexpr HmdMatrix34_t k_noOffset = Matrix34_FromTranslation({});

EVRInputError Refuse(EVRInputError eError, const char* pchKind, const std::string& sReason) {
    LogWithLevel(LogLevel_Error, "[Driver Input] Create%sComponent failed. %s\n", pchKind,
                 sReason.c_str());
    return eError;
}

EVRInputError RefuseSkeleton(const std::string& sReason) {
    return Refuse(VRInputError_InvalidSkeleton, "Skeleton", sReason);
}

} // namespace

CDriverComponents::CDriverComponents(const InputServices_t& services, CInputDevices& devices,
                                     CInputSubscriptions& subscriptions)
    : m_services(services), m_devices(devices), m_subscriptions(subscriptions),
      m_animations(services.resources), m_writeProblems([](std::string_view svLine) {
          LogInfo("%.*s\n", static_cast<int>(svLine.size()), svLine.data());
      }) {}

// Skips the common prefix: "InputValueType_Boolean" gives "Boolean". The result points into the
// converted string, so that string must begin with the prefix.
const char* CDriverComponents::GetKindName(EInputValueType eType) {
    return EInputValueTypeToString(eType) + std::strlen("InputValueType_");
}

// The caller sets component.eType first, because the log text and the input source depend on it. A
// refusal carries the error alone, with no device and no lock, so callers test eError before they
// touch anything else.
CDriverComponents::Access_t CDriverComponents::BeginCreate(InputComponent_t& component,
                                                           Container ulContainer,
                                                           const char* pchName,
                                                           const Handle* pulComponent) {
    const EInputValueType eType = component.eType;
    const char* pchKind = GetKindName(eType);
    if (!pulComponent)
        return {Refuse(VRInputError_InvalidParam, pchKind, "Invalid parameter pHandle.")};

    InputDeviceInfo_t* pDevice = m_devices.GetDeviceInputInfo(ulContainer);
    if (!pDevice) {
        const bool bByIndex = eType == InputValueType_Boolean || eType == InputValueType_Scalar ||
                              eType == InputValueType_Haptic;
        return {
            Refuse(VRInputError_InvalidParam, pchKind,
                   bByIndex ? "Invalid parameter unDevice." : "Invalid parameter ulContainer.")};
    }

    component.sName = EmptyIfNull(pchName);
    component.ulPath = m_services.paths.ToHandle(component.sName);
    if (component.ulPath == k_ulInvalidPathHandle) {
        return {Refuse(VRInputError_NameNotFound, pchKind,
                       "Could not find handle from string: " + component.sName + ".")};
    }
    if (eType == InputValueType_Pose || eType == InputValueType_EyeTracking)
        component.ulInputSource = component.ulPath;
    // Locks last, so no refusal above takes the lock. It moves out with the Access_t and is held
    // until a Write method gives it up or the Access_t goes out of scope.
    return {.pchKind = pchKind, .pDevice = pDevice, .lock = std::unique_lock(pDevice->mutex)};
}

// Needs the lock that access holds. The caller's own component is moved from after this, so access
// is pointed at the stored one, which the Write methods use.
VRInputComponentHandle_t CDriverComponents::Add(Access_t& access, InputComponent_t component) {
    access.pComponent = &m_devices.AddComponent(*access.pDevice, std::move(component));
    return access.pComponent->ulHandle;
}

EVRInputError CDriverComponents::CreateBooleanComponent(uint32_t, Container ulContainer,
                                                        const char* pchName, Handle* pulComponent) {
    InputComponent_t component{.eType = InputValueType_Boolean};
    Access_t access = BeginCreate(component, ulContainer, pchName, pulComponent);
    if (access.eError)
        return access.eError;

    // Has to be set before Add takes the component. WriteValue copies the visibility into each
    // value it stores.
    if (StringEqualsIgnoreCase(component.sName, "/input/system/click"))
        component.eVisibility = InputValueVisibility_LumetraInternal;
    if (StringEqualsIgnoreCase(component.sName, "/proximity"))
        m_services.properties.Set(ulContainer, Prop_ContainsProximitySensor_Bool, true);
    *pulComponent = Add(access, std::move(component));
    // Writes directly, since UpdateBooleanComponent returns early when the value equals the stored
    // one and could leave the container without any. Listeners hear of this first false too.
    return WriteBoolean(access, false, 0);
}

EVRInputError CDriverComponents::CreateScalarComponent(uint32_t, Container ulContainer,
                                                       const char* pchName, Handle* pulComponent,
                                                       EVRScalarType eType, EVRScalarUnits eUnits) {
    InputComponent_t component{
        .eType = InputValueType_Scalar, .eScalarType = eType, .eScalarUnits = eUnits};
    Access_t access = BeginCreate(component, ulContainer, pchName, pulComponent);
    if (access.eError)
        return access.eError;
    *pulComponent = Add(access, std::move(component));
    return WriteScalar(access, 0, 0);
}

EVRInputError CDriverComponents::CreateHapticComponent(uint32_t unDriver, Container ulContainer,
                                                       const char* pchName, Handle* pulComponent) {
    InputComponent_t component{.eType = InputValueType_Haptic};
    Access_t access = BeginCreate(component, ulContainer, pchName, pulComponent);
    if (access.eError)
        return access.eError;

    *pulComponent = Add(access, std::move(component));
    // The first haptic component stays the one that GetHapticComponentForDevice returns; later
    // ones leave it alone. Zero stands for none.
    if (access.pDevice->ulFirstHapticComponent == 0)
        access.pDevice->ulFirstHapticComponent = *pulComponent;
    // Holds no changing value: it tells a reader which component, container and driver belong to
    // this path.
    m_services.paths.Set(ulContainer, access.pComponent->ulPath,
                         HapticComponentValue_t{*pulComponent, ulContainer, unDriver});
    return VRInputError_None;
}

EVRInputError CDriverComponents::CreateEyeTrackingComponent(uint32_t, Container ulContainer,
                                                            const char* pchName,
                                                            Handle* pulComponent) {
    InputComponent_t component{.eType = InputValueType_EyeTracking};
    Access_t access = BeginCreate(component, ulContainer, pchName, pulComponent);
    if (access.eError)
        return access.eError;
    // Unlike a pose, an existing component is not handed out again: the path is refused whatever
    // kind holds it. The lock from BeginCreate keeps the answer true until Add.
    if (access.pDevice->FindComponent(component.ulPath)) {
        LogWithLevel(
            LogLevel_Error,
            "[Driver Input] CreateEyeTrackingComponent failed: Component already exists\n");
        return VRInputError_PermissionDenied;
    }
    *pulComponent = Add(access, std::move(component));
    return WriteEyeTracking(access, {}, 0);
}

EVRInputError CDriverComponents::CreateSkeletonComponent(
    uint32_t, Container ulContainer, const char* pchName, const char* pchSkeletonPath,
    const char* pchBasePosePath, EVRSkeletalTrackingLevel eTrackingLevel,
    const VRBoneTransform_t* pGripLimit, uint32_t unGripLimitCount, Handle* pulComponent) {
    InputComponent_t component{.eType = InputValueType_Skeleton};
    Access_t access = BeginCreate(component, ulContainer, pchName, pulComponent);
    if (access.eError)
        return access.eError;

    pchSkeletonPath = EmptyIfNull(pchSkeletonPath);
    const DefaultSkeleton_t* pSkeleton = FindDefaultSkeleton(pchSkeletonPath);
    if (!pSkeleton)
        return RefuseSkeleton(FormatString("Invalid skeleton path: %s", pchSkeletonPath));
    if (const Error eError =
            ResolveSkeletonPaths(component, pchSkeletonPath, EmptyIfNull(pchBasePosePath)))
        return eError;
    // UpdateSkeletonComponent accepts exactly this many bones.
    component.unBoneCount = pSkeleton->nBoneCount;

    std::vector<VRBoneTransform_t> gripLimit;
    // For a skeleton of, say, 31 bones, a limit of 31 transforms is copied and one of 30 is
    // refused. A null pointer or a count of 0 takes the default grip limit for the same hand.
    if (!pGripLimit || unGripLimitCount == 0) {
        gripLimit = m_animations.GetHandPose(pSkeleton->bRightHand, HandPoseFrame_GripLimit);
    } else if (unGripLimitCount == component.unBoneCount) {
        gripLimit.assign(pGripLimit, pGripLimit + unGripLimitCount);
    } else {
        LogInfo("[Driver Input] CreateSkeletonComponent failed. Skeleton %s has %d bones, but grip "
                "limit was %d when trying to create component %s\n",
                pchSkeletonPath, pSkeleton->nBoneCount, unGripLimitCount, component.sName.c_str());
        return VRInputError_InvalidBoneCount;
    }
    // Only the default pose can come out empty, since a limit that was passed in has at least one
    // bone. The file is asked for again just to tell a missing file from a pose that could not be
    // evaluated.
    if (gripLimit.empty()) {
        return RefuseSkeleton(m_animations.LoadResource<CKeyframedDataResource>(k_pchHandPosesFile)
                                  ? "Failed when evaluating the pose."
                                  : FormatString("Could not find %s", k_pchHandPosesFile));
    }

    // Refers into the component, so it may be used only until Add moves the component away.
    const SkeletonValuePaths_t& paths = component.skeletonPaths;
    m_services.paths.SetArray<VRBoneTransform_t>(ulContainer, paths.ulGripLimit, gripLimit);
    m_services.paths.Set<int32_t>(ulContainer, paths.ulTrackingLevel, eTrackingLevel);
    *pulComponent = Add(access, std::move(component));
    // Stores the paths under which the bones are found. The bones themselves arrive with
    // UpdateSkeletonComponent.
    return WriteSkeleton(access);
}

// Builds paths from component.sName, so BeginCreate must have run. It stops at the first path
// without a handle; the handles before it are then filled in already, but the caller drops the
// component.
EVRInputError CDriverComponents::ResolveSkeletonPaths(InputComponent_t& component,
                                                      const char* pchSkeletonPath,
                                                      const char* pchBasePosePath) const {
    struct Part_t {
        const char* pchRole;
        std::string sPath;
        PathHandle_t& ulPath;
    };
    SkeletonValuePaths_t& paths = component.skeletonPaths;
    const Part_t parts[] = {
        {"skeleton", pchSkeletonPath, paths.ulSkeleton},
        {"base pose", pchBasePosePath, paths.ulBasePose},
        {"data", component.sName + "/data", paths.ulData},
        {"data", component.sName + "/without_controller_data", paths.ulDataWithoutController},
        {"grip_limit", component.sName + "/grip_limit", paths.ulGripLimit},
        {"tracking_level", component.sName + "/tracking_level", paths.ulTrackingLevel},
    };
    for (const Part_t& part : parts) {
        part.ulPath = m_services.paths.ToHandle(part.sPath);
        if (part.ulPath == k_ulInvalidPathHandle)
            return RefuseSkeleton(
                FormatString("Invalid %s path: %s", part.pchRole, part.sPath.c_str()));
    }
    return VRInputError_None;
}

EVRInputError CDriverComponents::CreatePoseComponent(uint32_t, Container ulContainer,
                                                     const char* pchName, Handle* pulComponent) {
    return CreatePose(ulContainer, pchName, pulComponent, k_noOffset, false);
}

// Lets the server and a driver share a path, with the driver having the last word. If the server
// made "/pose/tip" and a driver then asks for it, the driver gets the same handle and the pose
// counts as its own. The server's next attempt at that path is refused, so the driver's offset
// stays.
EVRInputError CDriverComponents::CreatePose(Container ulContainer, const char* pchName,
                                            Handle* pulComponent, const HmdMatrix34_t& offset,
                                            bool bAutomatic) {
    InputComponent_t component{.eType = InputValueType_Pose, .bAutomatic = bAutomatic};
    Access_t access = BeginCreate(component, ulContainer, pchName, pulComponent);
    if (access.eError)
        return access.eError;

    InputComponent_t* pExisting = access.pDevice->FindComponent(component.ulPath);
    // Comes before the test of the kind, so any component that is not automatic keeps its path.
    // CreatePoseComponentIfMissing takes this error as a normal outcome.
    if (pExisting && bAutomatic && !pExisting->bAutomatic)
        return VRInputError_PermissionDenied;
    if (!pExisting || pExisting->eType != InputValueType_Pose) {
        *pulComponent = Add(access, std::move(component));
        return WritePose(access, offset, 0);
    }

    access.pComponent = pExisting;
    pExisting->bAutomatic = bAutomatic;
    *pulComponent = pExisting->ulHandle;
    // An automatic pose takes the new offset, which may differ after a change of model. A driver's
    // request leaves the stored offset as it is until the driver updates it.
    return bAutomatic ? WritePose(access, offset, 0) : VRInputError_None;
}

void CDriverComponents::CreatePoseComponentIfMissing(Container ulContainer,
                                                     const std::string& sName,
                                                     const HmdMatrix34_t& offset) {
    Handle ulComponent = 0;
    const Error eError = CreatePose(ulContainer, sName.c_str(), &ulComponent, offset, true);
    if (eError == VRInputError_PermissionDenied) {
        LogInfo("[Driver Input] CreatePoseComponentIfMissing skipping existing component: %s.\n",
                sName.c_str());
    } else if (eError) {
        LogWithLevel(LogLevel_Error,
                     "[Driver Input] CreatePoseComponentIfMissing failed for %s because %s. Could "
                     "not set component value.\n",
                     sName.c_str(), EVRInputErrorToString(eError));
    }
}

void CDriverComponents::CreateAutomaticPoseComponents(Container ulContainer) {
    CreatePoseComponentIfMissing(ulContainer, "/pose/raw", k_noOffset);

    IVRRenderModels& models = m_services.renderModels;
    const std::string sModel =
        m_services.properties.GetString(ulContainer, Prop_RenderModelName_String);
    const char* pchModel = sModel.c_str();
    // Without a model the loop makes no pass, and only the fixed poses are made.
    const uint32_t unCount = sModel.empty() ? 0 : models.GetModelComponentCount(pchModel);
    // No button pressed and all axes at zero, so a part that moves is placed where it rests.
    const VRControllerState_t atRest{};
    // Ignores case, so a model's "Tip" rules out the default "tip" below.
    std::set<std::string, LessIgnoreCase_t> attachments;
    for (uint32_t unIndex = 0; unIndex < unCount; ++unIndex) {
        char szName[256];
        ComponentState_t state{};
        const uint32_t unSize =
            models.GetModelComponentName(pchModel, unIndex, szName, sizeof(szName));
        // Passes over a name that is missing or too long for the buffer, a component with a render
        // model of its own, which is a part to draw and no mere point of attachment, and one
        // without a state.
        if (unSize == 0 || unSize > sizeof(szName) ||
            models.GetModelComponentRenderModelName(pchModel, szName, nullptr, 0) != 0 ||
            !models.GetComponentStateForControllerState(pchModel, szName, &atRest, nullptr,
                                                        &state)) {
            continue;
        }
        CreatePoseComponentIfMissing(ulContainer, std::string("/pose/") + szName,
                                     state.xfComponentLocalToDevice);
        // Noted whatever became of the pose above, so the defaults below do not compete with a
        // point that the model has.
        attachments.insert(szName);
    }

    if (m_services.properties.Get<int32_t>(ulContainer, Prop_DeviceClass_Int32) !=
        TrackedDeviceClass_Controller) {
        return;
    }
    // A controller whose model lacks these points still gets them, without an offset from the
    // device.
    for (const char* pchName : {"tip", "grip"}) {
        if (!attachments.contains(pchName))
            CreatePoseComponentIfMissing(ulContainer, std::string("/pose/") + pchName, k_noOffset);
    }
}

VRInputComponentHandle_t
CDriverComponents::GetHapticComponentForDevice(TrackedDeviceIndex_t unDevice) {
    // An unknown device and one without haptics both give 0.
    InputDeviceInfo_t* pDevice = m_devices.FindDevice(unDevice);
    if (!pDevice)
        return 0;
    const std::scoped_lock lock(pDevice->mutex);
    return pDevice->ulFirstHapticComponent;
}
