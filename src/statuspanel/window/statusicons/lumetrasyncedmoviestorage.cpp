/*
 * Keeps one movie for each styled path and runs it while its counter is above zero. GetMovie makes
 * and sizes a movie, Acquire counts a user in and starts the movie at the shared frame, and
 * Release counts a user out and stops it with the last one, so the two calls must come in pairs.
 */
#include "statuspanel/window/statusicons/lumetrasyncedmoviestorage.h"

#include "statuspanel/kit/appearance.h"
#include "statuspanel/window/statusicons/lumetrastatusicon.h"

CQLumetraSyncedMovieStorage* CQLumetraSyncedMovieStorage::Instance() {
    static CQLumetraSyncedMovieStorage* s_pStorage = new CQLumetraSyncedMovieStorage;
    return s_pStorage;
}

QMovie* CQLumetraSyncedMovieStorage::GetMovie(const QString& sPath, bool bHalfSize) {
    if (QMovie* pMovie = m_movies.value(sPath))
        return pMovie;
    // As a child of the storage the movie outlives the icons' use of it, so they can hold a bare
    // pointer.
    auto* pMovie = new QMovie(sPath, QByteArray(), this);
    pMovie->setCacheMode(QMovie::CacheAll);
    m_movies.insert(sPath, pMovie);
    // Its first frame gives the size; it runs only while a button shows it.
    pMovie->jumpToFrame(0);
    if (const double flDpiScale = GetDpiScale(); flDpiScale != 1) {
        QSize scaled = ScaleSize(pMovie->currentImage().size(), flDpiScale);
        if (bHalfSize)
            scaled /= 2;
        // A 128-pixel frame of a "_2x." file at scale 1.5 gives 192, halved to 96.
        pMovie->setScaledSize(scaled);
    }
    return pMovie;
}

int CQLumetraSyncedMovieStorage::GetSyncFrame() const {
    for (const QMovie* pMovie : m_movies) {
        if (GetRunCounter(pMovie) > 0)
            return pMovie->currentFrameNumber();
    }
    return 0;
}

// A property not yet set reads as 0, so a new movie counts as unused.
int CQLumetraSyncedMovieStorage::GetRunCounter(const QMovie* pMovie) {
    return pMovie->property(k_pchRunCounter).toInt();
}

void CQLumetraSyncedMovieStorage::Acquire(QMovie* pMovie, int nSyncFrame) {
    if (const int nRunning = GetRunCounter(pMovie); nRunning > 0) {
        pMovie->setProperty(k_pchRunCounter, nRunning + 1);
        return;
    }
    if (pMovie->isValid() && nSyncFrame != pMovie->currentFrameNumber())
        pMovie->jumpToFrame(nSyncFrame);
    pMovie->setProperty(k_pchRunCounter, 1);
    pMovie->start();
}

void CQLumetraSyncedMovieStorage::Release(QMovie* pMovie) {
    if (!pMovie)
        return;
    const int nLeft = GetRunCounter(pMovie) - 1;
    pMovie->setProperty(k_pchRunCounter, std::max(nLeft, 0));
    if (nLeft <= 0)
        pMovie->stop();
}
