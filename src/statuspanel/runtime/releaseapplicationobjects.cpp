/*
 * Tears down the application's descendants by type, in a fixed order, so that nothing is left
 * working when the event loop ends. The passes share no state: each filters the list it is handed,
 * and deletions are only posted until the last step delivers them. It blocks the calling thread
 * while pool jobs and threads finish.
 */
#include "statuspanel/runtime/releaseapplicationobjects.h"

#include "vrcore/log.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSoundEffect>
#include <QThread>
#include <QThreadPool>
#include <QWidget>

namespace {

// Counts for each thread, not in total: three stuck threads can hold up the quit for 15 s.
constexpr int k_nThreadQuitWaitMs = 5000;

void ReleaseNetworkObjects(const QList<QObject*>& objects) {
    for (QObject* pObject : objects) {
        if (auto* pReply = qobject_cast<QNetworkReply*>(pObject)) {
            pReply->abort();
            pReply->deleteLater();
        } else if (qobject_cast<QNetworkAccessManager*>(pObject)) {
            pObject->deleteLater();
        }
    }
}

/// Sounds stop before the pool and the threads are waited for, so that none plays into a teardown.
void StopSounds(const QList<QObject*>& objects) {
    for (QObject* pObject : objects) {
        if (auto* pSound = qobject_cast<QSoundEffect*>(pObject)) {
            pSound->stop();
            pSound->deleteLater();
        }
    }
}

void ReleaseForeignWidgets(const QList<QObject*>& objects) {
    QThread* pCurrent = QThread::currentThread();
    for (QObject* pObject : objects) {
        // The deletion is posted to the widget's own thread, so this pass comes before the threads
        // are told to quit.
        if (pObject->isWidgetType() && pObject->thread() != pCurrent)
            pObject->deleteLater();
    }
}

void StopChildThreads(const QList<QObject*>& objects) {
    QThread* pCurrent = QThread::currentThread();
    for (QObject* pObject : objects) {
        auto* pThread = qobject_cast<QThread*>(pObject);
        // A thread cannot wait for itself, so the caller's own is skipped.
        if (!pThread || pThread == pCurrent)
            continue;
        // quit only ends an event loop; a thread without one has to return by itself within the
        // wait.
        pThread->quit();
        if (!pThread->wait(QDeadlineTimer(k_nThreadQuitWaitMs)))
            LogInfo("Thread '%s' did not quit in time\n",
                    pThread->objectName().toUtf8().constData());
    }
}

} // namespace

void ReleaseApplicationObjects(QCoreApplication* pApplication) {
    if (!pApplication)
        return;
    // Each pass takes the descendants afresh: deleteLater leaves them in place until the end.
    ReleaseNetworkObjects(pApplication->findChildren<QObject*>());
    StopSounds(pApplication->findChildren<QObject*>());
    QThreadPool::globalInstance()->clear();
    // -1 waits without a limit, but clear has dropped the jobs not yet started, so only running
    // ones hold this up.
    QThreadPool::globalInstance()->waitForDone(-1);
    ReleaseForeignWidgets(pApplication->findChildren<QObject*>());
    StopChildThreads(pApplication->findChildren<QObject*>());
    // Delivers the posted deletions by hand, as the ending loop may not; the null receiver stands
    // for all objects of this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
