#include "trackhub/core/devices/deviceroles.h"

#include "vrcommon/math/matrix34.h"
#include "vrcommon/sharedstate/poses.h"

#include <algorithm>

using namespace vr;

namespace {

bool AffectsRoles(const VREventRecord_t& event) {
    switch (event.eType) {
    case VREvent_TrackedDeviceActivated:
    case VREvent_TrackedDeviceDeactivated:
    case VREvent_TrackersSectionSettingChanged:
        return true;
    case VREvent_PropertyChanged:
        return event.data.property.eProperty == Prop_ControllerRoleHint_Int32 ||
               event.data.property.eProperty == Prop_ControllerHandSelectionPriority_Int32 ||
               event.data.property.eProperty == Prop_ControllerType_String;
    default:
        return false;
    }
}

float GetDistanceRightOfHead(const TrackingState_t& state, TrackedDeviceIndex_t unDevice) {
    const PoseSample_t head = ReadShared(state.currentSamples[k_unTrackedDeviceIndex_Hmd]);
    const PoseSample_t device = ReadShared(state.currentSamples[unDevice]);
    if (!head.bPoseValid || !device.bPoseValid)
        return 0;
    const HmdMatrix34_t headFromDevice =
        Matrix34_InvertRigid(GetSampleTransform(head)) * GetSampleTransform(device);
    return Matrix34_GetTranslation(headFromDevice).v[0];
}

} // namespace

void CDeviceRoles::OnDeviceAdded(TrackedDeviceIndex_t unDevice, ETrackedDeviceClass eClass) {
    m_devices.push_back({unDevice, eClass});
    m_paths.OnDeviceAdded(unDevice);
    m_bStale = true;
}

void CDeviceRoles::ProcessEvent(const VREventRecord_t& event) {
    m_bStale |= AffectsRoles(event);
}

void CDeviceRoles::RunFrame() {
    KeepHandsPublished();
    if (!std::exchange(m_bStale, false))
        return;

    CDevicePaths::Assignment_t assignment;
    const auto Assign = [&](const std::string& sPath, TrackedDeviceIndex_t unDevice) {
        const auto IsTaken = [&](const auto& entry) { return entry.first == sPath; };
        if (unDevice != k_unTrackedDeviceIndexInvalid && std::ranges::none_of(assignment, IsTaken))
            assignment.emplace_back(sPath, unDevice);
    };

    std::vector<HandCandidate_t> candidates;
    for (Device_t& device : m_devices) {
        if (device.eClass == TrackedDeviceClass_GenericTracker)
            ApplyTrackerSetting(device);
        const bool bConnected = m_services.tracking.Lock()->devices[device.unIndex].bConnected;
        if (!bConnected && device.eClass != TrackedDeviceClass_HMD)
            continue;
        if (const std::string sPath = GetFixedUserPath(device); !sPath.empty())
            Assign(sPath, device.unIndex);
        else if (const auto candidate = GetHandCandidate(device))
            candidates.push_back(*candidate);
    }

    const Hands_t hands = SelectHands(candidates, m_hands);
    Assign("/user/hand/left", hands.unLeft);
    Assign("/user/hand/right", hands.unRight);
    Assign("/user/hand/secondary", hands.unLeft);
    Assign("/user/hand/primary", hands.unRight);
    m_paths.AssignUserPaths(assignment);
    PublishHands(hands);
}

std::string CDeviceRoles::GetFixedUserPath(const Device_t& device) const {
    if (device.eClass == TrackedDeviceClass_HMD)
        return "/user/head";
    if (m_services.GetProperty<std::string>(device.unIndex, Prop_ControllerType_String) ==
        "gamepad")
        return "/user/gamepad";
    switch (m_services.GetProperty<int32_t>(device.unIndex, Prop_ControllerRoleHint_Int32)) {
    case TrackedControllerRole_Treadmill:
        return "/user/treadmill";
    case TrackedControllerRole_Stylus:
        return "/user/stylus";
    default:
        return device.sTrackerPath;
    }
}

std::optional<HandCandidate_t> CDeviceRoles::GetHandCandidate(const Device_t& device) const {
    if (device.eClass != TrackedDeviceClass_Controller)
        return std::nullopt;
    HandCandidate_t candidate{
        .unDevice = device.unIndex,
        .eHint = static_cast<ETrackedControllerRole>(
            m_services.GetProperty<int32_t>(device.unIndex, Prop_ControllerRoleHint_Int32)),
        .nPriority = m_services.GetProperty<int32_t>(device.unIndex,
                                                     Prop_ControllerHandSelectionPriority_Int32)};
    candidate.flRightOfHead = GetDistanceRightOfHead(*m_services.tracking.Lock(), device.unIndex);
    return candidate;
}

/// The setting is "<user path>,<controller type>".
void CDeviceRoles::ApplyTrackerSetting(Device_t& tracker) {
    const auto sSerial =
        m_services.GetProperty<std::string>(tracker.unIndex, Prop_SerialNumber_String);
    const std::string sSetting = m_services.settings.GetStringValue("trackers", sSerial);
    if (sSetting == tracker.sTrackerSetting)
        return;
    if (std::exchange(tracker.sTrackerSetting, sSetting).empty()) {
        tracker.sOwnControllerType =
            m_services.GetProperty<std::string>(tracker.unIndex, Prop_ControllerType_String);
    }

    std::vector<std::string> fields = SplitString(sSetting, ',');
    if (fields.size() != 2 || !StringHasPrefix(fields[0], "/user/"))
        fields = {"", ""};
    tracker.sTrackerPath = fields[0];
    m_paths.SetBoundTrackerPath(tracker.unIndex, tracker.sTrackerPath);
    CPropertyAccessor(&m_services.properties)
        .SetString(m_services.GetContainer(tracker.unIndex), Prop_ControllerType_String,
                   fields[1].empty() ? tracker.sOwnControllerType : fields[1]);
    m_services.events.QueueEvent(VREvent_TrackedDeviceRoleChanged, tracker.unIndex);
}

/// Another process may have written over the hands in the block. Clients that read them meanwhile
/// read them again at the role change, as after a change of hands.
void CDeviceRoles::KeepHandsPublished() {
    {
        const auto pState = m_services.tracking.Lock();
        if (!pState.IsHeld() || (pState->unLeftHandDevice == m_hands.unLeft &&
                                 pState->unRightHandDevice == m_hands.unRight))
            return;
        pState->unLeftHandDevice = m_hands.unLeft;
        pState->unRightHandDevice = m_hands.unRight;
    }
    m_services.events.QueueSimpleEvent(VREvent_TrackedDeviceRoleChanged);
}

void CDeviceRoles::PublishHands(const Hands_t& hands) {
    if (std::exchange(m_hands, hands) == hands)
        return;
    {
        const auto pState = m_services.tracking.Lock();
        pState->unLeftHandDevice = hands.unLeft;
        pState->unRightHandDevice = hands.unRight;
    }
    m_services.events.QueueSimpleEvent(VREvent_TrackedDeviceRoleChanged);
}
