/*
 * Plays the server for drivers' hosts in tests. Settings, chaperone, event ring and tracking block
 * are real objects, while poses, events and announced or dropped devices only go into plain
 * members for a test to look at. The input half hands out handles and keeps the last value given
 * to each path. The records have no lock, so read them while no host is calling.
 */
#pragma once

#include "trackhub/drivers/driverinputserver.h"
#include "trackhub/drivers/driverserver.h"
#include "vrcommon/chaperone/chaperoneserver.h"
#include "vrcommon/drivers/drivermanager.h"
#include "vrcommon/perfstats/frametimingrings.h"
#include "vrcommon/settings/settingsmanager.h"
#include "vrcommon/sharedstate/eventring.h"
#include "vrcommon/sharedstate/trackingstate.h"

/// Keeps the boolean, scalar and haptic components by path. A handle is a place in `paths`, plus 1.
struct RecordingInput_t final : IDriverInputServer {
    using Error = vr::EVRInputError;
    using Handle = uint64_t;

    Error Create(const char* pchPath, Handle* pulComponent) {
        // The handle is the size after the push, so the first path gets 1 and 0 is never handed
        // out. A path created twice gets two handles, but both write to one entry in `values`.
        paths.push_back(pchPath);
        *pulComponent = paths.size();
        return vr::VRInputError_None;
    }
    Error Update(Handle ulComponent, float flValue) {
        // at() throws for a handle beyond the list, and for 0 as well, which wraps round to the
        // largest index. A path has no entry in `values` until its first update.
        values[paths.at(ulComponent - 1)] = flValue;
        return vr::VRInputError_None;
    }

    Error CreateBooleanComponent(uint32_t, Handle, const char* pchName, Handle* pul) override {
        return Create(pchName, pul);
    }
    Error CreateScalarComponent(uint32_t, Handle, const char* pchName, Handle* pul,
                                vr::EVRScalarType, vr::EVRScalarUnits) override {
        return Create(pchName, pul);
    }
    Error CreateHapticComponent(uint32_t, Handle, const char* pchName, Handle* pul) override {
        return Create(pchName, pul);
    }
    Error UpdateBooleanComponent(uint32_t, Handle ul, bool bValue, double) override {
        // Booleans are kept as 1 and 0.
        return Update(ul, bValue);
    }
    Error UpdateScalarComponent(uint32_t, Handle ul, float flValue, double) override {
        return Update(ul, flValue);
    }

    // Skeletons, poses and eyes are refused on create and on update, and the caller's handle is
    // left as it was.
    Error CreateSkeletonComponent(uint32_t, Handle, const char*, const char*, const char*,
                                  vr::EVRSkeletalTrackingLevel, const vr::VRBoneTransform_t*,
                                  uint32_t, Handle*) override {
        return vr::VRInputError_WrongType;
    }
    Error UpdateSkeletonComponent(uint32_t, Handle, vr::EVRSkeletalMotionRange,
                                  const vr::VRBoneTransform_t*, uint32_t) override {
        return vr::VRInputError_WrongType;
    }
    Error CreatePoseComponent(uint32_t, Handle, const char*, Handle*) override {
        return vr::VRInputError_WrongType;
    }
    Error UpdatePoseComponent(uint32_t, Handle, const vr::HmdMatrix34_t*, double) override {
        return vr::VRInputError_WrongType;
    }
    Error CreateEyeTrackingComponent(uint32_t, Handle, const char*, Handle*) override {
        return vr::VRInputError_WrongType;
    }
    Error UpdateEyeTrackingComponent(uint32_t, Handle, const vr::EyeTrackingData_t*,
                                     double) override {
        return vr::VRInputError_WrongType;
    }

    // 0 means no component, as handles start at 1.
    Handle GetHapticComponentForDevice(vr::TrackedDeviceIndex_t) override { return 0; }

    std::vector<std::string> paths;
    std::map<std::string, float> values;
};

/// Real shared blocks and settings, and a record of what has got past the drivers' hosts.
struct RecordingServer_t final : IDriverServer {
    // The manager is only referred to, so it must outlive this.
    explicit RecordingServer_t(CDriverManager& driverManager) : drivers(driverManager) {}

    CDriverManager& GetDriverManager() override { return drivers; }
    CSettingsManager& GetSettingsManager() override { return settings; }
    vr::IVRChaperoneServerDriver& GetChaperoneServerDriver() override { return chaperone; }
    IDriverInputServer* GetDriverInputServer() override { return &input; }
    const CReadOnlySharedBlock<EventRing_t>& GetEventBlock() override { return ring.GetBlock(); }
    const CReadOnlySharedBlock<TrackingState_t>& GetTrackingBlock() override { return tracking; }
    // The reader runs before this returns, on `timings`, which a test can fill in first.
    void ReadFrameTimings(const std::function<void(const FrameTimingRings_t&)>& reader) override {
        reader(timings);
    }
    bool IsShuttingDown() override { return false; }
    bool IsTrackingStateReady() override { return true; }
    bool IsPastDriverFrameDeadline() override { return bPastDeadline; }

    // Accepts a device even if it was announced before. The pointer is kept as it came, and
    // nothing here owns or frees the object.
    bool AddPendingTrackedDevice(uint32_t, const std::string&, vr::ETrackedDeviceClass,
                                 void* pDriverObject) override {
        announced.push_back(pDriverObject);
        return true;
    }
    void DropPendingTrackedDevices(uint32_t unDriver) override { dropped.push_back(unDriver); }
    void OnDriverPoseUpdated(uint32_t, vr::TrackedDeviceIndex_t, const vr::DriverPose_t&) override {
        ++nPoses;
    }
    // Shares one list with QueueSimpleEvent, so `events` shows the order in which both kinds came,
    // but not their device or data.
    void OnVendorSpecificEvent(uint32_t, vr::TrackedDeviceIndex_t, vr::EVREventType eType,
                               const vr::VREventData_t&, double) override {
        events.push_back(eType);
    }
    void QueueSimpleEvent(vr::EVREventType eType, vr::TrackedDeviceIndex_t, double,
                          uint32_t) override {
        events.push_back(eType);
    }
    void SendVsyncEvent(double) override {}
    void SetHmdEyeToHead(const vr::HmdMatrix34_t&, const vr::HmdMatrix34_t&) override {}
    void SetHmdProjectionRaw(const vr::HmdRect2_t&, const vr::HmdRect2_t&) override {}
    void SetHmdRecommendedRenderTargetSize(uint32_t, uint32_t) override {}

    CDriverManager& drivers;
    CSettingsManager settings;
    CVRChaperoneServer chaperone;
    RecordingInput_t input;
    CEventRingWriter ring;
    // Nothing in this struct calls Init on it, so that is up to whoever makes the server.
    CSharedBlock<TrackingState_t> tracking;
    FrameTimingRings_t timings{};
    // A test sets this to make the hosts see a missed deadline.
    bool bPastDeadline = false;

    // Counts the poses of all devices together; their contents are dropped.
    int nPoses = 0;
    std::vector<uint32_t> events;
    std::vector<void*> announced;
    std::vector<uint32_t> dropped;
};
