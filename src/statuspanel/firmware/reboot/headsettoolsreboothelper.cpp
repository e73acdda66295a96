#include "statuspanel/firmware/reboot/headsettoolsreboothelper.h"

#include "os/clock.h"
#include "statuspanel/firmware/device/tooloutput.h"
#include "vrcore/log.h"

#include <QCoreApplication>

#include <array>

namespace {

constexpr double k_dMostWaitSeconds = 45.0;

double NowSeconds() {
    return static_cast<double>(os::GetTicks()) / os::k_nTicksPerSecond;
}

QString Translate(const char* pchToken) {
    return QCoreApplication::translate("CQRebootHelper", pchToken);
}

/// By QProcess::ProcessError.
constexpr std::array<const char*, 6> k_processErrorTexts{
    "Failed To Start.", "Unexpected Shutdown.", "Not Responding.",
    "Read Error.",      "Write Error.",         "Unknown Error.",
};

struct ToolRun_t {
    const char* pchCommand;
    uint32_t unTimeoutMs;
    int nRetryLimit;
};
constexpr ToolRun_t k_versionRun{"version", 5000, 4};
constexpr ToolRun_t k_rebootRun{"reboot", 30000, 5};
constexpr ToolRun_t k_statusRun{"status", 15000, 5};

} // namespace

CQHeadsetToolsRebootHelper::CQHeadsetToolsRebootHelper(const QString& sToolPath)
    : m_sToolPath(sToolPath.isEmpty()
                      ? FindFirmwareTool(QStringLiteral("farspire\\bin\\win64\\headsettools.exe"))
                      : sToolPath) {
    connect(&m_process, &QProcess::readyReadStandardOutput, this,
            &CQHeadsetToolsRebootHelper::OnReadStandardOutput);
    connect(&m_process, &QProcess::readyReadStandardError, this,
            &CQHeadsetToolsRebootHelper::OnReadStandardError);
    connect(&m_process, &QProcess::finished, this, &CQHeadsetToolsRebootHelper::OnProcessFinished);
    connect(&m_process, &QProcess::errorOccurred, this,
            &CQHeadsetToolsRebootHelper::OnProcessError);
}

CQHeadsetToolsRebootHelper::~CQHeadsetToolsRebootHelper() {
    bool bFailed = false;
    CheckTool(&bFailed, true);
    m_sStatusOutput.clear();
    m_sErrorOutput.clear();
    // The process object goes with the helper; it hears nothing more.
    m_process.disconnect(this);
}

bool CQHeadsetToolsRebootHelper::RunTool(const QStringList& arguments, uint32_t unTimeoutMs,
                                         int nRetryLimit) {
    LogInfo("Tool Process: %s %s\n", m_sToolPath.toUtf8().constData(),
            arguments.join(QLatin1Char(' ')).toUtf8().constData());
    if (m_bRunning) {
        m_process.kill();
        m_process.waitForFinished();
        m_bRunning = false;
    }
    m_sCollectedOutput.clear();
    m_sCollectedError.clear();
    m_arguments = arguments;
    m_unTimeoutMs = unTimeoutMs;
    m_nRetryLimit = nRetryLimit;
    m_dDeadline = unTimeoutMs != 0 && unTimeoutMs != UINT32_MAX
                      ? NowSeconds() + static_cast<double>(unTimeoutMs) / 1000.0
                      : 0.0;
    if (m_sToolPath.isEmpty()) {
        // Nothing runs from the working folder in the tool's place.
        LogInfo("Tool Process: headsettools not found below the tools folder\n");
        m_sErrorOutput = QString::fromLatin1(k_processErrorTexts[QProcess::FailedToStart]);
        return false;
    }
    m_process.start(m_sToolPath, arguments, QIODevice::ReadWrite);
    m_bRunning = m_process.error() == QProcess::UnknownError;
    return m_bRunning;
}

