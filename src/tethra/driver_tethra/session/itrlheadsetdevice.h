#pragma once

#include <functional>

#include "tethra/driver_tethra/link/trlrecord.h"
#include "tethra/driver_tethra/session/itrlvideoencoder.h"

#include "tandril/driverdevice.h"
#include "tandril/events.h"
#include "tandril/properties.h"

#include <cstdint>
#include <string>

/// The streamed headset as the session server and the provider see it. The headset device
/// implements it; the provider adds it to the host once it is ready. Calls come from the link's
/// receive thread (records), the server's frame thread (events) and the events thread (state).
class ITRLHeadsetDevice {
public:
    virtual ~ITRLHeadsetDevice() = default;

    /// What the provider hands to the host's TrackedDeviceAdded.
    virtual vr::ITrackedDeviceServerDriver& ServerDriver() = 0;
    virtual std::string GetSerialNumber() const = 0;
    /// The host has called Activate.
    virtual bool IsActivated() const = 0;
    /// Every description the headset must send has arrived: the host may add the device.
    virtual bool ShouldActivate() const = 0;
    /// At least one frame went out paced to the headset.
    virtual bool HasPacedFrame() const = 0;

    /// A tracking record of protocol version 10 that the pose intake has taken.
    virtual void OnTrackingRecord(const TRLRecord_t& record) = 0;
    /// A headset device record (type 17), whole as it arrived; the device checks its length.
    virtual void OnDeviceRecord(const TRLRecord_t& record) = 0;
    virtual void OnHostEvent(const vr::VREvent_t& event) = 0;
    virtual void OnPropertyChanged(vr::PropertyContainerHandle_t ulContainer,
                                   vr::ETrackedDeviceProperty eProperty) = 0;
    virtual void ReloadSettings() = 0;
    /// A new headset session: forget what the last one sent.
    virtual void ResetSessionState() = 0;
    /// Events thread.
    virtual void OnConnectionState(bool bActive) = 0;
    virtual void SetApplicationNotResponding(bool bNotResponding) = 0;

    /// Runs `use` with the encoder once it exists, under the lock that guards it (the present
    /// mutex), so that no other thread meets it mid-frame or while it is deleted.
    virtual void WithVideoEncoder(const std::function<void(ITRLVideoEncoder&)>& use) = 0;
};
