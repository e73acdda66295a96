/*
 * Puts an icon's movie or still picture on a label and keeps the shared movie's user count matched
 * to what the label shows.
 */
#include "statuspanel/window/statusicons/statusicondisplay.h"

#include "statuspanel/window/statusicons/lumetrastatusicon.h"
#include "statuspanel/window/statusicons/lumetrasyncedmoviestorage.h"

#include <QLabel>

#include <utility>

void CStatusIconDisplay::Release() {
    CQLumetraSyncedMovieStorage::Release(std::exchange(m_pShownMovie, nullptr));
}

void CStatusIconDisplay::Show(QLabel& label, const CQLumetraStatusIcon* pIcon,
                              const CQLumetraStatusIcon* pPlaceholder) {
    QMovie* pMovie = pIcon ? pIcon->GetMovie() : nullptr;
    // Counting the same movie twice would leave one user too many after the single Release.
    if (pMovie && pMovie == m_pShownMovie) {
        label.repaint();
        return;
    }
    if (pMovie) {
        // The old movie stops here if this was its last user, so the shared frame is then taken
        // from one that still runs.
        Release();
        label.setMovie(pMovie);
        CQLumetraSyncedMovieStorage::Acquire(
            pMovie, CQLumetraSyncedMovieStorage::Instance()->GetSyncFrame());
        m_pShownMovie = pMovie;
    } else {
        // A picture, the placeholder's or none: the animation shown so far has one user fewer.
        Release();
        label.setMovie(nullptr);
        const CQLumetraStatusIcon* pShown = pIcon && pIcon->GetPixmap() ? pIcon : pPlaceholder;
        if (pShown && pShown->GetPixmap())
            label.setPixmap(*pShown->GetPixmap());
        else
            label.clear();
    }
    label.repaint();
}
