/*
 * Works out where a status frame goes and moves it there. With the window open,
 * PositionStatusFrame puts the frame above or below the anchor and leaves the arrow alone. With it
 * minimised, it finds the icon and its screen, and PlaceFrameAtTaskBar does the arithmetic on
 * plain rectangles, reading the task bar's side from the difference between the full and the
 * available screen area.
 */
#include "statuspanel/window/statuswindowwidgets/statusframeplacement.h"

#include "statuspanel/window/statuswindowwidgets/basestatusframe.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>

namespace {

constexpr int k_nScreenInset = 10;

/// +1 for a task bar on the right, -1 on the left, 0 for none at the sides.
int HorizontalTaskBarSide(QRect available, QRect screen) {
    // QRect::right() is the last column inside: a 60 pixel bar at the right of a 1920 wide screen
    // leaves 1859 against 1919, which gives +1.
    if (available.right() < screen.right())
        return +1;
    return available.left() <= screen.left() ? 0 : -1;
}

/// +1 for a task bar at the top, -1 at the bottom, 0 for none there.
int VerticalTaskBarSide(QRect available, QRect screen) {
    if (available.top() > screen.top())
        return +1;
    return available.bottom() >= screen.bottom() ? 0 : -1;
}

// Tests the far edge first. With a range of 0 to 1919, a frame of 300 at 1620 moves to 1919 - 10 -
// 300 = 1609, and one at 4 moves to 10. A frame too large for the range is aligned by its far
// edge, since that test returns first.
int KeepInside(int nPosition, int nSize, int nLow, int nHigh) {
    if (nPosition + nSize - 1 + k_nScreenInset + 1 > nHigh)
        return nHigh - k_nScreenInset - nSize;
    if (nPosition - k_nScreenInset < nLow)
        return nLow + k_nScreenInset;
    return nPosition;
}

} // namespace

StatusFramePlacement_t PlaceFrameAtTaskBar(QSize frame, QSize arrow, QRect icon, QRect available,
                                           QRect screen) {
    int nHorizontal = HorizontalTaskBarSide(available, screen);
    int nVertical = VerticalTaskBarSide(available, screen);
    // A task bar that takes no space, such as one that hides itself, leaves both at 0; the frame
    // then goes to the bottom right corner.
    if (nHorizontal == 0 && nVertical == 0) {
        nHorizontal = +1;
        nVertical = -1;
    }

    StatusFramePlacement_t placement;
    const int nIconMiddleX = icon.left() + icon.width() / 2;
    const int nIconMiddleY = icon.top() + icon.height() / 2;
    switch (nHorizontal) {
    case -1:
        placement.frame.setX(available.left());
        placement.arrow.setX(available.left());
        placement.flArrowAngle = 90;
        break;
    case 0:
        placement.frame.setX(nIconMiddleX - frame.width() / 2);
        placement.arrow.setX(nIconMiddleX - arrow.width() / 2);
        placement.flArrowAngle = 0;
        break;
    default:
        placement.frame.setX(available.right() + 1 - frame.width());
        placement.arrow.setX(available.right() + 1 - arrow.width());
        placement.flArrowAngle = -90;
        break;
    }
    // Runs after the horizontal switch because a bar at the top or bottom overrides the arrow's
    // angle, while case 0 keeps the 90 or -90 of a bar at the side.
    switch (nVertical) {
    case -1:
        placement.frame.setY(available.bottom() + 1 - frame.height());
        placement.arrow.setY(available.bottom() + 1 - arrow.height());
        placement.flArrowAngle = 0;
        break;
    case 0:
        placement.frame.setY(nIconMiddleY - frame.height() / 2);
        placement.arrow.setY(nIconMiddleY - arrow.height() / 2);
        break;
    default:
        placement.frame.setY(available.top());
        placement.arrow.setY(available.top());
        placement.flArrowAngle = 180;
        break;
    }
    // Only the frame is pulled in; the arrow stays at the edge. With available.bottom() at 1039, a
    // frame 400 high starts at 640 and moves to 629, while an arrow 10 high stays at 1030.
    placement.frame.setX(
        KeepInside(placement.frame.x(), frame.width(), available.left(), available.right()));
    placement.frame.setY(
        KeepInside(placement.frame.y(), frame.height(), available.top(), available.bottom()));
    return placement;
}

void PositionStatusFrame(CQVRBaseStatusFrame* pFrame, QRect anchor, int nDistance,
                         bool bWindowMinimised, QSystemTrayIcon* pTrayIcon) {
    if (!pFrame)
        return;
    const int nHeight = pFrame->height();
    if (!bWindowMinimised) {
        // An anchor top of 300, a height of 92 and a distance of 8 give 200. With the top at 50
        // the result is -50, so the frame goes below the anchor.
        const int nAbove = anchor.top() - nHeight - nDistance;
        pFrame->move(anchor.left(), nAbove >= 0 ? nAbove : anchor.bottom() + nDistance);
        return;
    }

    // The tray icon marks the task bar; without a tray the window's own edge stands for it.
    const QRect icon = pTrayIcon && pTrayIcon->isVisible() && !pTrayIcon->geometry().isEmpty()
                           ? pTrayIcon->geometry()
                           : anchor;
    const QPoint middle((icon.left() + icon.right()) / 2, (icon.top() + icon.bottom()) / 2);
    // screenAt() returns null for a point on no screen, hence the primary screen as a substitute;
    // without that one either, the frame stays where it is.
    QScreen* pScreen = QGuiApplication::screenAt(middle);
    if (!pScreen)
        pScreen = QGuiApplication::primaryScreen();
    if (!pScreen)
        return;
    // windowHandle() is null until the frame has a native window, and then there is nothing to
    // assign to the screen.
    if (QWindow* pWindow = pFrame->windowHandle())
        pWindow->setScreen(pScreen);

    const StatusFramePlacement_t placement =
        PlaceFrameAtTaskBar(pFrame->size(), pFrame->GetArrowGeometry().size(), icon,
                            pScreen->availableGeometry(), pScreen->geometry());
    pFrame->SetArrowAngle(placement.flArrowAngle);
    pFrame->MoveArrow(placement.arrow);
    pFrame->move(placement.frame);
}
