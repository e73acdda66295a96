/*
 * Shows a bubble with an arrow that describes the device button under the pointer. The popover is
 * a child of the hover detector, a window of its own that also spans the row of buttons, so
 * showing or hiding the detector shows or hides the bubble. Opening, moving and switching buttons
 * all end in Place, which rebuilds the entries from the button's current subject, derives the
 * geometry from their height, aims the arrow and then shows the detector. The anchor window and
 * the button are the shared state; Forget clears both, and Place does nothing without them.
 */
#include "statuspanel/window/statuswindowwidgets/statuspopover.h"

#include "statuspanel/kit/appearance.h"
#include "statuspanel/window/desktopcomposition.h"
#include "statuspanel/window/statuscodes.h"
#include "statuspanel/window/statuswindowwidgets/statuspopoverbutton.h"
#include "statuspanel/window/statuswindowwidgets/statuspopoverentry.h"
#include "statuspanel/window/statuswindowwidgets/statuspopoverhoverdetector.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

/// Makes one warning entry of the popover.
using MakeWarningEntry_t = CQVRStatusPopoverEntry* (*)(CQVRStatusPopover*, const PopoverSubject_t&);

// A constructor has no address to store in a table, so this gives each entry class a function of
// the one signature that the table needs.
template <typename Entry_t>
CQVRStatusPopoverEntry* MakeEntry(CQVRStatusPopover* pPopover, const PopoverSubject_t& subject) {
    return new Entry_t(pPopover, subject);
}

/// The warning entries after the description, in their order, with the bit that raises each.
struct PopoverWarningBit_t {
    uint64_t ulBit;
    MakeWarningEntry_t pMake;
};

// The order of the rows is the order on screen. A warning raised by a single bit needs only its
// entry class and a row here.
constexpr PopoverWarningBit_t k_rWarningBits[] = {
    {StatusWarning_System_NoQuarnAvailable, MakeEntry<CQVRStatusPopoverNoQuarnWarning>},
    {StatusWarning_System_Chaperone_Warning, MakeEntry<CQVRStatusPopoverChaperoneWarning>},
    {StatusWarning_TrackingDevice_FirmwareUpdateNeeded,
     MakeEntry<CQVRStatusPopoverFirmwareUpdateNeededWarning>},
    {StatusWarning_System_ConnectionRefusedByQuarn,
     MakeEntry<CQVRStatusPopoverConnectionRefusedByQuarn>},
    {StatusWarning_System_NeedDirectModeGraphicsDriverUpdate,
     MakeEntry<CQVRStatusPopoverDirectModeDriverUpdate>},
};

/// The warning entries that the subject's button lists after its description.
QList<CQVRStatusPopoverEntry*> MakeWarningEntries(CQVRStatusPopover* pPopover,
                                                  const PopoverSubject_t& subject) {
    QList<CQVRStatusPopoverEntry*> entries;
    for (const PopoverWarningBit_t& entry : k_rWarningBits) {
        if (!(subject.ulWarnings & entry.ulBit))
            continue;
        // A device that is off has no firmware to speak of.
        if (entry.ulBit == StatusWarning_TrackingDevice_FirmwareUpdateNeeded &&
            subject.nVRState == vr::VRState_Off)
            continue;
        entries.push_back(entry.pMake(pPopover, subject));
    }
    // These two depend on flags of the whole system rather than on warning bits, so each base
    // station's popover lists them.
    if (subject.nDeviceClass == 4) {
        if (subject.bBaseStationsTooFarApart)
            entries.push_back(new CQVRStatusPopoverBaseStationsTooFarApart(pPopover, subject));
        if (subject.bSingleBaseStationHintSeen)
            entries.push_back(new CQVRStatusPopoverSeeOnlyOneBase(pPopover, subject));
    }
    return entries;
}

} // namespace

CQVRStatusPopover::CQVRStatusPopover(QWidget* pParent) : QFrame(pParent) {
    setObjectName("StatusPopover");
    ensurePolished();
    // Taken before Qt::Tool is added, so the detector receives the flags without it.
    const Qt::WindowFlags flags = StatusPanelWindowFlags(windowFlags());
    setWindowFlags(flags | Qt::Tool);
    setAutoFillBackground(true);
    setWindowTitle(QString());

    m_pHoverDetector = new CQVRStatusPopoverHoverDetector(
        this, IsDesktopCompositionEnabled() ? flags | Qt::WindowStaysOnTopHint : flags);
    // Turns the popover from a window into a plain child: Qt::Widget replaces the flags set above,
    // and its geometry is from now on relative to the detector. setParent() also hides a widget,
    // which is why Place calls show() on the popover too.
    setParent(m_pHoverDetector, Qt::Widget);
}

