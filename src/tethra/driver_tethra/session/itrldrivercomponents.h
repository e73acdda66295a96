#pragma once

#include "tethra/driver_tethra/session/itrlhanddevice.h"
#include "tethra/driver_tethra/session/itrlheadsetdevice.h"
#include "tethra/driver_tethra/session/itrllinkstatepaths.h"
#include "tethra/driver_tethra/session/itrlnetworkmaintenance.h"
#include "tethra/driver_tethra/session/itrlposeintake.h"
#include "tethra/driver_tethra/session/trlsessionparts.h"

#include <memory>

class ITRLSessionHost;

/// Makes what the provider owns but other folders build: the devices, the pose intake, the
/// network maintenance, the link state paths and the session's parts. The plug-in's entry hands
/// the provider the one that makes the real ones; tests hand it their own. Any of them may give
/// null, and the provider then goes on without it.
class ITRLDriverComponents {
public:
    virtual ~ITRLDriverComponents() = default;

    virtual std::unique_ptr<ITRLNetworkMaintenance> CreateNetworkMaintenance(ITRLSessionHost&) = 0;
    virtual std::unique_ptr<ITRLLinkStatePaths> CreateLinkStatePaths(ITRLSessionHost&) = 0;
    virtual std::unique_ptr<ITRLHeadsetDevice> CreateHeadset(ITRLSessionHost&) = 0;
    virtual std::shared_ptr<ITRLHandDevice> CreateHandDevice(ITRLSessionHost&, ETRLHandDeviceKind,
                                                             ETRLHand) = 0;
    virtual std::unique_ptr<ITRLPoseIntake> CreatePoseIntake(ITRLSessionHost&) = 0;
    virtual TRLSessionParts_t CreateSessionParts(TRLServer&) = 0;
};
