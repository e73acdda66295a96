#include "trackhub/drivers/trackhubdriverhost.h"

#include "tandril/propertyaccessor.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/drivers/drivermanager.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/perfstats/frametimingrings.h"
#include "vrcommon/sharedstate/poses.h"
#include "vrcore/strings.h"
#include "vrcore/timer.h"

#include <bit>
#include <cmath>

using namespace vr;

namespace {

/// For a number, vector or quaternion of doubles. An infinity becomes a NaN in the first product.
template <class Value>
bool IsFinite(const Value& value) {
    const auto numbers = std::bit_cast<std::array<double, sizeof(Value) / sizeof(double)>>(value);
    return std::ranges::all_of(numbers, [](double flNumber) { return std::isfinite(flNumber); });
}

/// The name of the first field that is not made of numbers; null when all are.
const char* FindNaN(const DriverPose_t& pose) {
    const std::pair<const char*, bool> fields[] = {
        {"pose.qRotation", IsFinite(pose.qRotation)},
        {"pose.qDriverFromHeadRotation", IsFinite(pose.qDriverFromHeadRotation)},
        {"pose.qWorldFromDriverRotation", IsFinite(pose.qWorldFromDriverRotation)},
        {"pose.vAcceleration", IsFinite(pose.vAcceleration)},
        {"pose.vVelocity", IsFinite(pose.vVelocity)},
        {"pose.vPosition", IsFinite(pose.vPosition)},
        {"pose.vAngularVelocity", IsFinite(pose.vAngularVelocity)},
        {"pose.vAngularAcceleration", IsFinite(pose.vAngularAcceleration)},
        {"pose.vDriverFromHeadTranslation", IsFinite(pose.vDriverFromHeadTranslation)},
        {"pose.vWorldFromDriverTranslation", IsFinite(pose.vWorldFromDriverTranslation)},
        {"pose.timeOffset", IsFinite(pose.timeOffset)},
    };
    for (const auto& [pchName, bFinite] : fields) {
        if (!bFinite)
            return pchName;
    }
    return nullptr;
}

bool MayDriversRaise(EVREventType eType) {
    switch (eType) {
    case VREvent_LensDistortionChanged:
    case VREvent_WirelessDisconnect:
    case VREvent_WirelessReconnect:
    case VREvent_DriverRequestedQuit:
    case VREvent_InvalidateSwapTextureSets:
    case VREvent_MCImageUpdated:
    case VREvent_Compositor_DisplayReconnected:
    case VREvent_Compositor_RequestDisconnectReconnect:
        return true;
    default:
        return eType >= VREvent_VendorSpecific_Reserved_Start &&
               eType <= VREvent_VendorSpecific_Reserved_End;
    }
}

bool CheckIsHeadset(const char* pchOperation, TrackedDeviceIndex_t unDevice) {
    if (unDevice != k_unTrackedDeviceIndex_Hmd)
        LogWithLevel(LogLevel_Error, "%s for invalid HMD ID %u\n", pchOperation, unDevice);
    return unDevice == k_unTrackedDeviceIndex_Hmd;
}

/// Null erases the value.
void WriteRestartValue(const char* pchPath, const char* pchValue) {
    const CPathAccessor paths(vr_internal::VRPaths());
    if (pchValue)
        paths.SetString(k_ulRootPathContainer, pchPath, pchValue);
    else
        paths.Erase(k_ulRootPathContainer, pchPath);
}

} // namespace

CTrackHubDriverHostLatest::CTrackHubDriverHostLatest(IDriverServer& server, uint32_t unDriver)
    : m_server(server), m_unDriver(unDriver), m_events(server.GetEventBlock(), unDriver) {}

const char* CTrackHubDriverHostLatest::GetDriverName() const {
    return m_server.GetDriverManager().GetDriverName(m_unDriver).c_str();
}

bool CTrackHubDriverHostLatest::TrackedDeviceAdded(const char* pchSerial,
                                                   ETrackedDeviceClass eClass,
                                                   ITrackedDeviceServerDriver* pDevice) {
    if (!pchSerial || !*pchSerial) {
        LogWithLevel(LogLevel_Warning,
                     "Driver '%s' attempted to add tracked device with no serial number\n",
                     GetDriverName());
        return false;
    }
    return m_server.AddPendingTrackedDevice(m_unDriver, pchSerial, eClass, pDevice);
}

void CTrackHubDriverHostLatest::TrackedDevicePoseUpdated(TrackedDeviceIndex_t unDevice,
                                                         const DriverPose_t& pose,
                                                         uint32_t unPoseSize) {
    if (unPoseSize != sizeof(DriverPose_t)) {
        LogWithLevel(LogLevel_Error,
                     "TrackedDevicePoseUpdated called from driver %u with pose size %u when only "
                     "%u is supported\n",
                     m_unDriver, unPoseSize, uint32_t{sizeof(DriverPose_t)});
        return;
    }
    if (!MayReportPose(unDevice))
        return;
    if (const char* pchField = pose.bPoseValid ? FindNaN(pose) : nullptr) {
        LogWithLevel(LogLevel_Warning,
                     "%s contains one or more NaNs. Discarding pose for %u from %s", pchField,
                     unDevice, GetDriverName());
        return;
    }
    m_server.OnDriverPoseUpdated(m_unDriver, unDevice, pose);
}

