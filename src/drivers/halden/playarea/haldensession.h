#pragma once

#include "outside/libovr.h"

#include <functional>

/// What the headset's play area, recenter and sampling need of the driver's one session with the
/// outside runtime. The provider's session state implements it.
class IHaldenSession {
public:
    using Use = std::function<void(const LibOvrApi_t& api, OvrSession_t session)>;

    /// The session exists and has not failed. Any thread.
    virtual bool IsSessionReady() const = 0;

    /// Calls use with the runtime and the session, which is not destroyed before use returns.
    /// False, without calling it, while there is no session.
    virtual bool UseSession(const Use& use) const = 0;

protected:
    ~IHaldenSession() = default;
};
