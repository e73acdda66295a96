#pragma once

#include <QMovie>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <optional>

/// One state's picture of a device: a still picture that it owns, or an animation that it shares
/// with every icon of the same styled file.
class CQLumetraStatusIcon : public QObject {
    Q_OBJECT

public:
    explicit CQLumetraStatusIcon(int nScale) : m_nScale(nScale) {}

    QMovie* GetMovie() const { return m_pMovie; }
    const std::optional<QPixmap>& GetPixmap() const { return m_pixmap; }
    /// 2 for a high-resolution file, else 1.
    int GetScale() const { return m_nScale; }

    void SetMovie(QMovie* pMovie) { m_pMovie = pMovie; }
    void SetPixmap(QPixmap pixmap) { m_pixmap = std::move(pixmap); }

private:
    QMovie* m_pMovie = nullptr; ///< Owned by the synced movie storage.
    std::optional<QPixmap> m_pixmap;
    int m_nScale;
};

/// Null when the file does not exist, or is neither PNG nor GIF nor an SVG picture that can be
/// drawn. The icon id picks the style.
CQLumetraStatusIcon* CreateStatusIcon(const QString& sPath, int nIconId);

/// Both sides multiplied, or divided, by the factor and rounded.
QSize ScaleSize(const QSize& size, double flFactor);
QSize UnscaleSize(const QSize& size, double flFactor);
