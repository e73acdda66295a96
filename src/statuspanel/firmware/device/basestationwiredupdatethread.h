#pragma once

#include <QString>
#include <QThread>

class CVRLog;

/// Writes a first-generation base station's firmware onto its bootloader drive: deletes the old
/// "firmware.bin", copies the new file as "firmware2.bin", ejects the drive, and reports whether
/// the delete and the copy succeeded. It lasts at least 5 s, so that the progress page does not
/// flash by. The wizard sets both paths before starting it and touches nothing else of it until
/// the signal arrives; destroying it waits for the copy to end.
class CQBaseStationWiredUpdateThread : public QThread {
    Q_OBJECT

public:
    /// The log, which may be null, must outlive the thread's run.
    explicit CQBaseStationWiredUpdateThread(CVRLog* pLog, QObject* pParent = nullptr);
    ~CQBaseStationWiredUpdateThread() override;

    void SetSourcePath(const QString& sSourcePath) { m_sSourcePath = sSourcePath; }
    /// The drive's mount point with its trailing "/".
    void SetDrivePath(const QString& sDrivePath) { m_sDrivePath = sDrivePath; }

signals:
    void SIG_WiredUpdateFinished(bool bSuccess);

protected:
    void run() override;

private:
    bool DeleteOldFirmware(const QString& sOldFile);
    void Log(const char* pchFormat, const QString& sFirst, const QString& sSecond = {},
             const QString& sThird = {});

    CVRLog* const m_pLog;
    QString m_sSourcePath;
    QString m_sDrivePath;
};
