#pragma once

#include "os/clock.h"

#include <cstdint>

class ICameraStreamService;

/// One of the compositor's own users of the camera's stream, which asks for it when it starts
/// wanting it and lets go when it stops. A refused stream is asked for again while it is wanted,
/// once a second at most: a server that was too slow to answer, or a camera that was not ready,
/// has it start once they are. For one thread at a time.
class CCameraStreamHold {
public:
    /// Between two asks for a stream that was refused.
    static constexpr os::Duration k_askAgainAfter = std::chrono::seconds(1);

    explicit CCameraStreamHold(uint64_t ulUser) : m_ulUser(ulUser) {}

    /// The service is null without a camera. Returns whether the stream runs for this user.
    bool Want(ICameraStreamService* pStream, bool bWanted);
    bool IsStreaming() const { return m_bStreaming; }

private:
    uint64_t m_ulUser;
    bool m_bStreaming = false; ///< The stream was granted.
    /// While the stream is wanted and was refused, when to ask again.
    os::CDeadline m_askAgain{os::Duration::zero()};
};
