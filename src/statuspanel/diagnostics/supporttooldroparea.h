#pragma once

#include <QFrame>
#include <QNetworkAccessManager>

class QMimeData;
class QNetworkReply;

/// The report window's bottom bar: it holds the window's buttons and takes a report dropped on
/// it, as file contents, a file, text or a web link that it downloads.
class CQSupportToolDropArea : public QFrame {
    Q_OBJECT
public:
    explicit CQSupportToolDropArea(QWidget* pParent = nullptr);

signals:
    void SIG_ContentIsAvailable(const QString& sContent);
    /// The context menu's "Load File".
    void SIG_LoadFileRequested();

public slots:
    void ClearContent();
    QString GetContent() const { return m_sContent; }
    void OnFileDownloaded(QNetworkReply* pReply);
    void OnShowContextMenu(const QPoint& position);

protected:
    void dragEnterEvent(QDragEnterEvent* pEvent) override;
    void dragMoveEvent(QDragMoveEvent* pEvent) override;
    void dragLeaveEvent(QDragLeaveEvent* pEvent) override;
    void dropEvent(QDropEvent* pEvent) override;

private:
    void Accept(const QString& sContent);
    bool TakeFileContents(const QMimeData& mime);
    bool TakeUriList(const QMimeData& mime);
    bool TakePlainText(const QMimeData& mime);

    // The bar's child, so that its downloads can be followed from outside.
    QNetworkAccessManager m_network{this};
    QString m_sContent;
};
