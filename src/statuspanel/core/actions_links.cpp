// The "statuspanel://" links: the handler that runs them, for this process and for second starts.

#include "statuspanel/core/statuspanelcontroller.h"

#include "statuspanel/core/statuspanelurlhandler.h"

void CQStatusPanelController::CreateURLHandler() {
    // The scheme itself is registered for the user by the start-up's desktop integration.
    auto pHandler = std::make_unique<CQStatusPanelURLHandler>(this);
    pHandler->RegisterWithDesktopServices();
    m_pURLHandler = std::move(pHandler);
}
