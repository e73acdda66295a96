// The promote dialog reports its check box however it closes, and closes itself after its
// countdown.

#include "../kit/kitapplication.h"
#include "statuspanel/basestations/promotepowermanagementdialog.h"
#include "statuspanel/kit/messageboxpushbutton.h"
#include "support/waitfor.h"
#include "windowpicture.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::chrono_literals;

/// The status app's texts and style sheets on the offscreen platform.
class PromoteDialog : public support::KitApplication {
protected:
    // Each test gets a fresh dialog whose closing answer is recorded, and it starts only once the
    // dialog is visible.
    void SetUp() override {
        m_pDialog = new CQBaseStationPromotePM;
        QObject::connect(m_pDialog, &CQBaseStationPromotePM::SIG_Closed,
                         [this](bool bEnable) { m_answer = bEnable; });
        m_pDialog->show();
        ASSERT_TRUE(Wait([&] { return m_pDialog->isVisible(); }));
    }

    // Runs the Qt event loop for up to 5 ms before each check, because the dialog's countdown and
    // deletion make no progress while the test thread merely waits.
    template <typename Condition>
    static bool Wait(Condition&& condition, os::CDeadline deadline = support::k_patience) {
        return support::WaitFor(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                return condition();
            },
            deadline);
    }

    // Turns null by itself when the dialog is deleted, which is how the tests see that it has
    // gone.
    QPointer<CQBaseStationPromotePM> m_pDialog;
    // Stays empty until SIG_Closed arrives, so "no answer yet" differs from an answer of false.
    std::optional<bool> m_answer;
};

TEST_F(PromoteDialog, UntickingAndExitingDeclinesAtOnceAndEscapeDoesNothing) {
    // Qt dialogs normally close on Escape, so the key is sent directly and the dialog must stay
    // open without reporting anything.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(m_pDialog, &escape);
    QCoreApplication::processEvents();
    ASSERT_TRUE(m_pDialog && m_pDialog->isVisible());
    EXPECT_FALSE(m_answer);

    auto* pExit = m_pDialog->findChild<CQMessageBoxPushButton*>();
    ASSERT_TRUE(pExit);
    EXPECT_TRUE(pExit->text().endsWith("(15)")) << pExit->text().toStdString();
    EXPECT_TRUE(SaveWindowPicture(*m_pDialog, "basestation_promote_dialog"));
    m_pDialog->findChild<QCheckBox*>()->setChecked(false);
    pExit->click();
    // No events run between the click and this check, so the signal has to be emitted within
    // click() itself; an empty optional would not equal false.
    EXPECT_EQ(m_answer, false);
    EXPECT_TRUE(Wait([&] { return m_pDialog.isNull(); }));
}

TEST_F(PromoteDialog, LeftAloneItClosesAfterItsCountdownAndAccepts) {
    auto* pExit = m_pDialog->findChild<CQMessageBoxPushButton*>();
    // Seeing the label go from 15 to 13 shows that the countdown is running. The button belongs to
    // the dialog, so pExit must not be used after the next wait.
    ASSERT_TRUE(Wait([&] { return pExit->text().endsWith("(13)"); }));
    // Twenty seconds leave room for the rest of the 15 second countdown.
    ASSERT_TRUE(Wait([&] { return m_pDialog.isNull(); }, 20s));
    EXPECT_EQ(m_answer, true);
}

} // namespace
