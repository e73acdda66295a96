#pragma once

#include "tethra/driver_tethra/link/trlrecord.h"

#include "tandril/events.h"
#include "tandril/tracking.h"

#include <cstdint>

/// What drives one hand: 0 a controller, 1 the hand tracker.
enum ETRLHandDeviceKind : uint8_t {
    TRLHandDeviceKind_Controller = 0,
    TRLHandDeviceKind_HandTracking = 1,
};

/// The hands, as the tracking record and the pose slots name them.
enum ETRLHand : uint8_t {
    TRLHand_Left = 0,
    TRLHand_Right = 1,
};
inline constexpr int k_nTRLHandCount = 2;

/// A controller or a hand-tracking device of one hand, as the session server switches between
/// them. Both kinds exist for both hands from the start; one of each hand is active.
class ITRLHandDevice {
public:
    virtual ~ITRLHandDevice() = default;

    virtual ETRLHandDeviceKind GetKind() const = 0;
    virtual bool IsActivated() const = 0;
    /// Server's frame thread, for every host event.
    virtual void OnHostEvent(const vr::VREvent_t& event) = 0;
    /// A tracking record with the hand's pose as the pose intake assembled it. Receive thread.
    virtual void OnTrackingInput(const TRLRecord_t& record, const vr::DriverPose_t& pose) = 0;
    /// A hand record (type 23) for this hand, whole as it arrived; the device checks its length.
    /// A controller ignores it.
    virtual void OnHandRecord(const TRLRecord_t& record) = 0;
    /// Connected, but its pose is not valid: it is about to become the hand's device.
    virtual void PostPoseUnavailable() = 0;
    /// Not connected: another device of the same hand took over.
    virtual void PostDisconnected() = 0;
};
