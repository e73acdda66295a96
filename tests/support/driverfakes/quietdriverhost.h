/*
 * Answers each driver host call at once with a fixed value or does nothing at all. No call stores
 * its arguments or writes through a pointer that it is given, so an override of one call has no
 * state to share with the rest.
 */
#pragma once

#include "tandril/driverhost.h"

/// The server's host, which accepts every device and keeps nothing, raises no event and never
/// exits. A test's host overrides the calls it records.
class CQuietDriverHost : public vr::ITrackHubDriverHost {
public:
    bool TrackedDeviceAdded(const char*, vr::ETrackedDeviceClass,
                            vr::ITrackedDeviceServerDriver*) override {
        // Accepting does not call Activate on the device, so it learns no index unless an override
        // activates it.
        return true;
    }
    void TrackedDevicePoseUpdated(vr::TrackedDeviceIndex_t, const vr::DriverPose_t&,
                                  uint32_t) override {}
    void VsyncEvent(double) override {}
    void VendorSpecificEvent(vr::TrackedDeviceIndex_t, vr::EVREventType, const vr::VREventData_t&,
                             double) override {}
    bool IsServerExiting() override { return false; }
    // The false ends a driver's polling loop on its first pass, with the event left unwritten.
    bool PollNextEvent(vr::VREvent_t*, uint32_t) override { return false; }
    // The pose array keeps what the caller had in it.
    void GetRawTrackedDevicePoses(float, vr::TrackedDevicePose_t*, uint32_t) override {}
    void RestartRequest(const char*, const char*, const char*, const char*) override {}
    uint32_t GetCompositorFrameTimings(vr::FrameTiming_t*, uint32_t) override { return 0; }
    void SetDisplayEyeToHead(vr::TrackedDeviceIndex_t, const vr::HmdMatrix34_t&,
                             const vr::HmdMatrix34_t&) override {}
    void SetDisplayProjectionRaw(vr::TrackedDeviceIndex_t, const vr::HmdRect2_t&,
                                 const vr::HmdRect2_t&) override {}
    void SetRecommendedRenderTargetSize(vr::TrackedDeviceIndex_t, uint32_t, uint32_t) override {}
};
