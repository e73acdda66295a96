/*
 * Holds the one host pointer that Set stores and Get hands out.
 */
#include "statuspanel/window/statuspanelhost.h"

namespace {
IStatusPanelHost* g_pHost = nullptr; ///< GUI thread only.
}

IStatusPanelHost* IStatusPanelHost::Get() {
    return g_pHost;
}

void IStatusPanelHost::Set(IStatusPanelHost* pHost) {
    g_pHost = pHost;
}
