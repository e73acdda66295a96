/*
 * Runs the wizard with an opener that refuses every URL, and follows it from the start page's left
 * button to the failure page and out again.
 */
#include "kitapplication.h"

#include "statuspanel/kit/calibratecontrollerwizard.h"

#include <QLabel>
#include <QPushButton>

namespace {

using support::KitApplication;

using CalibrationWizardFailure = KitApplication;

// A calibration that could not be started is reported, not followed by the success page.
TEST_F(CalibrationWizardFailure, AFailedStartShowsTheFailurePage) {
    CQCalibrateControllerWizard wizard(1, nullptr, [](const QString&) { return false; });
    WhenShown<CQVRWizardDialog>([&](CQVRWizardDialog&) {
        wizard.FindPage("StartState")->findChild<QPushButton*>("LeftButton")->click();
        // No events are processed between the click and this check, so the failure page has to be
        // reached within click itself.
        EXPECT_EQ(wizard.CurrentState(), "FailState");
        EXPECT_FALSE(wizard.FindPage("ProgressState")->IsBusyAnimationRunning());
        wizard.FindPage("FailState")->findChild<QPushButton*>("RightButton")->click();
    });
    wizard.Start(Qt::ApplicationModal);
    const QLabel* pHeader = wizard.FindPage("FailState")->findChild<QLabel*>("ContentHeader");
    EXPECT_EQ(pHeader->text(), "Calibration failed");
    EXPECT_TRUE(pHeader->property("Fail").toBool());
}

} // namespace
