/*
 * Supplies the building blocks that the base-station windows share: window and table set-up,
 * pictures and the loading movie, legend rows, message boxes and the blink of a station being
 * identified. Sizes come in unscaled pixels and are scaled here. The helpers keep no state of
 * their own apart from the request counter; a blink's state lives in the IdentifyBlink_t that the
 * caller holds. TickIcon() runs Tick() and turns its answer into pixmaps, so one timer tick should
 * go through one of the two, not both.
 */
#include "statuspanel/basestations/windows/basestationwindowkit.h"

#include "statuspanel/diagnostics/clickableicon.h"
#include "statuspanel/diagnostics/diagnosticsexplanationlabel.h"
#include "statuspanel/kit/appearance.h"
#include "statuspanel/kit/vrmessagebox.h"
#include "statuspanel/kit/vrwindow.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QTableWidget>

#include <cmath>

namespace {

constexpr double k_flIdentifySeconds = 10.0;
constexpr int k_nRowHeight = 20;

} // namespace

uintptr_t NewBaseStationRequestContext() {
    // Never 0, which the controller's own requests carry.
    static uintptr_t s_hLast = 0;
    // Incremented before it is returned, so the first context is 1. The counter is a plain static
    // without a lock, which is why callers must stay on one thread.
    return ++s_hLast;
}

void SetUpBaseStationWindow(CQVRWindow* pWindow, const QString& sTitle, QSize minimumSize,
                            bool bDeleteOnClose) {
    pWindow->SetTitle(sTitle);
    // With the flag set, Qt deletes the window after an accepted close, so a pointer kept
    // elsewhere dangles from then on. Without it, closing just hides the window and its owner has
    // to delete it.
    pWindow->setAttribute(Qt::WA_DeleteOnClose, bDeleteOnClose);
    pWindow->setModal(true);
    pWindow->SetCloseButtonVisible(false);
    pWindow->SetEscapeClosesWindow(false);
    pWindow->setMinimumSize(ScaledPixels(minimumSize.width()), ScaledPixels(minimumSize.height()));
}

QPixmap LoadBaseStationPixmap(const char* pchPath) {
    return ScalePixmapForDpi(QPixmap(QString::fromLatin1(pchPath)), 1.0);
}

QMovie* MakeLoadingMovie(QObject* pParent, int nSize) {
    // The movie is returned without being started, and a parent, when given, owns it.
    auto* pMovie = new QMovie(QStringLiteral("icons:icon_loading.gif"), {}, pParent);
    // Rounded to the nearest pixel: a size of 15 at a scale of 1.5 is 22.5 and becomes 23.
    const int nScaled = static_cast<int>(std::lround(nSize * GetDpiScale()));
    pMovie->setScaledSize({nScaled, nScaled});
    pMovie->setCacheMode(QMovie::CacheAll);
    return pMovie;
}

void SetUpBaseStationTable(QTableWidget* pTable, std::span<const int> columnWidths,
                           bool bStretchLastSection, Qt::ScrollBarPolicy eVerticalScrollBar) {
    // The columns have to exist before the loop, because a width set for a missing column is lost.
    pTable->setColumnCount(static_cast<int>(columnWidths.size()));
    for (size_t unColumn = 0; unColumn < columnWidths.size(); ++unColumn)
        pTable->setColumnWidth(static_cast<int>(unColumn), ScaledPixels(columnWidths[unColumn]));
    pTable->horizontalHeader()->setStretchLastSection(bStretchLastSection);
    pTable->horizontalHeader()->hide();
    pTable->verticalHeader()->hide();
    pTable->verticalHeader()->setDefaultSectionSize(ScaledPixels(k_nRowHeight));
    pTable->setSelectionMode(QAbstractItemView::NoSelection);
    pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pTable->setFocusPolicy(Qt::NoFocus);
    pTable->setSortingEnabled(false);
    pTable->setShowGrid(false);
    pTable->setAlternatingRowColors(false);
    pTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pTable->setVerticalScrollBarPolicy(eVerticalScrollBar);
    pTable->setFixedHeight(0);
}

