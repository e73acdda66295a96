#include "statuspanel/core/numberedbackup.h"

#include "vrcore/log.h"

#include <QFile>
#include <QFileInfo>

bool RenameToNumberedBackup(const QString& sPath) {
    for (int nNumber = 1;; ++nNumber) {
        const QString sCandidate = sPath + QLatin1Char('.') + QString::number(nNumber);
        if (QFileInfo::exists(sCandidate))
            continue;
        if (!QFile::rename(sPath, sCandidate)) {
            LogInfo("Unable to rename file %s to %s\n", qPrintable(sPath), qPrintable(sCandidate));
            return false;
        }
        LogInfo("Renamed file %s\n", qPrintable(sCandidate));
        return true;
    }
}
