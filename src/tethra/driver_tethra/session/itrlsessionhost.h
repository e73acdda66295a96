#pragma once

#include "tethra/driver_tethra/session/itrlhanddevice.h"
#include "tethra/driver_tethra/session/itrlheadsetdevice.h"
#include "tethra/driver_tethra/session/itrlposeintake.h"

#include "vrcommon/driverhost/driverhostinterfaces.h"

#include <mutex>

class TRLServer;

/// What the session server needs of the provider that made it: the server's interfaces, the
/// devices with the table of hand devices, and the driver mutex. TRLDriver implements it.
class ITRLSessionHost {
public:
    virtual ~ITRLSessionHost() = default;

    virtual const DriverHostInterfaces_t& Interfaces() const = 0;
    /// Held by the provider's init thread, Cleanup and ActivateHMDNow, and by the session's
    /// frame hook.
    virtual std::recursive_mutex& DriverMutex() = 0;
    virtual bool IsShuttingDown() const = 0;
    /// Null before the init thread made it.
    virtual TRLServer* GetServer() = 0;

    /// Null before the init thread made it.
    virtual ITRLHeadsetDevice* GetHeadset() = 0;
    virtual ITRLPoseIntake* GetPoseIntake() = 0;
    /// Adds the headset to the host, once.
    virtual void ActivateHMDNow() = 0;

    /// The device of a kind for a hand; null when the table has no such kind.
    virtual ITRLHandDevice* FindHandDevice(uint8_t unKind, ETRLHand eHand) = 0;
    virtual ITRLHandDevice* GetActiveHandDevice(ETRLHand eHand) = 0;
    virtual ETRLHandDeviceKind GetActiveHandKind(ETRLHand eHand) const = 0;
    /// Makes the table's device of that kind the hand's active one, and the kind its active kind.
    virtual void SetActiveHandDevice(ETRLHand eHand, ETRLHandDeviceKind eKind) = 0;

    /// The adapter with the default gateway is a wireless one.
    virtual bool IsWirelessHost() const = 0;
};