int BaseStationTableHeight(int nRows) {
    // Scales one row and then multiplies, just as the header's section size is scaled. Scaling the
    // unscaled total instead could round differently and cut off or pad the last row.
    return nRows * ScaledPixels(k_nRowHeight);
}

QHBoxLayout* MakeBaseStationLegendRow(const char* pchIcon, const QString& sText, bool bWordWrap,
                                      int nIconWidth) {
    // Neither the row nor its labels have a parent yet; they get one when the caller adds the row
    // to a widget's layout.
    auto* pRow = new QHBoxLayout;
    auto* pIcon = new QLabel;
    pIcon->setAlignment(Qt::AlignCenter);
    pIcon->setPixmap(LoadBaseStationPixmap(pchIcon));
    if (nIconWidth > 0)
        pIcon->setFixedWidth(ScaledPixels(nIconWidth));
    auto* pText = new CQDiagnosticsExplanationLabel;
    pText->setWordWrap(bWordWrap);
    pText->setText(sText);
    pRow->addWidget(pIcon);
    // Wrapping text takes the spare width, as its stretch of 1 beats the trailing stretch of 0.
    // Text on one line leaves that width to the trailing stretch.
    pRow->addWidget(pText, bWordWrap ? 1 : 0);
    pRow->addStretch();
    return pRow;
}

void ShowBaseStationWarning(const QString& sTitle, const QString& sText) {
    CQVRMessageBox::Show(nullptr, sTitle, QStringLiteral("icons:messagebox_warning.png"), sText, {},
                         false, QCoreApplication::translate("CQVRMessageBox", "MessageBox_OK"));
}

void ShowBaseStationInformation(const QString& sTitle, const QString& sText) {
    CQVRMessageBox::Show(nullptr, sTitle, QStringLiteral("icons:messagebox_information.png"), sText,
                         {}, false, QCoreApplication::translate("CQVRMessageBox", "MessageBox_OK"));
}

bool AskBaseStationQuestion(const QString& sTitle, const QString& sText,
                            const QString& sFirstButton, const QString& sSecondButton) {
    return CQVRMessageBox::Show(nullptr, sTitle, QStringLiteral("icons:messagebox_warning.png"),
                                sText, sFirstButton, true,
                                sSecondButton) == CQVRMessageBox::k_nFirstButton;
}

IdentifyBlink_t::ETick IdentifyBlink_t::Tick(double flNow) {
    // Both conditions must hold. Started at 100 and answered at 103, the blink ends with the first
    // tick at 110 or later; answered at 114, it ends with the next tick after that. With no answer
    // it goes on.
    if (flNow - flStart >= k_flIdentifySeconds && flAnswer != 0) {
        *this = {};
        return Tick_Over;
    }
    ++nBlinkCount;
    // Odd ticks show the hover picture: 1 hover, 2 normal, 3 hover.
    return nBlinkCount % 2 == 1 ? Tick_ShowHover : Tick_ShowNormal;
}

bool IdentifyBlink_t::TickIcon(double flNow, CQClickableIcon* pIcon, const QPixmap& identify,
                               const QPixmap& identifyHover) {
    // Ticks before the icon is checked, so a station without an icon still counts and ends its
    // blink on time.
    const ETick eTick = Tick(flNow);
    if (!pIcon)
        return eTick != Tick_Over;
    switch (eTick) {
    case Tick_Over:
        // The end gives the icon its two different pictures back. During the blink both slots hold
        // the same picture, so the mouse does not disturb the rhythm.
        pIcon->SetPixmaps(identify, identifyHover);
        return false;
    case Tick_ShowHover:
        pIcon->SetPixmaps(identifyHover, identifyHover);
        return true;
    case Tick_ShowNormal:
        pIcon->SetPixmaps(identify, identify);
        return true;
    }
    return true;
}
