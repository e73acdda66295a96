/*
 * Gives tests a QApplication made on first use and a timer that answers message boxes.
 */
#include "statuspanel/runtime/statuspanelapp.h"

#include "statuspanel/kit/vrmessagebox.h"

#include <QLabel>
#include <QTimer>

#include <cstdlib>

namespace support {

StatusPanelSystem::StatusPanelSystem() {
    if (!std::getenv("DISPLAY"))
        SetVariable("QT_QPA_PLATFORM", "offscreen");
}

StatusPanelSystem::~StatusPanelSystem() = default;

QApplication& StatusPanelSystem::Application() {
    // Created late so that a test can set variables and attributes first.
    if (!m_pApplication) {
        m_pApplication = std::make_unique<QApplication>(m_nArgc, m_rgpchArgv);
        QCoreApplication::setOrganizationName("Lumetra");
        QCoreApplication::setApplicationName("statuspanel");
    }
    return *m_pApplication;
}

void StatusPanelSystem::AnswerMessageBoxes(QStringList& texts) {
    // The application owns the timer, which goes on firing every 5 ms, so texts must outlive it or
    // the last event handled.
    auto* pTimer = new QTimer(&Application());
    QObject::connect(pTimer, &QTimer::timeout, [&texts] {
        for (QWidget* pWidget : QApplication::topLevelWidgets()) {
            auto* pBox = qobject_cast<CQVRMessageBox*>(pWidget);
            if (!pBox || !pBox->isVisible() || pBox->property("answered").toBool())
                continue;
            // Marked before the click, so that a box still visible at the next tick is not
            // answered and recorded twice.
            pBox->setProperty("answered", true);
            for (QLabel* pLabel : pBox->findChildren<QLabel*>(QStringLiteral("Message")))
                texts.append(pLabel->text());
            pBox->OnButton0Clicked();
        }
    });
    pTimer->start(5);
}

} // namespace support