bool CQHeadsetToolsRebootHelper::IsOutputFailure() const {
    const QString& sOutput = m_sCollectedError.isEmpty() ? m_sCollectedOutput : m_sCollectedError;
    for (const char* pchWord : {"unknown", "failure", "failed"}) {
        if (sOutput.contains(QLatin1String(pchWord), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool CQHeadsetToolsRebootHelper::CheckTool(bool* pbFailed, bool bStop) {
    *pbFailed = false;
    bool bLookAtOutput = !bStop;
    if (m_bRunning) {
        if (!bStop && (m_dDeadline == 0 || NowSeconds() < m_dDeadline))
            return true;
        // Out of time, or told to stop: the run failed, whatever it printed.
        *pbFailed = true;
        bLookAtOutput = false;
        m_process.kill();
        m_process.waitForFinished();
        m_bRunning = false;
    }
    const QProcess::ProcessError eError =
        m_sToolPath.isEmpty() ? QProcess::FailedToStart : m_process.error();
    const QProcess::ExitStatus eExitStatus = m_process.exitStatus();
    const int nExitCode = m_process.exitCode();
    const bool bOutputFailed = bLookAtOutput && IsOutputFailure();
    if (eError != QProcess::UnknownError || eExitStatus != QProcess::NormalExit || nExitCode != 0 ||
        bOutputFailed || *pbFailed) {
        LogInfo("Tool Failure: ProcessError:%d, ExitStatus:%d, ExitCode:%d\n",
                static_cast<int>(eError), static_cast<int>(eExitStatus), nExitCode);
        if (!m_sCollectedError.isEmpty()) {
            LogInfo("Tool Error: '%s'\n", m_sCollectedError.toUtf8().constData());
        } else if (!m_sCollectedOutput.isEmpty()) {
            LogInfo("Tool Error: '%s'\n", m_sCollectedOutput.toUtf8().constData());
        } else {
            m_sErrorOutput = QString::fromLatin1(k_processErrorTexts[std::min<size_t>(
                                 static_cast<size_t>(eError), k_processErrorTexts.size() - 1)]) +
                             QString::fromLocal8Bit(m_process.readAllStandardError());
        }
        ++m_nRetryCount;
        if (bLookAtOutput && m_nRetryCount <= m_nRetryLimit && !m_arguments.isEmpty()) {
            LogInfo("Tool Failure: Attempting retry:%d\n", m_nRetryCount);
            RunTool(QStringList(m_arguments), m_unTimeoutMs, m_nRetryLimit);
            return true;
        }
        *pbFailed = true;
    }
    m_arguments.clear();
    m_nRetryCount = 0;
    return false;
}

void CQHeadsetToolsRebootHelper::StartReboot() {
    Reset();
    m_eState = RunTool({QString::fromLatin1(k_versionRun.pchCommand)}, k_versionRun.unTimeoutMs,
                       k_versionRun.nRetryLimit)
                   ? State_AskingVersion
                   : State_Failed;
}

void CQHeadsetToolsRebootHelper::Reset() {
    m_eState = State_Idle;
    bool bFailed = false;
    if (m_bRunning)
        CheckTool(&bFailed, true);
    m_arguments.clear();
    m_nRetryCount = 0;
    m_dWaitStart = 0;
    m_sStatusOutput.clear();
    m_sErrorOutput.clear();
}

bool CQHeadsetToolsRebootHelper::Poll() {
    bool bFailed = false;
    switch (m_eState) {
    case State_AskingVersion:
        if (!CheckTool(&bFailed, false)) {
            if (bFailed)
                m_eState = State_Failed;
            else if (RunTool({QString::fromLatin1(k_rebootRun.pchCommand)}, k_rebootRun.unTimeoutMs,
                             k_rebootRun.nRetryLimit))
                m_eState = State_Rebooting;
        }
        break;
    case State_Rebooting:
        if (!CheckTool(&bFailed, false)) {
            if (bFailed) {
                m_eState = State_Failed;
            } else {
                m_eState = State_WaitingForHeadset;
                RunTool({QString::fromLatin1(k_statusRun.pchCommand)}, k_statusRun.unTimeoutMs,
                        k_statusRun.nRetryLimit);
            }
        }
        break;
    case State_WaitingForHeadset:
        if (!CheckTool(&bFailed, false)) {
            if (bFailed) {
                m_eState = State_Failed;
                break;
            }
            const bool bOffline =
                m_sCollectedOutput.isEmpty() ||
                m_sCollectedOutput.contains(QLatin1String("offline"), Qt::CaseInsensitive);
            if (!bOffline) {
                m_eState = State_HeadsetBack;
                break;
            }
            if (m_dWaitStart == 0)
                m_dWaitStart = NowSeconds();
            if (NowSeconds() - m_dWaitStart >= k_dMostWaitSeconds)
                m_eState = State_Failed;
            else
                RunTool({QString::fromLatin1(k_statusRun.pchCommand)}, k_statusRun.unTimeoutMs,
                        k_statusRun.nRetryLimit);
        }
        break;
    case State_HeadsetBack:
        m_eState = State_Done;
        break;
    default:
        break;
    }
    return m_eState == State_Done || m_eState == State_Failed;
}

QString CQHeadsetToolsRebootHelper::GetStatusText() {
    const QString sStatus = m_sStatusOutput.trimmed();
    if (sStatus.compare(QLatin1String("offline"), Qt::CaseInsensitive) == 0)
        return Translate("RebootHelper_Status_WaitingForDevice");
    if (sStatus.compare(QLatin1String("app"), Qt::CaseInsensitive) == 0)
        return Translate("RebootHelper_Status_Connected");
    return m_sStatusOutput;
}

void CQHeadsetToolsRebootHelper::OnReadStandardOutput() {
    const QString sChunk = QString::fromLocal8Bit(m_process.readAllStandardOutput());
    if (sChunk.isEmpty())
        return;
    m_sCollectedOutput += sChunk;
    m_sStatusOutput = m_sCollectedOutput;
}

void CQHeadsetToolsRebootHelper::OnReadStandardError() {
    const QString sChunk = QString::fromLocal8Bit(m_process.readAllStandardError());
    if (sChunk.isEmpty())
        return;
    m_sCollectedError += sChunk;
    m_sErrorOutput = m_sCollectedError;
}

void CQHeadsetToolsRebootHelper::OnProcessFinished() {
    // What the tool wrote last may come with its end.
    OnReadStandardOutput();
    OnReadStandardError();
    m_bRunning = false;
}

void CQHeadsetToolsRebootHelper::OnProcessError() {
    m_bRunning = false;
}
