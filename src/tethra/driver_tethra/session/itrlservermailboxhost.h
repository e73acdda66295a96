#pragma once

#include "tandril/properties.h"

#include <cstdint>
#include <string>

class CVariableTransport;

/// What the session server's mailbox and dashboard link need of the session server.
class ITRLServerMailboxHost {
public:
    virtual CVariableTransport& GetValues() = 0;
    /// The headset's container (device index 0); 0 while it is not added.
    virtual vr::PropertyContainerHandle_t GetHeadsetContainer() const = 0;
    /// The headset's client feature level; 0 until it is known.
    virtual int32_t GetClientFeatureLevel() const = 0;
    virtual void SetRemoteRunning(bool bRunning) = 0;
    /// A performance-counter value as the session's time.
    virtual int64_t TicksToSessionTime(uint64_t ulTicks) const = 0;
    /// "{tethra}/shaders/..." as a path; empty without the host's resources.
    virtual std::string GetResourceFullPath(const std::string& sResource) const = 0;
    /// Whether the real headset (not the placeholder) was added to the host.
    virtual bool IsHeadsetAddedToHost() const = 0;
    /// The current data link's capture operations; false while no link is current.
    virtual bool StartLinkCapture(const std::string& sPath) = 0;
    virtual bool StopLinkCapture() = 0;

protected:
    ~ITRLServerMailboxHost() = default;
};
