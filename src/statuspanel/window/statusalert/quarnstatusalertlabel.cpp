/*
 * Turns a text and URL into a rich-text link in the colour held at that moment; a later colour
 * needs another SetLink.
 */
#include "statuspanel/window/statusalert/quarnstatusalertlabel.h"

#include "statuspanel/window/statuswindowwidgets/popovertexts.h"

CQQuarnStatusAlertLabel::CQQuarnStatusAlertLabel(QWidget* pParent) : QLabel(pParent) {
    setOpenExternalLinks(true);
}

void CQQuarnStatusAlertLabel::SetLink(const QString& sText, const QString& sUrl) {
    setTextFormat(Qt::RichText);
    setText(BuildPopoverLink(sText, sUrl, m_linkColor));
}
