/*
 * Gives one driver the calls through which it announces devices, reports poses, events and display
 * geometry, and asks for events, poses and frame timings. Vsync reports and the shutdown question
 * go straight to the shared server; the other calls are defined out of line. The driver number
 * given at construction stays with the host, so the driver does not pass it with its calls.
 */
#pragma once

#include "tandril/driverhost.h"
#include "trackhub/drivers/driverserver.h"
#include "vrcommon/drivers/drivereventreader.h"

/// One driver's host. It checks what the driver reports before the server sees it.
class CTrackHubDriverHostLatest final : public vr::ITrackHubDriverHost {
public:
    CTrackHubDriverHostLatest(IDriverServer& server, uint32_t unDriver);

    bool TrackedDeviceAdded(const char* pchSerial, vr::ETrackedDeviceClass eClass,
                            vr::ITrackedDeviceServerDriver* pDevice) override;
    void TrackedDevicePoseUpdated(vr::TrackedDeviceIndex_t unDevice, const vr::DriverPose_t& pose,
                                  uint32_t unPoseSize) override;
    // Just the time offset goes on: the server is not told which driver sent it.
    void VsyncEvent(double flTimeOffset) override { m_server.SendVsyncEvent(flTimeOffset); }
    void VendorSpecificEvent(vr::TrackedDeviceIndex_t unDevice, vr::EVREventType eType,
                             const vr::VREventData_t& data, double flTimeOffset) override;
    // Asked of the server at each call and not stored, so a change shows at once.
    bool IsServerExiting() override { return m_server.IsShuttingDown(); }
    bool PollNextEvent(vr::VREvent_t* pEvent, uint32_t unEventSize) override;
    void GetRawTrackedDevicePoses(float flSecondsFromNow, vr::TrackedDevicePose_t* pPoses,
                                  uint32_t unCount) override;
    void RestartRequest(const char* pchReason, const char* pchExecutable, const char* pchArguments,
                        const char* pchWorkingDirectory) override;
    uint32_t GetCompositorFrameTimings(vr::FrameTiming_t* pTimings, uint32_t unCount) override;
    void SetDisplayEyeToHead(vr::TrackedDeviceIndex_t unDevice, const vr::HmdMatrix34_t& left,
                             const vr::HmdMatrix34_t& right) override;
    void SetDisplayProjectionRaw(vr::TrackedDeviceIndex_t unDevice, const vr::HmdRect2_t& left,
                                 const vr::HmdRect2_t& right) override;
    void SetRecommendedRenderTargetSize(vr::TrackedDeviceIndex_t unDevice, uint32_t unWidth,
                                        uint32_t unHeight) override;

private:
    bool MayReportPose(vr::TrackedDeviceIndex_t unDevice) const;
    const char* GetDriverName() const;

    // Bound for the host's whole life, so the server has to outlive it.
    IDriverServer& m_server;
    uint32_t m_unDriver;
    // Held by value, so each driver's host has a reader of its own.
    CDriverEventReader m_events;
};
