#include "statuspanel/firmware/reboot/reboothelper.h"

#include "statuspanel/window/statuspanelhost.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int k_nStepIntervalMs = 1000;
constexpr int k_nWidth = 350;
constexpr int k_nHeight = 160;

QString Translate(const char* pchToken) {
    return QCoreApplication::translate("CQRebootHelper", pchToken);
}

bool IsRuntimePaused() {
    IStatusPanelHost* pHost = IStatusPanelHost::Get();
    if (!pHost)
        return false;
    const LumetraSystemState_t eState = pHost->GetSystemState();
    return eState == LumetraSystemState_Paused ||
           eState == LumetraSystemState_Paused_FirmwareUpdate;
}

} // namespace

CQRebootHelper::CQRebootHelper(std::unique_ptr<IHardwareRebootHelper> pHelper, QWidget* pParent)
    : CQVRWindow(pParent), m_pHelper(std::move(pHelper)), m_pStatusLabel(new QLabel),
      m_pDetailLabel(new QLabel), m_pCancelButton(new QPushButton), m_pStepTimer(new QTimer(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    const QString sTitle = Translate("Lumetra Reboot");
    setWindowTitle(sTitle);
    SetTitle(sTitle);
    SetCloseButtonVisible(false);
    SetEscapeClosesWindow(false);

    m_pStatusLabel->setStyleSheet(QStringLiteral("font-size: 16pt;"));
    m_pDetailLabel->setWordWrap(true);
    m_pCancelButton->setText(Translate("RebootHelper_Cancel"));
    m_pCancelButton->setObjectName(QStringLiteral("RebootHelperCancel"));
    connect(m_pCancelButton, &QPushButton::clicked, this, &CQRebootHelper::OnCancelButtonClicked);

    auto* pLayout = new QVBoxLayout(ContentWidget());
    pLayout->addWidget(m_pStatusLabel);
    pLayout->addWidget(m_pDetailLabel);
    pLayout->addStretch();
    auto* pButtonRow = new QHBoxLayout;
    pButtonRow->addStretch();
    pButtonRow->addWidget(m_pCancelButton);
    pButtonRow->addStretch();
    pLayout->addLayout(pButtonRow);

    m_pStepTimer->setInterval(k_nStepIntervalMs);
    connect(m_pStepTimer, &QTimer::timeout, this, &CQRebootHelper::OnUpdateStateTimeout);
    resize(k_nWidth, k_nHeight);
}

CQRebootHelper::~CQRebootHelper() = default;

void CQRebootHelper::StartRebootSequence() {
    if (m_nState != Step_Idle)
        return;
    m_nState = Step_PauseRuntime;
    RunSteps();
}

void CQRebootHelper::OnUpdateStateTimeout() {
    RunSteps();
}

void CQRebootHelper::OnCancelButtonClicked() {
    if (!isVisible())
        return;
    // The runtime restarts without waiting for the headset.
    if (m_nState != Step_Finish && m_nState != Step_RestartRuntime)
        m_nState = Step_Finish;
    RunSteps();
}

void CQRebootHelper::RunSteps() {
    bool bGoOn = true;
    while (bGoOn) {
        bGoOn = RunStep();
        repaint();
    }
}

bool CQRebootHelper::RunStep() {
    IStatusPanelHost* pHost = IStatusPanelHost::Get();
    switch (m_nState) {
    case Step_PauseRuntime:
        m_pStatusLabel->setText(Translate("RebootHelper_StartingLumetraShutdown"));
        show();
        raise();
        m_pStepTimer->start(k_nStepIntervalMs);
        m_nState = Step_WaitForPause;
        if (IsRuntimePaused())
            return true;
        if (pHost)
            pHost->RequestPause();
        return false;
    case Step_WaitForPause:
        if (!IsRuntimePaused())
            return false;
        m_nState = Step_StartReboot;
        return true;
    case Step_StartReboot:
        if (!m_pHelper) {
            m_nState = Step_Finish;
            return true;
        }
        m_pStatusLabel->setText(Translate("RebootHelper_RebootingVive"));
        m_pHelper->StartReboot();
        m_pStepTimer->setInterval(m_pHelper->GetPollInterval());
        m_nState = Step_WaitForHeadset;
        return true;
    case Step_WaitForHeadset:
        if (!m_pHelper) {
            m_nState = Step_Finish;
            return true;
        }
        if (m_pHelper->Poll())
            m_nState = Step_Finish;
        m_pStepTimer->setInterval(m_pHelper->GetPollInterval());
        ShowHelperProgress();
        return false;
    case Step_Finish:
        if (m_pHelper)
            m_pHelper->Reset();
        m_pStepTimer->setInterval(k_nStepIntervalMs);
        m_pStatusLabel->setText(Translate("RebootHelper_RestartingLumetra"));
        m_pCancelButton->hide();
        m_pDetailLabel->clear();
        m_nState = Step_RestartRuntime;
        return false;
    case Step_RestartRuntime:
        m_pStepTimer->setInterval(k_nStepIntervalMs);
        if (pHost)
            pHost->RestartSystem();
        m_nState = Step_Idle;
        return false;
    default:
        return false;
    }
}

void CQRebootHelper::ShowHelperProgress() {
    const QString sError = m_pHelper->GetErrorText();
    const QString sStatus = m_pHelper->GetStatusText();
    if (!sError.isEmpty())
        m_pDetailLabel->setText(Translate("RebootHelper_ServiceError").arg(sError));
    else if (!sStatus.isEmpty())
        m_pDetailLabel->setText(Translate("RebootHelper_ServiceStatus").arg(sStatus));
    else
        m_pDetailLabel->setText(Translate("RebootHelper_ServiceStatus")
                                    .arg(Translate("RebootHelper_Status_WaitingForDevice")));
}
