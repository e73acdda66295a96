/*
 * Reads the headset's session id from the value transport and compares it with the last one
 * accepted; the first id ever read counts as new, because an empty optional equals no number.
 */
#include "tethra/driver_tethra/link/trlclientsessionwatch.h"

#include "vrcore/log.h"

#include <utility>

TRLClientSessionWatch::EResult TRLClientSessionWatch::Check(CVariableTransport& values) {
    uint64_t unSessionId = 0;
    if (values.GetVariable(VTE_CLIENT_SESSION_ID, &unSessionId, sizeof(unSessionId)) <
        static_cast<int32_t>(sizeof(unSessionId))) {
        // Once until an id arrives: the frame loop asks many times a second.
        if (!std::exchange(m_bMissingLogged, true))
            LogInfo("ERROR: Null VTE_CLIENT_SESSION_ID!\n");
        return Result_Missing;
    }
    // Arms the log line again, so a later loss of the id is logged once more.
    m_bMissingLogged = false;
    if (m_unSessionId == unSessionId)
        return Result_Same;
    LogInfo("New Session detected; Invalidating.\n");
    values.InvalidateAll();
    m_unSessionId = unSessionId;
    return Result_New;
}
