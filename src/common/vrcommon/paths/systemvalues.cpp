#include "vrcommon/paths/systemvalues.h"

#include "tandril/containerhandles.h"
#include "tandril/propertyaccessor.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/paths/lazypathhandle.h"
#include "vrcore/timer.h"

using namespace vr;

namespace {

constinit CLazyPathHandle g_dashboardVisible("/dashboard/visible");
constinit CLazyPathHandle g_dashboardHeadPose("/dashboard_head_pose_from_standing");
constinit CLazyPathHandle g_clientHandlesDashboard("/client_will_handle_dashboard_state");
constinit CLazyPathHandle g_streamingOnDemand("/client_streaming_mode_on_demand");
constinit CLazyPathHandle g_linkEnvironment("/is_link_environment");
constinit CLazyPathHandle g_linkPacketTime("/link_stream_packet_time");
constinit CLazyPathHandle g_deviceWasDrawn("/device_was_drawn");
constinit CLazyPathHandle g_firstRunExperience("/quarn/oobe");

CPathAccessor Paths() {
    return CPathAccessor(vr_internal::VRPaths());
}

template <class T>
T GetSystemValue(const CLazyPathHandle& path) {
    return Paths().Get<T>(k_ulRootPathContainer, path.Get());
}

} // namespace

bool IsDashboardVisible() {
    return GetSystemValue<bool>(g_dashboardVisible);
}

ETrackedPropertyError SetDashboardVisible(bool bVisible) {
    return Paths().Set(k_ulRootPathContainer, g_dashboardVisible.Get(), bVisible);
}

void SetDashboardHeadPoseFromStanding(const HmdMatrix34_t& pose) {
    Paths().Set(k_ulRootPathContainer, g_dashboardHeadPose.Get(), pose);
}

void ClearDashboardHeadPoseFromStanding() {
    Paths().Erase(k_ulRootPathContainer, g_dashboardHeadPose.Get());
}

bool GetClientWillHandleDashboardState() {
    return GetSystemValue<bool>(g_clientHandlesDashboard);
}

bool GetClientStreamingModeOnDemand() {
    return GetSystemValue<bool>(g_streamingOnDemand);
}

int32_t GetLinkEnvironment() {
    return GetSystemValue<int32_t>(g_linkEnvironment);
}

bool IsLinkStreamActive() {
    const auto nPacketTicks = static_cast<int64_t>(GetSystemValue<uint64_t>(g_linkPacketTime));
    return nPacketTicks > GetTicks() - GetTicksPerSecond();
}

bool WasDeviceDrawn(TrackedDeviceIndex_t unDevice) {
    const CPropertyAccessor properties(vr_internal::VRProperties());
    return Paths().Get<bool>(properties.TrackedDeviceToPropertyContainer(unDevice),
                             g_deviceWasDrawn.Get());
}

ETrackedPropertyError SetDeviceWasDrawn(TrackedDeviceIndex_t unDevice, bool bDrawn) {
    const CPropertyAccessor properties(vr_internal::VRProperties());
    return Paths().Set(properties.TrackedDeviceToPropertyContainer(unDevice),
                       g_deviceWasDrawn.Get(), bDrawn);
}

bool IsFirstRunExperienceRunning() {
    return GetSystemValue<bool>(g_firstRunExperience);
}