void CQVRStatusPopover::ShowForButton(QWidget* pAnchorWindow, QWidget* pButton,
                                      int nBottomReserve) {
    m_pAnchorWindow = pAnchorWindow;
    m_pButton = pButton;
    m_nBottomReserve = nBottomReserve;
    // Asked at each opening, since a compositing manager may come or go while the app runs.
    m_bCutToBubble = !IsCompositingManagerRunning();
    Place();
}

// Does nothing after Leave or Forget, so a move of the window cannot bring a closed popover back.
// It keeps the answer about the compositing manager from the last opening.
void CQVRStatusPopover::Reposition() {
    if (m_pAnchorWindow && m_pButton)
        Place();
}

// Keeps the anchor window and the bottom reserve of the last opening; when the popover has been
// left, there is no anchor and Place returns at once.
void CQVRStatusPopover::SwitchToButton(QWidget* pButton) {
    m_pButton = pButton;
    Place();
}

void CQVRStatusPopover::Leave() {
    // Hides the popover as well, since it is the detector's child.
    m_pHoverDetector->hide();
    Forget();
}

void CQVRStatusPopover::Forget() {
    m_pAnchorWindow = nullptr;
    m_pButton = nullptr;
}

void CQVRStatusPopover::Place() {
    if (!m_pAnchorWindow || !m_pButton || !AsPopoverButton(m_pButton))
        return;
    const QRect anchor = m_pAnchorWindow->geometry();
    const int nWidth = anchor.width();
    // Comes first because everything below depends on the height that the new entries give the
    // popover.
    RebuildEntries(nWidth - 2 * m_nIndent);
    const int nHeight = height();

    QWidget* pButtonWindow = m_pButton->window();
    // The distance from the button's top to the bottom of its window: a button at y 340 in a
    // window 400 high gives 60.
    const int nBelowButtonTop =
        pButtonWindow->height() - m_pButton->mapTo(pButtonWindow, QPoint(0, 0)).y();
    // The detector covers the row of buttons as well as the bubble, above the row or below the
    // window, so that the pointer keeps the popover open on its way from the button to a link.
    int nTop = anchor.bottom() - (nHeight + 2 + nBelowButtonTop);
    int nBottom = anchor.bottom() - m_nBottomReserve;
    int nBubbleTop = 0;
    // With a popover height of 120 and 60 below the button's top, an anchor bottom of 500 gives a
    // top of 318, and the bubble fits above the button. An anchor bottom of 150 gives -32, so the
    // bubble goes below the window: the detector starts at the button's top, 91, and the bubble 61
    // further down, at 152.
    m_bArrowOnTop = nTop < 0;
    if (m_bArrowOnTop) {
        nTop = anchor.bottom() + 1 - nBelowButtonTop;
        nBubbleTop = nBelowButtonTop + 1;
        nBottom = nTop + nBubbleTop + nHeight;
    }

    // The detector is placed in screen coordinates, the popover after it in those of the detector.
    m_pHoverDetector->setGeometry(QRect(QPoint(anchor.left() + m_nIndent, nTop),
                                        QPoint(anchor.right() - m_nIndent, nBottom)));
    setGeometry(QRect(QPoint(0, nBubbleTop), QSize(nWidth - 2 * m_nIndent, nHeight + 1)));
    show();
    // Must come before the cut, because BubbleRegion draws the arrow at the tip stored here.
    UpdateArrowTip();
    // Cut before it shows, so that it never covers the buttons for a moment.
    m_pHoverDetector->CutTo(m_bCutToBubble ? BubbleRegion().translated(pos()) : QRegion());
    m_pHoverDetector->show();
    m_pHoverDetector->raise();
    update();
}

// Paints the bubble on a transparent image with the same PaintBubble that paints the screen and
// keeps the pixels that are opaque enough, so the cut follows the visible shape. The result is in
// the popover's coordinates; Place shifts it to the detector's.
QRegion CQVRStatusPopover::BubbleRegion() const {
    QImage bubble(size(), QImage::Format_ARGB32_Premultiplied);
    bubble.fill(Qt::transparent);
    QPainter painter(&bubble);
    PaintBubble(painter);
    // The painter has to let go of the image before its pixels are read.
    painter.end();
    return QRegion(QBitmap::fromImage(bubble.createAlphaMask(Qt::ThresholdAlphaDither)));
}

