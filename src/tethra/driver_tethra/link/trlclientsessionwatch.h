#pragma once

#include "tethra/driver_tethra/link/cvariabletransport.h"

#include <cstdint>
#include <optional>

/// Tells a new headset session from the one the PC knows, by the session id the headset sends
/// as value 1. A new session invalidates the value transport, so that every state value goes out
/// again and the headset's values count as new. The driver's frame thread calls Check.
class TRLClientSessionWatch {
public:
    enum EResult {
        Result_Missing, ///< no 8-byte id received yet (logged once until one arrives)
        Result_Same,
        Result_New, ///< the caller pushes its settings and resets the headset's session state
    };

    EResult Check(CVariableTransport& values);

private:
    std::optional<uint64_t> m_unSessionId;
    bool m_bMissingLogged = false;
};
