#pragma once

#include "tandril/events.h"

#include <cstdint>
#include <string>

namespace Json {
class Value;
}

namespace vr {

/// What common code and the runtime's own drivers ask of the server that they run in.
class ITrackHubInternal {
public:
    /// Queues an event for the client with that process id, or with 0 for every client.
    virtual void QueueEvent(EVREventType eType, TrackedDeviceIndex_t unDevice,
                            const VREventData_t& data = {}, double flAgeSeconds = 0,
                            uint32_t unTargetPid = 0) = 0;
    /// Does nothing until the server's mailboxes run.
    virtual void SendMailboxMessage(const std::string& sMailbox, const Json::Value& message) = 0;
    /// A driver's failed assert, handled as the server's own: a dump once per file and line, and
    /// the end of the server when it is fatal. The text is taken literally.
    virtual void ReportAssert(const char* pchFile, uint32_t unLine, bool bFatal,
                              const char* pchText) = 0;
    /// Sets where the calling thread is, as the server's thread watchdog reports a hang of it,
    /// and returns where it was before (null when the thread is not watched). A driver's own
    /// copy of the common library watches none of the server's threads. The text is not copied.
    virtual const char* SetThreadWatchdogLocation(const char* pchLocation) = 0;

protected:
    ~ITrackHubInternal() = default;
};

inline constexpr char ITrackHubInternal_Version[] = "ITrackHubInternal_XXX";

} // namespace vr
