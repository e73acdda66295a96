#pragma once

#include "tethra/driver_tethra/devices/trlhmddriver.h"
#include "tethra/driver_tethra/devices/trlsessiondevicehost.h"

#include "tethra/driver_tethra/session/itrlsessionhost.h"

#include <memory>

/// Makes this folder's devices for the provider. It outlives them: the provider's components
/// hold it, and every device it makes reaches the session through its one device host.
class TRLDeviceFactory {
public:
    /// Null before the session server exists. The plug-in's headset is the one with the GPU side,
    /// which lies in the video folder above this one.
    template <class Headset_t = TRLHMDDriver>
    std::unique_ptr<ITRLHeadsetDevice> CreateHeadset(ITRLSessionHost& host) {
        if (!host.GetServer())
            return nullptr;
        return std::make_unique<Headset_t>(SessionFor(host));
    }
    std::shared_ptr<ITRLHandDevice> CreateHandDevice(ITRLSessionHost& host,
                                                     ETRLHandDeviceKind eKind, ETRLHand eHand);
    std::unique_ptr<ITRLPoseIntake> CreatePoseIntake(ITRLSessionHost& host);

private:
    ITRLDeviceSession& SessionFor(ITRLSessionHost& host);

    ITRLSessionHost* m_pHost = nullptr;
    std::unique_ptr<TRLSessionDeviceHost> m_pSession;
};
