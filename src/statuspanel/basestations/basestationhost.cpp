/*
 * Keeps one pointer to the host and puts the questions to it; while none is set, the yes-or-no
 * answers are false and the dialog parent and the host are null.
 */
#include "statuspanel/basestations/basestationhost.h"

namespace {
IBaseStationHost* s_pHost = nullptr;
} // namespace

void SetBaseStationHost(IBaseStationHost* pHost) {
    s_pHost = pHost;
}

bool IsHostShuttingDown() {
    return s_pHost && s_pHost->IsSystemShuttingDown();
}

bool IsHostRestarting() {
    return s_pHost && s_pHost->IsSystemRestarting();
}

QWidget* GetBaseStationDialogParent() {
    return s_pHost ? s_pHost->GetStatusWindow() : nullptr;
}

bool IsHostStartingUp() {
    return s_pHost && s_pHost->IsSystemStartingUp();
}

IBaseStationHost* GetBaseStationHost() {
    return s_pHost;
}

bool IsHostPaused() {
    return s_pHost && s_pHost->IsSystemPaused();
}
