#pragma once

#include <QPoint>
#include <QRect>

class CQVRBaseStatusFrame;
class QSystemTrayIcon;

/// Where a frame and its arrow go while the status window is minimised: at the task bar's side
/// of the screen, beside the tray icon, with the arrow turned to point at it.
struct StatusFramePlacement_t {
    QPoint frame;
    QPoint arrow;
    float flArrowAngle = 0;
};

/// For a frame of that size and an arrow of that size, an icon at `icon` on a screen of full
/// geometry `screen` whose `available` part the task bar leaves. Kept 10 pixels inside it.
StatusFramePlacement_t PlaceFrameAtTaskBar(QSize frame, QSize arrow, QRect icon, QRect available,
                                           QRect screen);

/// Places the frame `distance` above the anchor, or below it where there is no room above; or,
/// with the window minimised, at the tray icon, without a tray at the anchor's edge of its screen.
void PositionStatusFrame(CQVRBaseStatusFrame* pFrame, QRect anchor, int nDistance,
                         bool bWindowMinimised, QSystemTrayIcon* pTrayIcon);