bool CTrackHubDriverHostLatest::MayReportPose(TrackedDeviceIndex_t unDevice) const {
    if (unDevice >= k_unMaxTrackedDeviceCount) {
        LogWithLevel(LogLevel_Error, "PoseUpdated for invalid object ID %d\n", unDevice);
        return false;
    }
    const CDriverManager& drivers = m_server.GetDriverManager();
    const int32_t nOwner = drivers.GetDeviceOwner(unDevice);
    if (nOwner == static_cast<int32_t>(m_unDriver))
        return true;
    LogWithLevel(LogLevel_Error,
                 "PoseUpdated from driver %s (%d) for device index %d which is owned by driver %s "
                 "(%d)\n",
                 GetDriverName(), m_unDriver, unDevice, drivers.GetDriverName(nOwner).c_str(),
                 nOwner);
    return false;
}

void CTrackHubDriverHostLatest::VendorSpecificEvent(TrackedDeviceIndex_t unDevice,
                                                    EVREventType eType, const VREventData_t& data,
                                                    double flTimeOffset) {
    if (!MayDriversRaise(eType)) {
        LogWithLevel(LogLevel_Error, "VendorSpecificEvent %u outside of reserved range\n", eType);
    } else if (m_server.GetDriverManager().GetDeviceOwner(unDevice) !=
               static_cast<int32_t>(m_unDriver)) {
        LogWithLevel(LogLevel_Error,
                     "VendorSpecificEvent %u for tracked device index not owned by driver\n",
                     eType);
    } else {
        m_server.OnVendorSpecificEvent(m_unDriver, unDevice, eType, data, flTimeOffset);
    }
}

bool CTrackHubDriverHostLatest::PollNextEvent(VREvent_t* pEvent, uint32_t unEventSize) {
    return m_server.IsTrackingStateReady() && !m_server.IsPastDriverFrameDeadline() &&
           m_events.PollNextEvent(pEvent, unEventSize);
}

void CTrackHubDriverHostLatest::GetRawTrackedDevicePoses(float flSecondsFromNow,
                                                         TrackedDevicePose_t* pPoses,
                                                         uint32_t unCount) {
    const double flTime = GetSecondsSinceStart() + flSecondsFromNow;
    const SampleSources_t sources{.bHistory = flSecondsFromNow < 0};
    const auto state = m_server.GetTrackingBlock().Lock();
    for (TrackedDeviceIndex_t unDevice = 0; pPoses && unDevice < unCount; ++unDevice) {
        TrackedDevicePose_t& pose = pPoses[unDevice];
        if (state && unDevice < k_unMaxTrackedDeviceCount) {
            pose = ComputePredictedPose(flTime, k_identityMatrix34, state->devices[unDevice],
                                        FindPoseSampleForTime(*state, unDevice, flTime, sources));
        } else {
            pose.eTrackingResult = TrackingResult_Uninitialized;
            pose.bPoseIsValid = false;
            pose.bDeviceConnected = false;
        }
    }
}

void CTrackHubDriverHostLatest::RestartRequest(const char* pchReason, const char* pchExecutable,
                                               const char* pchArguments,
                                               const char* pchWorkingDirectory) {
    WriteRestartValue("/restart/source", GetDriverName());
    WriteRestartValue("/restart/reason", pchReason && *pchReason ? pchReason : nullptr);
    if (pchExecutable && !(pchArguments && pchWorkingDirectory)) {
        LogInfo("RestartRequest requires arguments and a working directory when an executable is "
                "specified.\n");
        return;
    }
    WriteRestartValue("/restart/executable", pchExecutable);
    WriteRestartValue("/restart/arguments", pchExecutable ? pchArguments : nullptr);
    WriteRestartValue("/restart/working_directory", pchExecutable ? pchWorkingDirectory : nullptr);
    m_server.QueueSimpleEvent(VREvent_RestartRequested, k_unTrackedDeviceIndexInvalid);
}

uint32_t CTrackHubDriverHostLatest::GetCompositorFrameTimings(FrameTiming_t* pTimings,
                                                              uint32_t unCount) {
    uint32_t unFilled = 0;
    m_server.ReadFrameTimings([&](const FrameTimingRings_t& rings) {
        unFilled = rings.local.CopyNewest(pTimings, unCount);
    });
    return unFilled;
}

void CTrackHubDriverHostLatest::SetDisplayEyeToHead(TrackedDeviceIndex_t unDevice,
                                                    const HmdMatrix34_t& left,
                                                    const HmdMatrix34_t& right) {
    if (CheckIsHeadset("SetDisplayEyeToHead", unDevice))
        m_server.SetHmdEyeToHead(left, right);
}

void CTrackHubDriverHostLatest::SetDisplayProjectionRaw(TrackedDeviceIndex_t unDevice,
                                                        const HmdRect2_t& left,
                                                        const HmdRect2_t& right) {
    if (CheckIsHeadset("SetDisplayProjectionRaw", unDevice))
        m_server.SetHmdProjectionRaw(left, right);
}

void CTrackHubDriverHostLatest::SetRecommendedRenderTargetSize(TrackedDeviceIndex_t unDevice,
                                                               uint32_t unWidth,
                                                               uint32_t unHeight) {
    if (CheckIsHeadset("SetRecommendedRenderTargetSize", unDevice))
        m_server.SetHmdRecommendedRenderTargetSize(unWidth, unHeight);
}
