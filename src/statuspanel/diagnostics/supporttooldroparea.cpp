/*
 * Lets the user drop a report on a bar and passes its text on through one signal. A drop is tried
 * as file contents, then as a file list, then as plain text; a text that begins as a web link is
 * fetched first. Each route ends in Accept, which keeps the text and announces it, and for a link
 * this happens later, when the reply arrives. The background role marks a drag over the bar, so
 * each way a drag can end resets it.
 */
#include "supporttooldroparea.h"

#include "vrcore/files.h"
#include "vrcore/log.h"

#include <QDebug>
#include <QDragEnterEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QNetworkReply>
#include <QUrl>

namespace {
// File contents dragged out of another program.
constexpr const char* k_pchFileContentsFormat =
    "application/x-qt-windows-mime;value=\"FileContents\"";
} // namespace

CQSupportToolDropArea::CQSupportToolDropArea(QWidget* pParent) : QFrame(pParent) {
    setObjectName(QStringLiteral("SupportToolDropArea"));
    // The background role shows only on a widget that fills its own background, so the drag
    // highlight depends on this.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::NoRole);
    setAcceptDrops(true);
    // Makes a right click arrive as the signal connected below, not as a context menu event.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            &CQSupportToolDropArea::OnShowContextMenu);
    // One connection serves every download: the manager emits finished once for each reply, failed
    // ones included.
    connect(&m_network, &QNetworkAccessManager::finished, this,
            &CQSupportToolDropArea::OnFileDownloaded);
}

// Resets the highlight only; GetContent still returns the last accepted text.
void CQSupportToolDropArea::ClearContent() {
    setBackgroundRole(QPalette::NoRole);
}

void CQSupportToolDropArea::dragEnterEvent(QDragEnterEvent* pEvent) {
    setBackgroundRole(QPalette::Dark);
    // Qt sends move and drop events only for a drag whose enter event was accepted. The formats
    // are not looked at until the drop.
    pEvent->acceptProposedAction();
}

void CQSupportToolDropArea::dragMoveEvent(QDragMoveEvent* pEvent) {
    pEvent->acceptProposedAction();
}

void CQSupportToolDropArea::dragLeaveEvent(QDragLeaveEvent* pEvent) {
    setBackgroundRole(QPalette::NoRole);
    pEvent->accept();
}

void CQSupportToolDropArea::dropEvent(QDropEvent* pEvent) {
    const QMimeData& mime = *pEvent->mimeData();
    LogInfo("[SupportTool] Drop happened with the following mime data with actual content:\n");
    for (const QString& sFormat : mime.formats()) {
        const QByteArray data = mime.data(sFormat);
        if (!data.isEmpty())
            LogInfo("[SupportTool] %s - Length: %d\n", qUtf8Printable(sFormat),
                    static_cast<int>(data.size()));
    }
    // The first kind of content offered wins.
    TakeFileContents(mime) || TakeUriList(mime) || TakePlainText(mime);
    // A drop ends the drag without a leave event, so the highlight has to be reset here too.
    setBackgroundRole(QPalette::NoRole);
    pEvent->acceptProposedAction();
}

bool CQSupportToolDropArea::TakeFileContents(const QMimeData& mime) {
    const QByteArray data = mime.data(QString::fromLatin1(k_pchFileContentsFormat));
    if (data.isEmpty())
        return false;
    LogInfo("[SupportTool] Accept text from file contents (%d bytes)\n",
            static_cast<int>(data.size()));
    Accept(QString::fromUtf8(data));
    return true;
}

// Returns true once the drop offers a file list, even if the file can't be read or is empty. The
// result means that this kind was offered, not that a report was accepted.
bool CQSupportToolDropArea::TakeUriList(const QMimeData& mime) {
    const QByteArray data = mime.data(QStringLiteral("text/uri-list"));
    if (data.isEmpty())
        return false;
    const QStringList parts = QString::fromUtf8(data).split(QStringLiteral("\r\n"));
    if (parts.size() > 1)
        LogInfo("[SupportTool] Dropped text contained more than one file. Only use the first one, "
                "ignore the rest\n");
    const QString sPath = QUrl(parts.first()).toLocalFile();
    const std::optional<std::string> sContent =
        sPath.isEmpty() ? std::nullopt : ReadFileLimited(sPath.toStdString(), k_ulMaxDataFileBytes);
    if (!sContent)
        return true;
    // Windows line ends in the file become single \n characters before the text is passed on.
    const QString sText = QString::fromUtf8(sContent->data(), std::ssize(*sContent))
                              .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (sText.isEmpty())
        return true;
    LogInfo("[SupportTool] Accept text from file %s (%d bytes)\n", qUtf8Printable(sPath),
            static_cast<int>(sText.size()));
    Accept(sText);
    return true;
}

bool CQSupportToolDropArea::TakePlainText(const QMimeData& mime) {
    const QByteArray data = mime.data(QStringLiteral("text/plain"));
    if (data.isEmpty())
        return false;
    const QString sText = QString::fromUtf8(data);
    if (sText.startsWith(u"http")) {
        LogInfo("[SupportTool] Dropped text contained link %s\n", qUtf8Printable(sText));
        // The request runs in the background. The current content stays until OnFileDownloaded
        // accepts the reply. Trimming keeps a trailing line break out of the URL.
        m_network.get(QNetworkRequest(QUrl(sText.trimmed())));
        return true;
    }
    LogInfo("[SupportTool] Accept plain text (%d bytes)\n", static_cast<int>(sText.size()));
    Accept(sText);
    return true;
}

void CQSupportToolDropArea::OnFileDownloaded(QNetworkReply* pReply) {
    // The receiver has to dispose of the reply. Deferred deletion keeps it readable for the rest
    // of this slot.
    pReply->deleteLater();
    // A failed download brings an error page or nothing; the report shown stays.
    if (pReply->error() != QNetworkReply::NoError) {
        LogInfo("[SupportTool] Download of %s failed: %s\n",
                qUtf8Printable(pReply->url().toString()), qUtf8Printable(pReply->errorString()));
        return;
    }
    const QString sText = QString::fromUtf8(pReply->readAll());
    LogInfo("[SupportTool] Accept text from link %s that got downloaded (%d bytes)\n",
            qUtf8Printable(pReply->url().toString()), static_cast<int>(sText.size()));
    Accept(sText);
}

void CQSupportToolDropArea::OnShowContextMenu(const QPoint& position) {
    qDebug() << "CQSupportToolDropArea::OnShowContextMenu";
    QMenu menu(this);
    menu.addAction(QStringLiteral("Load File"), this,
                   &CQSupportToolDropArea::SIG_LoadFileRequested);
    // Blocks until the menu closes, so the menu can live on the stack. The position arrives in
    // widget coordinates, while exec expects screen coordinates.
    menu.exec(mapToGlobal(position));
}

void CQSupportToolDropArea::Accept(const QString& sContent) {
    // Stored before the signal, so that a slot calling GetContent already sees the new text.
    m_sContent = sContent;
    emit SIG_ContentIsAvailable(sContent);
}