void CQVRStatusPopover::UpdateArrowTip() {
    const QRect button = m_pButton->rect();
    // The indent is taken off because the popover starts that far right of the anchor's left edge.
    // A button 48 wide at x 100, with an indent of 10, gives 23 - 10 + 100 = 113. PaintBubble uses
    // only the x.
    const QPoint centre((button.left() + button.right()) / 2 - m_nIndent,
                        (button.top() + button.bottom()) / 2);
    m_arrowTip = m_pButton->mapTo(m_pButton->window(), centre);
}

void CQVRStatusPopover::RebuildEntries(int nWidth) {
    // The member is emptied before the entries are deleted, so it never holds pointers to deleted
    // ones.
    qDeleteAll(std::exchange(m_entries, {}));
    resize(width(), minimumHeight());

    // Read once, so that all entries describe the same moment. The button's type is not checked
    // here; Place has done that.
    const PopoverSubject_t subject = AsPopoverButton(m_pButton)->GetPopoverSubject();
    const QMargins margins = contentsMargins();
    const int nEntryWidth =
        nWidth - m_nEntryRight - m_nEntryLeft - margins.left() - margins.right();
    // Room for the arrow is left at the top in either case, since Place learns which side it goes
    // on only from the finished height.
    int y = margins.top() + m_nArrowHeight;
    // Stacks an entry below the last with a gap of one pixel: a top margin of 4 and an arrow of 12
    // put the first at 16, and if that is 40 high, the next goes to 57. The height is read after
    // adjustSize(), when it fits the texts.
    const auto add = [&](CQVRStatusPopoverEntry* pEntry) {
        pEntry->move(margins.left(), y);
        pEntry->show();
        pEntry->adjustSize();
        m_entries.push_back(pEntry);
        y += pEntry->height() + 1;
    };

    auto* pDescription = new CQVRStatusPopoverDescription(this, subject);
    pDescription->BuildStateTexts();
    pDescription->BuildLayout(nEntryWidth, m_nEntryLeft, m_nEntryRight, true);
    add(pDescription);
    for (CQVRStatusPopoverEntry* pWarning : MakeWarningEntries(this, subject)) {
        pWarning->BuildTexts();
        pWarning->BuildLayout(nEntryWidth, m_nEntryLeft, m_nEntryRight, false);
        add(pWarning);
    }
    // The description is always added, so the list has a last entry even without warnings.
    m_entries.back()->HideDivider();
    resize(nWidth, margins.bottom() + 5 + y);
}

void CQVRStatusPopover::paintEvent(QPaintEvent* pEvent) {
    QFrame::paintEvent(pEvent);
    QPainter painter(this);
    PaintBubble(painter);
}

// Draws with the caller's painter, which is the widget's in paintEvent and an image's in
// BubbleRegion, so a change here alters both the look and the cut.
void CQVRStatusPopover::PaintBubble(QPainter& painter) const {
    const int w = width();
    const int h = height();
    const int a = m_nArrowHeight;
    const int s = m_nArrowHalfWidth;
    const int x = m_arrowTip.x();

    QPainterPath outline;
    QPainterPath arrow;
    // With a height of 121, an arrow height of 12, a half width of 10 and the tip at x 113, the
    // body ends at y 109 and the arrow runs from (123, 109) to (113, 121) and back to (103, 109).
    if (!m_bArrowOnTop) {
        outline.moveTo(0, 0);
        outline.lineTo(w - 1, 0);
        outline.lineTo(w - 1, h - a);
        outline.lineTo(x + s, h - a);
        outline.lineTo(x, h);
        outline.lineTo(x - s, h - a);
        outline.lineTo(0, h - a);
        arrow.moveTo(x + s, h - a);
        arrow.lineTo(x, h);
        arrow.lineTo(x - s, h - a);
    } else {
        outline.moveTo(0, a);
        outline.lineTo(x - s, a);
        outline.lineTo(x, 0);
        outline.lineTo(x + s, a);
        outline.lineTo(w - 1, a);
        outline.lineTo(w - 1, h - 1 - a);
        outline.lineTo(0, h - 1 - a);
        arrow.moveTo(x - s, a);
        arrow.lineTo(x, 0);
        arrow.lineTo(x + s, a);
    }
    outline.closeSubpath();

    painter.setPen(m_borderColor);
    painter.setBrush(m_backgroundColor);
    painter.drawPath(outline);
    // Smoothing is turned on only now, so the straight borders stay sharp and just the arrow's
    // slanted sides are drawn again. The arrow's path is left open, so no border line appears
    // between it and the body.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPath(arrow);
}
