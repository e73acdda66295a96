#pragma once

// What the base-station windows have in common: how they are set up, the context that marks
// their requests, the message boxes they show, and the blinking of a station being identified.

#include <QSize>
#include <QString>
#include <Qt>

#include <cstdint>
#include <span>

class CQClickableIcon;
class CQVRWindow;
class QHBoxLayout;
class QMovie;
class QObject;
class QPixmap;
class QTableWidget;

/// A request context that no window had before, so an answer to a closed window is never taken
/// by a new one that happens to sit at the same address. GUI thread only.
uintptr_t NewBaseStationRequestContext();

/// Modal, titled, no close button and no Escape: the window's own buttons are the only ways out.
/// The minimum size is in unscaled pixels.
void SetUpBaseStationWindow(CQVRWindow* pWindow, const QString& sTitle, QSize minimumSize,
                            bool bDeleteOnClose);

/// A picture of the status app's icons at the screen's scale.
QPixmap LoadBaseStationPixmap(const char* pchPath);

/// The loading animation, its sides in unscaled pixels.
QMovie* MakeLoadingMovie(QObject* pParent, int nSize);

/// A table of cell widgets that shows and takes nothing else: no headers, selection, editing,
/// focus, grid or sideways scrolling; rows of 20 pixels; no height until it is filled. Widths in
/// unscaled pixels.
void SetUpBaseStationTable(QTableWidget* pTable, std::span<const int> columnWidths,
                           bool bStretchLastSection, Qt::ScrollBarPolicy eVerticalScrollBar);
/// The scaled height of that many rows.
int BaseStationTableHeight(int nRows);

/// A legend's row: the picture, centred, its explanation and a stretch. An icon width of 0 leaves
/// the picture its own width.
QHBoxLayout* MakeBaseStationLegendRow(const char* pchIcon, const QString& sText, bool bWordWrap,
                                      int nIconWidth);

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
    /// Ticks and shows the tick's pictures on the station's icon, when it has one; false once the
    /// blinking is over.
    bool TickIcon(double flNow, CQClickableIcon* pIcon, const QPixmap& identify,
                  const QPixmap& identifyHover);
};
