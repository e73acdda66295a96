#include "trackhub/input/devices/inputdevices.h"

#include "vrcommon/names/enumnames.h"
#include "vrcommon/paths/pathmanagerserver.h"
#include "vrcommon/properties/containerhandles.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"

using namespace vr;

namespace {

constexpr char k_pchBestAliasPath[] = "/best_alias_path";

/// Best first.
constexpr const char* k_preferredAliases[] = {"/user/head",       "/user/hand/left",
                                              "/user/hand/right", "/user/gamepad",
                                              "/user/treadmill",  "/user/stylus"};

constexpr uint32_t k_unClaimedSourcePriority = 1;

EInputComponentKind GetComponentKind(EInputValueType eType) {
    switch (eType) {
    case InputValueType_Boolean:
        return InputComponentKind_Boolean;
    case InputValueType_Scalar:
        return InputComponentKind_Scalar;
    case InputValueType_Pose:
        return InputComponentKind_Pose;
    case InputValueType_Skeleton:
        return InputComponentKind_Skeleton;
    case InputValueType_EyeTracking:
        return InputComponentKind_EyeTracking;
    default:
        return InputComponentKind_Haptic;
    }
}

InputComponentDesc_t MakeDescription(const InputDeviceInfo_t& device,
                                     const InputComponent_t& component) {
    return {.eKind = GetComponentKind(component.eType),
            .ulComponent = component.ulHandle,
            .ulFullPath = component.ulFullPath,
            .ulInputSource = component.ulInputSource,
            .ulContainer = device.ulContainer,
            .ulDevicePath = device.ulDevicePath,
            .ulComponentPath = component.ulPath,
            .ulSkeleton = component.skeletonPaths.ulSkeleton,
            .unBoneCount = component.unBoneCount};
}

bool IsAtOrBelow(std::string_view svPath, std::string_view svParent) {
    return StringHasPrefix(svPath, svParent) &&
           (svPath.size() == svParent.size() || svPath[svParent.size()] == '/');
}

} // namespace

CInputDevices::CInputDevices(const InputServices_t& services) : m_services(services) {
    for (uint32_t unDevice = 0; unDevice < m_devices.size(); ++unDevice)
        m_devices[unDevice].ulContainer =
            MakeContainerHandle(ContainerKind_TrackedDevice, unDevice);
}

CInputDevices::~CInputDevices() {
    m_services.pathManager.RemoveAliasPathListener(this);
}

bool CInputDevices::Init() {
    if (!m_state.Init())
        return false;
    m_services.pathManager.AddAliasPathListener(this);

    // A client of the previous server may have kept the block alive, with that server's handles.
    const auto pState = m_state.Lock();
    pState->unComponentCount = 0;
    pState->unSourcePriorityCount = 0;
    return true;
}

InputDeviceInfo_t* CInputDevices::GetDeviceInputInfo(PropertyContainerHandle_t ulContainer) {
    const TrackedDeviceIndex_t unDevice = PropertyContainerToDeviceIndex(ulContainer);
    if (unDevice == k_unTrackedDeviceIndexInvalid)
        return nullptr;
    m_devices[unDevice].bKnown = true;
    return &m_devices[unDevice];
}

InputDeviceInfo_t* CInputDevices::FindDevice(TrackedDeviceIndex_t unDevice) {
    const bool bKnown = unDevice < m_devices.size() && m_devices[unDevice].bKnown;
    return bKnown ? &m_devices[unDevice] : nullptr;
}

InputComponent_t& CInputDevices::AddComponent(InputDeviceInfo_t& device,
                                              InputComponent_t component) {
    const uint64_t ulDevice = GetContainerNumber(device.ulContainer);
    component.ulHandle = ulDevice << 32 | (device.components.size() + 1);
    QualifyPaths(device, component);
    if (const auto pState = m_state.Lock(); pState->unComponentCount < pState->components.size()) {
        component.tableIndex = pState->unComponentCount++;
        pState->components[*component.tableIndex] = MakeDescription(device, component);
    }
    return device.components[component.ulHandle] = component;
}

void CInputDevices::UpdateInputSourceHandles(const Json::Value& profile) {
    for (const std::string& sSource : JsonGetObject(profile, "input_source").getMemberNames()) {
        const PathHandle_t ulSource = m_services.paths.ToHandle(sSource);
        if (ulSource == k_ulInvalidPathHandle)
            continue;
        ForEachDevice([&](InputDeviceInfo_t& device) {
            for (auto& [ulHandle, component] : device.components) {
                if (!IsAtOrBelow(component.sName, sSource))
                    continue;
                component.ulInputSource = ulSource;
                Describe(device, component);
            }
        });
    }
}

