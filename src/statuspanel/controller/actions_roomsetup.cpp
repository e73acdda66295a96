// Room setup, the tutorial, the media player and application launches.

#include "statuspanel/controller/statuspanelcontroller.h"

bool CQStatusPanelController::IsFirstSetupUIShown() const {
    // The first-setup flow shows the tray and the status window once it reached them.
    return m_bTrayBuilt;
}
