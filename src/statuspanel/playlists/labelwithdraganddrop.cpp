/*
 * Accepts a drag only if it carries non-empty plain text, then on the drop reads that text as a
 * URL and shows the local file it names.
 */
#include "statuspanel/playlists/labelwithdraganddrop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>

namespace {

// Trimmed because dragged text may end in a line break, which would spoil the file name.
QString DroppedText(const QMimeData* pData) {
    return pData && pData->hasFormat(QStringLiteral("text/plain")) ? pData->text().trimmed()
                                                                   : QString();
}

} // namespace

CQLabelWithDragAndDrop::CQLabelWithDragAndDrop(QWidget* pParent) : QLabel(pParent) {
    setAcceptDrops(true);
}

bool CQLabelWithDragAndDrop::ShowImage(const QString& sPath) {
    const QPixmap image(sPath);
    if (sPath.isEmpty() || image.isNull())
        return false;
    // Reached only with a loaded image, so a failed call keeps the old picture and path together.
    setPixmap(image);
    resize(image.size());
    m_sImagePath = sPath;
    return true;
}

void CQLabelWithDragAndDrop::dragEnterEvent(QDragEnterEvent* pEvent) {
    if (DroppedText(pEvent->mimeData()).isEmpty()) {
        pEvent->ignore();
        return;
    }
    pEvent->setDropAction(Qt::MoveAction);
    pEvent->accept();
}

void CQLabelWithDragAndDrop::dropEvent(QDropEvent* pEvent) {
    const QUrl url(DroppedText(pEvent->mimeData()));
    if (url.isLocalFile() && ShowImage(url.toLocalFile()))
        pEvent->acceptProposedAction();
    else
        pEvent->ignore();
}