void CInputDevices::SetClaimedSources(const std::set<PathHandle_t>& sources) {
    if (sources == m_claimedSources)
        return;
    m_claimedSources = sources;

    const auto pState = m_state.Lock();
    uint32_t unCount = 0;
    for (const PathHandle_t ulSource : sources) {
        if (unCount < pState->sourcePriorities.size())
            pState->sourcePriorities[unCount++] = {ulSource, k_unClaimedSourcePriority};
    }
    pState->unSourcePriorityCount = unCount;
}

void CInputDevices::AliasPathAdded(PathHandle_t ulAliasPath, PropertyContainerHandle_t,
                                   uint64_t ulDevice) {
    InputDeviceInfo_t* pDevice = GetDeviceInputInfo(ulDevice);
    if (!pDevice)
        return;
    const PathHandle_t ulBest = GetBestAliasPath(ulDevice);
    const std::scoped_lock lock(pDevice->mutex);
    if (pDevice->ulDevicePath == ulBest)
        return;
    m_services.paths.Set<uint64_t>(ulDevice, k_pchBestAliasPath, ulBest);
    SetDevicePath(*pDevice, ulAliasPath, "AliasPathAdded");
}

void CInputDevices::AliasPathRemoved(PathHandle_t ulAliasPath, PropertyContainerHandle_t,
                                     uint64_t ulDevice) {
    InputDeviceInfo_t* pDevice = GetDeviceInputInfo(ulDevice);
    if (!pDevice)
        return;
    const std::scoped_lock lock(pDevice->mutex);
    if (pDevice->ulDevicePath != ulAliasPath)
        return;
    m_services.paths.Erase(ulDevice, k_pchBestAliasPath);
    SetDevicePath(*pDevice, k_ulInvalidPathHandle, "AliasPathRemoved");
}

PathHandle_t CInputDevices::GetBestAliasPath(PropertyContainerHandle_t ulDevice) const {
    const CPathAccessor& paths = m_services.paths;
    for (const char* pchAlias : k_preferredAliases) {
        if (paths.Get<uint64_t>(k_ulRootPathContainer, pchAlias) == ulDevice)
            return paths.ToHandle(pchAlias);
    }
    const auto ulTrackerPath = paths.Get<uint64_t>(ulDevice, "/bound_tracker_path");
    return ulTrackerPath ? ulTrackerPath : paths.Get<uint64_t>(ulDevice, "/device_path");
}

void CInputDevices::SetDevicePath(InputDeviceInfo_t& device, PathHandle_t ulPath,
                                  const char* pchCause) {
    device.ulDevicePath = ulPath;
    const int64_t nNow = GetTicks();
    for (auto& [ulHandle, component] : device.components) {
        QualifyPaths(device, component);
        Describe(device, component);
        if (component.eType == InputValueType_Haptic)
            continue;

        // Components may share a path, so only the container knows the newest value.
        InputValue_t value{};
        const PropertyInfo_t info =
            m_services.paths.Read(device.ulContainer, component.ulPath, &value, sizeof(value));
        if (info.eError != TrackedProp_Success || info.unTag != k_unInputValuePropertyTag) {
            LogWithLevel(LogLevel_Error,
                         "[Input] %s failed. Invalid value tag type (%u) or access error (%s)\n",
                         pchCause, info.unTag, ETrackedPropertyErrorToString(info.eError));
            continue;
        }
        value.ulFullPath = component.ulFullPath;
        value.nTimeTicks = nNow;
        if (component.eType == InputValueType_Skeleton)
            value.skeleton = component.qualifiedSkeletonPaths;
        m_services.paths.Set(device.ulContainer, component.ulPath, value);
    }
}

void CInputDevices::QualifyPaths(const InputDeviceInfo_t& device,
                                 InputComponent_t& component) const {
    const auto Qualify = [&](PathHandle_t ulPath) {
        return m_services.pathManager.ConcatenatePaths(device.ulDevicePath, ulPath);
    };
    component.ulFullPath = Qualify(component.ulPath);
    if (component.eType != InputValueType_Skeleton)
        return;

    const SkeletonValuePaths_t& own = component.skeletonPaths;
    component.qualifiedSkeletonPaths = {
        own.ulSkeleton,           Qualify(own.ulData),     Qualify(own.ulDataWithoutController),
        Qualify(own.ulGripLimit), Qualify(own.ulBasePose), Qualify(own.ulTrackingLevel)};
}

void CInputDevices::Describe(const InputDeviceInfo_t& device, const InputComponent_t& component) {
    if (component.tableIndex)
        m_state.Lock()->components[*component.tableIndex] = MakeDescription(device, component);
}
