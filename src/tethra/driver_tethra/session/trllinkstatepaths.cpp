/*
 * Marks the link environment through the free function of the same name and logs a failure instead
 * of returning it.
 */
#include "tethra/driver_tethra/session/trllinkstatepaths.h"

#include "tethra/driver_tethra/session/trldriverlog.h"
#include "tethra/driver_tethra/session/trllinkpaths.h"

void TRLLinkStatePaths::MarkLinkEnvironment() {
    // The leading :: is needed, as the plain name would find this method, which takes no argument.
    if (const vr::ETrackedPropertyError eError = ::MarkLinkEnvironment(m_pPaths))
        TRLLogMessage(false, "Error setting link environment (%d)\n", eError);
}
