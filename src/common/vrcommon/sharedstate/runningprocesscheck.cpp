/*
 * Answers from the last id found running and asks the system only about a different, non-zero id.
 */
#include "vrcommon/sharedstate/runningprocesscheck.h"

#include "os/process.h"

bool CRunningProcessCheck::IsRunning(uint32_t unProcessId) {
    if (unProcessId != 0 && unProcessId == m_unLastRunning)
        return true;
    if (unProcessId == 0 || !os::IsProcessOfThisSystem(unProcessId))
        return false;
    m_unLastRunning = unProcessId;
    return true;
}
