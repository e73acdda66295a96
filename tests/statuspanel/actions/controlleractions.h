#pragma once

#include "statuspanel/core/statuspanelcontroller.h"
#include "statuspanel/kit/vrmessagebox.h"
#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/runtime/vrcontroller.h"

#include "../kit/kitapplication.h"

#include <QDir>
#include <QPushButton>

namespace support {

/// The status app's controller in the test's process, connected to a system of the test's own on
/// the simulated headset, at 90 Hz unless a subclass sets another rate in its constructor.
class ControllerActions : public StatusPanelSystem {
protected:
    void SetUp() override {
        SetSetting("driver_null", "displayFrequency", m_nDisplayFrequency);
        StartSystem();
        Application();
        QDir::setSearchPaths(QStringLiteral("config"), {QString::fromStdString(ConfigPath())});
        ASSERT_TRUE(CQVRController::Instance()->Start({"statuspanel", "-nocompositor"}));
    }
    void TearDown() override { CQVRController::Instance()->Shutdown(true); }

    int m_nDisplayFrequency = 90;

    static CQStatusPanelController& Controller() { return *CQStatusPanelController::Instance(); }

    /// Answers the next message box with its first button (Yes), or with Escape.
    static void AnswerNextBox(bool bYes) {
        KitApplication::WhenShown<CQVRMessageBox>([bYes](CQVRMessageBox& box) {
            if (bYes)
                box.findChild<QPushButton*>(QStringLiteral("Button0"))->click();
            else
                box.reject();
        });
    }
};

} // namespace support
