#pragma once

#include "statuspanel/kit/vrwindow.h"

#include <QString>

#include <memory>

class QLabel;
class QPushButton;
class QTimer;

/// The window that reboots the headset: it pauses the runtime, has the hardware helper restart
/// the headset and waits for it, then restarts the runtime, also after a failed or cancelled
/// attempt. It deletes itself when closed. GUI thread only.
class CQRebootHelper : public CQVRWindow {
    Q_OBJECT

public:
    /// What restarts one model of headset. Poll is called every GetPollInterval milliseconds.
    class IHardwareRebootHelper {
    public:
        virtual ~IHardwareRebootHelper() = default;
        virtual void StartReboot() = 0;
        /// Stops whatever runs and forgets the attempt.
        virtual void Reset() = 0;
        /// True once the attempt is over, done or failed.
        virtual bool Poll() = 0;
        virtual int GetPollInterval() = 0;
        virtual QString GetErrorText() = 0;
        virtual QString GetStatusText() = 0;
    };

    /// The window owns the helper, which may be null: the runtime then only restarts.
    CQRebootHelper(std::unique_ptr<IHardwareRebootHelper> pHelper, QWidget* pParent = nullptr);
    ~CQRebootHelper() override;

    /// Once; later calls do nothing.
    void StartRebootSequence();
    int GetStepState() const { return m_nState; }

private slots:
    void OnUpdateStateTimeout();
    void OnCancelButtonClicked();

private:
    enum EStep : int {
        Step_Idle = 0,
        Step_PauseRuntime = 1,
        Step_WaitForPause = 2,
        Step_StartReboot = 3,
        Step_WaitForHeadset = 4,
        Step_Finish = 5,
        Step_RestartRuntime = 6,
    };
    void RunSteps();
    /// True when the next step runs at once.
    bool RunStep();
    void ShowHelperProgress();

    std::unique_ptr<IHardwareRebootHelper> m_pHelper;
    int m_nState = Step_Idle;
    QLabel* m_pStatusLabel;
    QLabel* m_pDetailLabel;
    QPushButton* m_pCancelButton;
    QTimer* m_pStepTimer;
};
