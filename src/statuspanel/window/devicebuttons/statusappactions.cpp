#include "statuspanel/window/devicebuttons/statusappactions.h"

namespace {
IStatusAppActions* g_pActions = nullptr; ///< GUI thread only.
}

IStatusAppActions* IStatusAppActions::Get() {
    return g_pActions;
}

void IStatusAppActions::Set(IStatusAppActions* pActions) {
    g_pActions = pActions;
}
