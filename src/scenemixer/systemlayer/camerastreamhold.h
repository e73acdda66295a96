#pragma once

#include <cstdint>

class ICameraStreamService;

/// One of the compositor's own users of the camera's stream, which asks for it when it starts
/// wanting it and lets go when it stops. A refused stream is asked for again at the next start.
/// For one thread.
class CCameraStreamHold {
public:
    explicit CCameraStreamHold(uint64_t ulUser) : m_ulUser(ulUser) {}

    /// The service is null without a camera. Returns whether the stream runs for this user.
    bool Want(ICameraStreamService* pStream, bool bWanted);
    bool IsStreaming() const { return m_bStreaming; }

private:
    uint64_t m_ulUser;
    bool m_bAsked = false;     ///< Since the want last changed.
    bool m_bStreaming = false; ///< The stream was granted.
};
