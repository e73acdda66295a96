#pragma once

#include "support/system/runningsystem.h"
#include "support/waitfor.h"

#include <QApplication>
#include <QStringList>

#include <memory>

namespace support {

/// A system of the test's own whose test process is the status app: it holds the Qt application
/// that the status app's objects need, without a display unless the test gives it one.
class StatusPanelSystem : public StoppedSystem {
protected:
    StatusPanelSystem();
    ~StatusPanelSystem() override;

    /// Makes the application, on the platform that the environment names; offscreen by default.
    QApplication& Application();
    /// Ends the application before the fixture's desktop goes, so that Qt closes its connection to
    /// a server that still runs.
    void CloseApplication() { m_pApplication.reset(); }

    /// From now on each status-app message box that shows is answered with its first button, and
    /// its message is added to the texts, which live as long as the application.
    void AnswerMessageBoxes(QStringList& texts);

    /// Waits until the condition holds, running the application's events meanwhile.
    template <typename Condition>
    [[nodiscard]] bool WaitWithEvents(Condition&& condition, os::CDeadline deadline = k_patience) {
        return WaitFor(
            [&] {
                QCoreApplication::processEvents();
                return condition();
            },
            deadline);
    }

private:
    int m_nArgc = 1;
    char m_rchProgram[16] = "statuspanel";
    char* m_rgpchArgv[2] = {m_rchProgram, nullptr};
    std::unique_ptr<QApplication> m_pApplication;
};

} // namespace support
