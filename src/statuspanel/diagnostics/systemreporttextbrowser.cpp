/*
 * Zooms a report view with Ctrl and the wheel: the event changes the font, recomputes the tab
 * stops, stores the size and signals it, so that the window can match its other views.
 */
#include "systemreporttextbrowser.h"

#include <QSettings>
#include <QWheelEvent>

namespace {
constexpr const char* k_pchFontSizeKey = "ui/SystemReportTextBrowser/fontSize";
constexpr int k_nTabStopSpaces = 40;
} // namespace

CQVRSystemReportTextBrowser::CQVRSystemReportTextBrowser(QWidget* pParent) : QTextBrowser(pParent) {
    const QSettings settings;
    if (settings.contains(k_pchFontSizeKey)) {
        QFont font = this->font();
        font.setPointSize(settings.value(k_pchFontSizeKey).toInt());
        setFont(font);
    }
}

void CQVRSystemReportTextBrowser::SetTabStops(QTextEdit& view) {
    // The distance is in pixels, so it must be set again after a font change.
    view.setTabStopDistance(k_nTabStopSpaces * QFontMetricsF(view.font()).horizontalAdvance(u' '));
}

void CQVRSystemReportTextBrowser::wheelEvent(QWheelEvent* pEvent) {
    // An editable view, or a wheel without Ctrl, gets the base class's handling.
    if (!isReadOnly() || !(pEvent->modifiers() & Qt::ControlModifier)) {
        QTextBrowser::wheelEvent(pEvent);
        return;
    }
    // One step per event, whatever the delta; forward makes the text smaller.
    if (pEvent->angleDelta().y() > 0)
        zoomOut(1);
    else if (pEvent->angleDelta().y() < 0)
        zoomIn(1);
    SetTabStops(*this);
    QSettings().setValue(k_pchFontSizeKey, font().pointSize());
    pEvent->accept();
    emit SIG_ZoomHappened(this);
}
