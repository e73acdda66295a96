#pragma once

#include <QLabel>
#include <QString>

/// The placecard's preview: it shows an image at its own size and takes an image file dropped
/// onto it, given as the file's URL in plain text.
class CQLabelWithDragAndDrop : public QLabel {
    Q_OBJECT

public:
    explicit CQLabelWithDragAndDrop(QWidget* pParent = nullptr);

    /// False, and nothing changes, when the file is not an image.
    bool ShowImage(const QString& sPath);
    const QString& GetImagePath() const { return m_sImagePath; }

protected:
    void dragEnterEvent(QDragEnterEvent* pEvent) override;
    void dropEvent(QDropEvent* pEvent) override;

private:
    QString m_sImagePath;
};
