/*
 * Checks the behaviour that the kit's windows share: dragging, Escape, staying on top, scaled
 * sizes and where settings are kept. Input is made as Qt events and sent straight to the window,
 * so the tests need no real mouse or keyboard. Where a case needs a fresh state, the window is
 * created anew in each round of the loop.
 */
#include "kitapplication.h"

#include "statuspanel/kit/appearance.h"
#include "statuspanel/kit/horizontalspacerwidget.h"
#include "statuspanel/kit/vrwindow.h"
#include "statuspanel/kit/windowtitledivider.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSettings>

#include <pwd.h>
#include <unistd.h>

namespace {

using support::KitApplication;

using WindowKit = KitApplication;

// Takes the global position and derives the local one from where the window is at that moment, so
// the two agree even after a move. Of the buttons, the first is the one that caused the event and
// the second the set held down after it.
void SendMouse(QWidget& window, QEvent::Type eType, Qt::MouseButton eButton,
               Qt::MouseButtons buttons, QPoint globalPosition) {
    QMouseEvent event(eType, window.mapFromGlobal(globalPosition), globalPosition, eButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(&window, &event);
}

TEST_F(WindowKit, OnlyALeftDragMovesTheWindow) {
    struct Case_t {
        Qt::MouseButton eButton;
        QPoint expectedTopLeft;
    };
    // The left drag of 50 and 30 takes the corner from 100, 100 to 150, 130. The right one must
    // leave it in place.
    const Case_t k_cases[] = {{Qt::LeftButton, {150, 130}}, {Qt::RightButton, {100, 100}}};
    for (const Case_t& test : k_cases) {
        CQVRWindow window;
        window.setGeometry(100, 100, 300, 200);
        window.show();
        ASSERT_TRUE(ProcessEventsUntil([&] { return window.isVisible(); }));
        // Movement is measured from where the window really ended up, so the test does not depend
        // on the platform honouring the requested position.
        const QPoint origin = window.frameGeometry().topLeft();
        const QPoint grab = origin + QPoint(20, 20);
        SendMouse(window, QEvent::MouseButtonPress, test.eButton, test.eButton, grab);
        // A move is caused by no button, so the held one appears only in the set of buttons.
        SendMouse(window, QEvent::MouseMove, Qt::NoButton, test.eButton, grab + QPoint(50, 30));
        SendMouse(window, QEvent::MouseButtonRelease, test.eButton, Qt::NoButton,
                  grab + QPoint(50, 30));
        EXPECT_EQ(window.frameGeometry().topLeft() - origin,
                  test.expectedTopLeft - QPoint(100, 100))
            << test.eButton;
    }
}

TEST_F(WindowKit, EscapeClosesOnlyWhenAllowed) {
    for (const bool bAllowed : {true, false}) {
        CQVRWindow window;
        window.SetEscapeClosesWindow(bAllowed);
        window.show();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&window, &escape);
        EXPECT_EQ(window.isVisible(), !bAllowed);
        // Holds in both rounds, since Rejected is also the result that a dialog starts with.
        // Visibility is what tells the rounds apart.
        EXPECT_EQ(window.result(), QDialog::Rejected);
        if (!bAllowed) {
            // The refused key stays unaccepted, so it is not reported as handled.
            EXPECT_FALSE(escape.isAccepted());
        }
    }
}

TEST_F(WindowKit, AWindowKeptOnTopOrNotStaysFrameless) {
    for (const bool bOnTop : {true, false}) {
        CQVRWindow window;
        // Switched on first in both rounds, so the second one tests taking the flag away again and
        // not merely its absence.
        window.SetStaysOnTop(true);
        window.SetStaysOnTop(bOnTop);
        EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint)) << bOnTop;
        EXPECT_EQ(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint), bOnTop);
    }
}

TEST_F(WindowKit, SizesFollowTheScaleTruncated) {
    struct Case_t {
        int nPixels;
        double flScale;
        int nExpected;
    };
    // The second case shows the truncation: 3 times 1.25 is 3.75 and gives 3, where rounding would
    // give 4.
    const Case_t k_cases[] = {{10, 1.5, 15}, {3, 1.25, 3}, {400, 2.0, 800}, {7, 1.0, 7}};
    for (const Case_t& test : k_cases)
        EXPECT_EQ(ScaledPixels(test.nPixels, test.flScale), test.nExpected) << test.flScale;
}

TEST_F(WindowKit, TheDividerKeepsItsLinesWithoutColours) {
    CQWindowTitleDivider divider;
    divider.setContentsMargins(3, 4, 5, 6);
    // The height is the top and bottom margins plus two pixels, 12 in all. The side margins of 3
    // and 5 do not add to the width of 100.
    EXPECT_EQ(divider.sizeHint(), QSize(100, 4 + 6 + 2));
    EXPECT_EQ(CQHorizontalSpacerWidget(10).width(), 10) << "at scale 1";
}

TEST_F(WindowKit, WhatAWindowRemembersGoesIntoTheTestProgramsOwnHome) {
    // A window keeps its place and page in the settings of the program's user: a test that
    // makes no folders of its own writes them into a home of its program, never the real one.
    const passwd* pUser = getpwuid(geteuid());
    // The user database may have no entry for this user, and the home folder is read through this
    // pointer below.
    ASSERT_NE(pUser, nullptr);
    const QString sHome = qEnvironmentVariable("HOME");
    EXPECT_NE(sHome, QString::fromLocal8Bit(pUser->pw_dir));
    // The slash makes sure that the file lies inside the home folder and not in a neighbour whose
    // name merely starts the same.
    EXPECT_TRUE(QSettings().fileName().startsWith(sHome + '/'))
        << QSettings().fileName().toStdString();
}

} // namespace
