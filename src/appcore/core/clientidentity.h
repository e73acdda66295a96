#pragma once

#include "tandril/applicationenums.h"
#include "vrcore/json.h"

#include <atomic>

/// What a process has said about itself in Init.
struct ClientIdentity_t {
    /// It can change while other threads read it.
    std::atomic<vr::EVRApplicationType> eType = vr::VRApplication_Other;
    /// With the keys that the client library adds.
    Json::Value startupInfo;
    bool bSystemProcess = false;
    bool bWatchdogsDisabled = false;
};
