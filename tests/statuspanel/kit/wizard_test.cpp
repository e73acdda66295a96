/*
 * Drives the calibration wizard through its own buttons, with a URL opener that records what it is
 * given and answers as told. Two tests hand WhenShown a callback before they call Start, because
 * the clicks have to happen while the dialog is up, and the checks after Start read the state
 * those clicks left. The other two never start the wizard and inspect its dialog and page
 * descriptions as constructed.
 */
#include "kitapplication.h"

#include "statuspanel/kit/calibratecontrollerwizard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

namespace {

using support::KitApplication;

class CalibrationWizard : public KitApplication {
protected:
    // Must run before Button, which dereferences m_pWizard. bOpens becomes the opener's answer for
    // every URL, and the URL is recorded whichever answer is given.
    CQCalibrateControllerWizard& Make(bool bOpens) {
        m_pWizard = std::make_unique<CQCalibrateControllerWizard>(
            3, nullptr, [this, bOpens](const QString& sUrl) {
                m_openedUrls.push_back(sUrl);
                return bOpens;
            });
        return *m_pWizard;
    }

    // Searches inside one page because the pages reuse the names LeftButton and RightButton.
    // pchState has to name an existing page, as the result of FindPage is not checked.
    QPushButton* Button(const char* pchState, const char* pchName) {
        return m_pWizard->FindPage(pchState)->findChild<QPushButton*>(pchName);
    }

    std::unique_ptr<CQCalibrateControllerWizard> m_pWizard;
    QStringList m_openedUrls;
};

TEST_F(CalibrationWizard, GoesFromStartThroughProgressToTheEnd) {
    CQCalibrateControllerWizard& wizard = Make(true);
    bool bProgressAnimated = false;
    WhenShown<CQVRWizardDialog>([&](CQVRWizardDialog&) {
        EXPECT_EQ(wizard.CurrentState(), "StartState");
        EXPECT_TRUE(Button("StartState", "LeftButton")->isVisibleTo(wizard.Dialog()));
        Button("StartState", "LeftButton")->click();
        EXPECT_EQ(wizard.CurrentState(), "ProgressState");
        bProgressAnimated = wizard.FindPage("ProgressState")->IsBusyAnimationRunning();
        // Queued rather than run here, so this callback returns first and the wait for EndState
        // starts from the event loop.
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(ProcessEventsUntil([&] { return wizard.CurrentState() == "EndState"; }));
            EXPECT_FALSE(wizard.FindPage("ProgressState")->IsBusyAnimationRunning());
            Button("EndState", "RightButton")->click();
        });
    });
    wizard.Start(Qt::ApplicationModal);
    EXPECT_TRUE(bProgressAnimated);
    // The 3 that Make passes to the constructor comes out as index=3, and comparing the whole list
    // also shows that just one URL was opened.
    EXPECT_EQ(m_openedUrls, QStringList{"statuspanel://calibratetrackpad/?index=3"});
    EXPECT_FALSE(wizard.Dialog()->isVisible());
    const QLabel* pHeader = wizard.FindPage("EndState")->findChild<QLabel*>("ContentHeader");
    EXPECT_EQ(pHeader->text(), "Calibration complete");
    EXPECT_TRUE(pHeader->property("Success").toBool());
}

TEST_F(CalibrationWizard, NeitherEscapeNorAnUnknownActionLeavesThePage) {
    CQCalibrateControllerWizard& wizard = Make(true);
    WhenShown<CQVRWizardDialog>([&](CQVRWizardDialog& dialog) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers at once, so Escape has been handled before the checks below.
        QApplication::sendEvent(&dialog, &escape);
        wizard.RunAction("NoSuchState");
        EXPECT_FALSE(wizard.GotoState("NoSuchState"));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(wizard.CurrentState(), "StartState");
        Button("StartState", "RightButton")->click(); // Cancel
    });
    wizard.Start(Qt::ApplicationModal);
    EXPECT_FALSE(wizard.Dialog()->isVisible());
    EXPECT_TRUE(m_openedUrls.isEmpty());
}

TEST_F(CalibrationWizard, TheStyleSheetSizesItsDialog) {
    const CQCalibrateControllerWizard& wizard = Make(true);
    EXPECT_EQ(wizard.Dialog()->size(), QSize(540, 360));
}

// Actions are found by name at run time, so a misspelt one would only show as a dead button.
TEST_F(CalibrationWizard, EveryActionNamesASlotOrAPage) {
    const CQCalibrateControllerWizard& wizard = Make(true);
    const QMetaObject* pMeta = wizard.metaObject();
    const auto isSlot = [&](const QString& sAction) {
        // indexOfMethod wants a full signature, parentheses included, and gives -1 when there is
        // none; index 0 belongs to QObject, whose methods are numbered first.
        return pMeta->indexOfMethod(sAction.toLatin1().constData()) > 0;
    };
    const QTabWidget* pPages = wizard.Dialog()->Pages();
    for (int nPage = 0; nPage < pPages->count(); ++nPage) {
        const auto& page = qobject_cast<CQVRWizardPage*>(pPages->widget(nPage))->Description();
        for (const QString& sAction : {page.sLeftButtonAction, page.sRightButtonAction}) {
            EXPECT_TRUE(sAction.isEmpty() || isSlot(sAction) || wizard.FindPage(sAction))
                << qPrintable(page.sStateName) << ": " << qPrintable(sAction);
        }
        // The start page's "NoAction" names nothing on purpose: its entry does nothing.
        for (const QString& sHook : {page.sEnterAction, page.sLeaveAction}) {
            // Unlike a button's action, a hook that names a page does not pass here.
            EXPECT_TRUE(sHook.isEmpty() || sHook == "NoAction" || isSlot(sHook))
                << qPrintable(page.sStateName) << ": " << qPrintable(sHook);
        }
    }
}

} // namespace
