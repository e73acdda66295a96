#pragma once

#include "statuspanel/firmware/reboot/reboothelper.h"

#include <QObject>
#include <QProcess>
#include <QStringList>

/// Restarts a headset of the partner's family through its headset tool: "version" to see that the
/// tool answers, "reboot", then "status" until the headset is no longer offline, for at most 45 s
/// of waiting. A tool run that fails is run again up to its limit, except after a time-out.
class CQHeadsetToolsRebootHelper : public QObject, public CQRebootHelper::IHardwareRebootHelper {
    Q_OBJECT

public:
    /// The tool below the tools folder, or the given program.
    explicit CQHeadsetToolsRebootHelper(const QString& sToolPath = {});
    ~CQHeadsetToolsRebootHelper() override;

    void StartReboot() override;
    void Reset() override;
    bool Poll() override;
    int GetPollInterval() override { return 1000; }
    QString GetErrorText() override { return m_sErrorOutput; }
    QString GetStatusText() override;

    /// Starts the tool; false when it could not start. A time-out of 0 or all ones is none.
    bool RunTool(const QStringList& arguments, uint32_t unTimeoutMs, int nRetryLimit);
    /// True while the run goes on; pbFailed says whether an ended run failed. bStop ends the run.
    bool CheckTool(bool* pbFailed, bool bStop);

    enum EState : int {
        State_Idle = 0,
        State_AskingVersion = 1,
        State_Rebooting = 2,
        State_WaitingForHeadset = 3,
        State_HeadsetBack = 4,
        State_Done = 5,
        State_Failed = 6,
    };
    EState GetState() const { return m_eState; }

private slots:
    void OnReadStandardOutput();
    void OnReadStandardError();
    void OnProcessFinished();
    void OnProcessError();

private:
    bool IsOutputFailure() const;

    EState m_eState = State_Idle;
    /// Seconds on the monotonic clock; 0 until the wait for the headset begins.
    double m_dWaitStart = 0;
    QString m_sToolPath;
    QProcess m_process;
    bool m_bRunning = false;
    /// Seconds on the monotonic clock; 0 for none.
    double m_dDeadline = 0;
    QStringList m_arguments;
    uint32_t m_unTimeoutMs = 0;
    int m_nRetryLimit = 0;
    int m_nRetryCount = 0;
    QString m_sCollectedOutput;
    QString m_sCollectedError;
    QString m_sStatusOutput;
    QString m_sErrorOutput;
};
