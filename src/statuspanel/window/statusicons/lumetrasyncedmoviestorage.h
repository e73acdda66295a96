#pragma once

#include <QHash>
#include <QMovie>
#include <QObject>
#include <QString>

/// The one animation of each styled icon file, so that every button that shows it blinks in step.
/// Each movie counts the buttons that show it in its property "RunCounter". Lives as long as the
/// process; GUI thread only.
class CQLumetraSyncedMovieStorage : public QObject {
    Q_OBJECT

public:
    static constexpr const char* k_pchRunCounter = "RunCounter";

    static CQLumetraSyncedMovieStorage* Instance();

    /// The movie of the file, made and started at first ask.
    QMovie* GetMovie(const QString& sPath, bool bHalfSize);
    /// The frame of the first running movie, where a movie that starts joins; 0 when none runs.
    int GetSyncFrame() const;

    /// A button starts showing it: it runs from the shared frame unless others show it already.
    static void Acquire(QMovie* pMovie, int nSyncFrame);
    /// One button fewer; the last one stops it.
    static void Release(QMovie* pMovie);
    static int GetRunCounter(const QMovie* pMovie);

private:
    CQLumetraSyncedMovieStorage() = default;

    QHash<QString, QMovie*> m_movies;
};
