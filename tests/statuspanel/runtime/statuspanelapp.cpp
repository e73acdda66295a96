#include "statuspanel/runtime/statuspanelapp.h"

#include <cstdlib>

namespace support {

StatusPanelSystem::StatusPanelSystem() {
    if (!std::getenv("DISPLAY"))
        SetVariable("QT_QPA_PLATFORM", "offscreen");
}

StatusPanelSystem::~StatusPanelSystem() = default;

QApplication& StatusPanelSystem::Application() {
    if (!m_pApplication) {
        m_pApplication = std::make_unique<QApplication>(m_nArgc, m_rgpchArgv);
        QCoreApplication::setOrganizationName("Lumetra");
        QCoreApplication::setApplicationName("statuspanel");
    }
    return *m_pApplication;
}

} // namespace support
