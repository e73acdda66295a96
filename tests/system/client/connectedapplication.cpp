/*
 * Makes the test's own process an application of the running system, so that tests can move
 * devices and read back what a client sees. The constructor writes settings before SetUp runs the
 * base class and connects. Poses and events are polled from the client library, while requests are
 * counted from log files.
 */
#include "system/client/connectedapplication.h"

#include "vrcore/files.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

using namespace vr;

ConnectedApplication::ConnectedApplication() {
    SetSetting("lumetra", "startCompositorFromAppLaunch", false);
    SetSetting("lumetra", "startDashboardFromAppLaunch", false);
    SetSetting("lumetra", "debugProcessPipe", GetFileName(GetExecutablePath()));
}

void ConnectedApplication::SetUp() {
    RunningSystem::SetUp();
    Become(VRApplication_Background);
    ASSERT_TRUE(support::WaitFor(
        [] { return GetPose(TrackingUniverseStanding, k_unLeftHand + 1).bPoseIsValid; }));
}

void ConnectedApplication::Become(EVRApplicationType eType, const char* pchStartupInfo) {
    // Drops the current connection first, so interface pointers obtained before this call must be
    // fetched again.
    VR_ShutdownInternal();
    if (const EVRInitError eError = VR_Init(eType, pchStartupInfo))
        throw std::runtime_error(VR_GetVRInitErrorAsSymbol(eError));
}

std::string ConnectedApplication::OwnKey() {
    char key[k_unMaxApplicationKeyLength] = "";
    VRApplications()->GetApplicationKeyForProcess(os::GetCurrentProcessId(), key, sizeof(key));
    return key;
}

int ConnectedApplication::TakeRequestCount(VRMsgType eType) {
    // The trailing comma keeps type 12 from also matching type 120.
    const std::string sLine = FormatString("Sending packed message type %u,", eType);
    int nCount = 0;
    for (CDirIterator file(LogPath(), "appcore*"); file.Next();) {
        for (const std::string& sText : SplitString(ReadTextFile(LogPath(file.GetName())), '\n'))
            nCount += sText.find(sLine) != std::string::npos;
    }
    // Logs are reread whole, so the previous total is subtracted: totals of 5 and then 8 return 5
    // and then 3.
    return nCount - std::exchange(m_counted[eType], nCount);
}

TrackedDevicePose_t ConnectedApplication::GetPose(ETrackingUniverseOrigin eOrigin,
                                                  TrackedDeviceIndex_t unDevice) {
    PerDevice_t<TrackedDevicePose_t> poses;
    System().GetDeviceToAbsoluteTrackingPose(eOrigin, 0, poses.data(), poses.size());
    return poses[unDevice];
}

void ConnectedApplication::Place(TrackedDeviceIndex_t unDevice, const HmdVector3_t& position,
                                 float flYaw) {
    const auto [x, y, z] = position.v;
    ASSERT_EQ(DebugRequest(unDevice, FormatString("pose %f %f %f %f 0 0", x, y, z, flYaw)), "ok");
    // Waits on the position only, to within a millimetre; the yaw is not checked.
    ASSERT_TRUE(support::WaitFor(
        [&] { return testing::Value(GetPose(TrackingUniverseRaw, unDevice), IsAt(x, y, z)); }));
}

std::vector<VREvent_t> ConnectedApplication::DrainEvents(EVREventType eType) {
    std::vector<VREvent_t> events;
    // Events of other types are discarded, so a later call cannot find them.
    for (VREvent_t event; System().PollNextEvent(&event, sizeof(event));) {
        if (event.eType == eType)
            events.push_back(event);
    }
    return events;
}
