/*
 * Replaces the firmware file on a mounted drive away from the calling thread. The steps run in a
 * fixed chain: delete, copy, eject, sleep for what is left of the shortest run, then signal. The
 * copy depends on the delete, while the eject is tried whatever came before. The paths are read
 * from members without a lock, so they must be set before the start.
 */
#include "statuspanel/firmware/device/basestationwiredupdatethread.h"

#include "statuspanel/firmware/device/drives.h"
#include "vrcore/processlog.h"

#include <QElapsedTimer>
#include <QFile>

namespace {

constexpr int k_nShortestRunMs = 5000;
/// A removable drive may report the delete before the file has gone.
constexpr int k_nDeleteSettleMs = 250;

const char* Outcome(bool bSuccess) {
    return bSuccess ? "Success" : "Failed";
}

} // namespace

CQBaseStationWiredUpdateThread::CQBaseStationWiredUpdateThread(CVRLog* pLog, QObject* pParent)
    : QThread(pParent), m_pLog(pLog) {}

CQBaseStationWiredUpdateThread::~CQBaseStationWiredUpdateThread() {
    // A cancelled wizard closes while the copy runs; the copy ends first.
    wait();
}

void CQBaseStationWiredUpdateThread::run() {
    QElapsedTimer elapsed;
    elapsed.start();

    const QString sOldFile =
        QStringLiteral("%1%2").arg(m_sDrivePath, QStringLiteral("firmware.bin"));
    const bool bDeleted = DeleteOldFirmware(sOldFile);
    Log("BaseStation Wired Update: delete %s (%s)\n", sOldFile, Outcome(bDeleted));

    const QString sNewFile =
        QStringLiteral("%1%2").arg(m_sDrivePath, QStringLiteral("firmware2.bin"));
    bool bCopied = false;
    if (bDeleted) {
        // QFile::copy does not overwrite, so a file left by an earlier attempt would make it fail.
        QFile::remove(sNewFile);
        bCopied = QFile::copy(m_sSourcePath, sNewFile);
        Log("BaseStation Wired Update: copy %s to %s (%s)\n", m_sSourcePath, sNewFile,
            Outcome(bCopied));
    }

    // The eject result goes to the log alone; the signal counts the delete and the copy.
    const bool bEjected = EjectDrive(m_sDrivePath);
    Log("BaseStation Wired Update: eject %s (%s)\n", m_sDrivePath, Outcome(bEjected));

    // After 1200 ms of work, 3800 ms are slept; from 5000 ms on there is no sleep.
    if (const qint64 nLeftMs = k_nShortestRunMs - elapsed.elapsed(); nLeftMs > 0)
        msleep(static_cast<unsigned long>(nLeftMs));
    emit SIG_WiredUpdateFinished(bDeleted && bCopied);
}

// A missing old file counts as a failure too, because QFile::remove returns false for it, and
// run() then skips the copy.
bool CQBaseStationWiredUpdateThread::DeleteOldFirmware(const QString& sOldFile) {
    if (!QFile::remove(sOldFile))
        return false;
    msleep(k_nDeleteSettleMs);
    return !QFile::exists(sOldFile);
}

void CQBaseStationWiredUpdateThread::Log(const char* pchFormat, const QString& sFirst,
                                         const QString& sSecond, const QString& sThird) {
    if (!m_pLog)
        return;
    m_pLog->Log(pchFormat, sFirst.toUtf8().constData(), sSecond.toUtf8().constData(),
                sThird.toUtf8().constData());
}
