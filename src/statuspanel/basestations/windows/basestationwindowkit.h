#pragma once

// What the base-station windows have in common: how they are set up, the context that marks
// their requests, the message boxes they show, and the blinking of a station being identified.

#include <QSize>
#include <QString>

#include <cstdint>

class CQVRWindow;
class QPixmap;

/// A request context that no window had before, so an answer to a closed window is never taken
/// by a new one that happens to sit at the same address. GUI thread only.
uintptr_t NewBaseStationRequestContext();

/// Modal, titled, no close button and no Escape: the window's own buttons are the only ways out.
/// The minimum size is in unscaled pixels.
void SetUpBaseStationWindow(CQVRWindow* pWindow, const QString& sTitle, QSize minimumSize,
                            bool bDeleteOnClose);

/// A picture of the status app's icons at the screen's scale.
QPixmap LoadBaseStationPixmap(const char* pchPath);

/// Boxes without a parent, as the base-station windows show them. The texts come translated.
void ShowBaseStationWarning(const QString& sTitle, const QString& sText);
void ShowBaseStationInformation(const QString& sTitle, const QString& sText);
/// A warning with a first button at the left edge and a second, default one; true only for the
/// first button, so that closing the box any other way is the second's answer.
bool AskBaseStationQuestion(const QString& sTitle, const QString& sText,
                            const QString& sFirstButton, const QString& sSecondButton);

/// A station that blinks while it identifies itself: it blinks for at least ten seconds and until
/// the station answered.
struct IdentifyBlink_t {
    /// Ticks of the window's identify timer.
    int32_t nBlinkCount = 0;
    /// Seconds since start; 0 while it is not identifying.
    float flStart = 0;
    /// Seconds since start when the answer came; 0 while none came.
    float flAnswer = 0;

    bool IsBlinking() const { return flStart != 0; }
    enum ETick { Tick_Over, Tick_ShowHover, Tick_ShowNormal };
    /// One tick of the timer: over (and reset), or which picture to show now.
    ETick Tick(double flNow);
};
