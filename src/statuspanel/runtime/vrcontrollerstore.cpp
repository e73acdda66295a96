// The runtime connection's store half: the store client's connection, made on the worker thread,
// its callbacks on the GUI thread, and the store facts that the windows ask for.

#include "statuspanel/runtime/vrcontroller.h"

#include "outside/quarnstats.h"
#include "statuspanel/store/quarninitworker.h"
#include "statuspanel/system/firmwaremanifestquery.h"
#include "vrcore/log.h"
#include "vrcore/version.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <array>

namespace {

constexpr int k_nQuarnCallbackIntervalMs = 200;
/// The app that people who test the runtime before its release own.
constexpr uint32_t k_unInternalAppId = 740'190;
constexpr int32_t k_nUniversePublic = 1;
constexpr int32_t k_nUniverseBeta = 2;

/// Translation keys of the universes 1 to 4.
constexpr std::array<const char*, 4> k_universeNames = {
    "QuarnUniverse_Public", "QuarnUniverse_Beta", "QuarnUniverse_Internal", "QuarnUniverse_Dev"};

} // namespace

QString CQVRController::Translate(const char* pchToken) {
    return QCoreApplication::translate("CQVRController", pchToken);
}

// Thread and worker are made once and kept. After StopQuarnWorker, a later call only starts the
// same thread again, and the worker, which still belongs to it, gets its queued calls there.
void CQVRController::StartQuarnWorker() {
    if (m_pQuarnThread && m_pQuarnThread->isRunning())
        return;
    if (!m_pQuarnThread) {
        m_pQuarnThread = std::make_unique<QThread>();
        m_pQuarnThread->setObjectName(QStringLiteral("QuarnInitWorker"));
        m_pQuarnWorker = new CQQuarnInitWorker();
        m_pQuarnWorker->moveToThread(m_pQuarnThread.get());
        // Sender and receiver live on different threads, so Qt queues these four connections: the
        // worker's slots run on its own thread, and its reports come back through this object's
        // event loop.
        connect(this, &CQVRController::SIG_DoConnectToQuarn, m_pQuarnWorker,
                &CQQuarnInitWorker::OnDoConnectToQuarn);
        connect(m_pQuarnWorker, &CQQuarnInitWorker::SIG_QuarnConnectFinished, this,
                &CQVRController::OnQuarnConnectFinished);
        connect(this, &CQVRController::SIG_DoDisconnectFromQuarn, m_pQuarnWorker,
                &CQQuarnInitWorker::OnDoDisconnectFromQuarn);
        connect(m_pQuarnWorker, &CQQuarnInitWorker::SIG_QuarnDisconnectFinished, this,
                &CQVRController::OnQuarnDisconnectFinished);
    }
    // Set here, the variables need no change on the worker's thread while others may read them.
    SetRuntimeAppIdEnvironment();
    m_pQuarnThread->start(QThread::InheritPriority);
}

void CQVRController::StopQuarnWorker() {
    if (!m_pQuarnThread || !m_pQuarnThread->isRunning())
        return;
    // Queued behind a disconnect that was just asked for, so that the store client is let go
    // before the thread ends; the thread starts again with the next connection.
    QThread* pThread = m_pQuarnThread.get();
    QMetaObject::invokeMethod(
        m_pQuarnWorker, [pThread] { pThread->quit(); }, Qt::QueuedConnection);
    // Blocks the calling thread until the worker has finished what was queued ahead of the quit, a
    // slow connection attempt included.
    m_pQuarnThread->wait();
    // A connection that the worker made on its way out comes too late for this run: its report
    // is dropped and the store client let go here, on a thread that no longer runs the worker.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    // The flag is still set only if OnQuarnConnectFinished never took the answer to the last
    // request. After a report that was handled it is false, and nothing is shut down here.
    if (std::exchange(m_bQuarnConnectRequested, false)) {
        if (const QuarnApi_t* pApi = GetQuarnApi())
            pApi->QuarnAPI_Shutdown();
    }
}

// At most one request is under way: the flag set below is cleared by OnQuarnConnectFinished, or by
// StopQuarnWorker if the answer was never taken.
void CQVRController::RequestQuarnConnect() {
    if (AnyKnownUsbDevicePresent() || m_bRuntimeOnly || m_bQuarnConnectRequested)
        return;
    // Must come before the signal, as the first call makes the connection that carries it; a
    // signal without a receiver is lost.
    StartQuarnWorker();
    m_bQuarnConnectRequested = true;
    emit SIG_DoConnectToQuarn();
}

QuarnConnectAttempts_t CQVRController::GetQuarnConnectAttempts() const {
    return m_pQuarnWorker ? m_pQuarnWorker->GetAttempts() : QuarnConnectAttempts_t{};
}

std::string CQVRController::GetQuarnAccountId() const {
    return m_pQuarnWorker ? m_pQuarnWorker->GetAccountId() : std::string();
}

// State, timer, shutdown callback and statistics are dealt with at once, and only then is the
// worker asked to let the store client go. A second call finds m_bQuarnConnected false and does
// nothing.
void CQVRController::DisconnectFromQuarn() {
    if (m_bRuntimeOnly || !m_bQuarnConnected)
        return;
    m_bQuarnConnected = false;
    m_bRunQuarnCallbacks = false;
    delete std::exchange(m_pQuarnCallbackTimer, nullptr);
    m_quarnShutdown.reset();
    m_statsTracker.OnQuarnDisconnected();
    emit SIG_DoDisconnectFromQuarn();
}

void CQVRController::OnQuarnConnectFinished(bool bSuccess) {
    // Set before the rest, since UpdateFirmwareManifestBetaOverride asks GetQuarnUniverse, which
    // answers 0 as long as this flag is false.
    m_bQuarnConnected = bSuccess;
    m_bQuarnConnectRequested = false;
    const double flSeconds = m_pQuarnWorker ? m_pQuarnWorker->GetLastDuration() : 0.0;
    if (bSuccess) {
        LogInfo("[Quarn] Connected to Quarn in %.2f seconds.\n", flSeconds);
        IQuarnApps* pApps = QuarnApps();
        m_bSubscribedToInternalApp = pApps && pApps->IsSubscribedApp(k_unInternalAppId);
        UpdateFirmwareManifestBetaOverride();
        m_pQuarnCallbackTimer = new QTimer(this);
        connect(m_pQuarnCallbackTimer, &QTimer::timeout, this,
                &CQVRController::OnTimeoutRunQuarnCallbacksTimer);
        m_pQuarnCallbackTimer->start(k_nQuarnCallbackIntervalMs);
        m_bRunQuarnCallbacks = true;
        m_bQuarnReconnectArmed = true;
        // The handler only lowers two flags and leaves the disconnect to
        // OnTimeoutRunQuarnCallbacksTimer. Calling DisconnectFromQuarn from here would destroy
        // m_quarnShutdown, and the handler with it, while it still runs.
        m_quarnShutdown.emplace([this](const QuarnShutdown_t&) {
            LogInfo("[Quarn] The store client is closing\n");
            m_bQuarnReconnectArmed = false;
            m_bRunQuarnCallbacks = false;
        });
        m_statsTracker.OnQuarnConnected();
        m_statsTracker.BeginSession();
    } else {
        LogInfo("[Quarn] Connection to Quarn failed after %.2f seconds.\n", flSeconds);
    }
    emit SIG_QuarnConnectFinished(bSuccess);
}

void CQVRController::OnTimeoutRunQuarnCallbacksTimer() {
    if (m_bRunQuarnCallbacks) {
        if (const QuarnApi_t* pApi = GetQuarnApi())
            pApi->QuarnAPI_RunCallbacks();
    }
    // Despite its name, the flag says that the store client has not announced its closing. If the
    // shutdown handler lowers it during the callbacks above, this same tick goes on to disconnect.
    if (m_bQuarnReconnectArmed)
        return;
    m_bRunQuarnCallbacks = false;
    DisconnectFromQuarn();
}

void CQVRController::OnQuarnDisconnectFinished() {
    LogInfo("[Quarn] Disconnected from Quarn\n");
}

int32_t CQVRController::GetQuarnUniverse() const {
    IQuarnUtils* pUtils = m_bQuarnConnected ? QuarnUtils() : nullptr;
    return pUtils ? pUtils->GetConnectedUniverse() : 0;
}

QString CQVRController::GetQuarnBetaName() const {
    IQuarnApps* pApps = m_bQuarnConnected ? QuarnApps() : nullptr;
    std::array<char, 1024> rchName{};
    if (!pApps || !pApps->GetCurrentBetaName(rchName.data(), rchName.size()))
        return {};
    return QString::fromUtf8(rchName.data());
}

QString CQVRController::GetQuarnUniverseName() const {
    if (!m_bQuarnConnected)
        return Translate("QuarnUniverse_NoQuarnAvailable");
    // Universe numbers start at 1 and the array at 0: universe 2 reads index 1,
    // "QuarnUniverse_Beta", while 0 or 5 falls outside and gets the invalid name.
    const int32_t nUniverse = GetQuarnUniverse();
    if (nUniverse < 1 || nUniverse > static_cast<int32_t>(k_universeNames.size()))
        return Translate("QuarnUniverse_InvalidQuarnUniverse");
    return Translate(k_universeNames[nUniverse - 1]);
}

bool CQVRController::IsQuarnBetaUniverse() const {
    return GetQuarnUniverse() == k_nUniverseBeta;
}

bool CQVRController::IsQuarnPublicUniverse() const {
    return GetQuarnUniverse() == k_nUniversePublic;
}

// The beta universe counts as non-default whatever its branch is called. Without a connection the
// universe is 0 and the branch name empty, so the answer is false.
bool CQVRController::IsNonDefaultQuarnBranch() const {
    if (IsQuarnBetaUniverse())
        return true;
    const QString sBranch = GetQuarnBetaName();
    return !sBranch.isEmpty() && sBranch != "public" && sBranch != "default" &&
           sBranch != "fake_default";
}

// Only ever switches the override on. One that is already set is left alone, and leaving the beta
// universe does not clear it here.
void CQVRController::UpdateFirmwareManifestBetaOverride() const {
    CFirmwareManifestQuery& manifest = GetFirmwareManifestQuery();
    if (!manifest.GetBetaOverride() && (IsQuarnBetaUniverse() || HasRuntimeVersionFile()))
        manifest.SetBetaOverride(true);
}

// Each output pointer may be null. On a branch named "test", psBranch gets "test" and psTitle the
// branch title, while the returned text also carries the prefix, if there is a version file, and
// the version string.
QString CQVRController::BuildStatusMenuButtonText(QString* psBranch, QString* psTitle,
                                                  bool* pbVersionError, uint32_t* punAppId) const {
    QString sTitle = Translate("Status_MenuButton_Lumetra");
    QString sBranch = GetQuarnBetaName();
    // Unlike IsNonDefaultQuarnBranch, "fake_default" is named here.
    if (sBranch == "public" || sBranch == "default")
        sBranch.clear();
    if (!sBranch.isEmpty())
        sTitle = Translate("Status_MenuButton_Lumetra_Branch").arg(sBranch);
    const QString sPrefix = HasRuntimeVersionFile() ? QStringLiteral("[Perforce] ") : QString();
    if (pbVersionError) {
        std::string sVersionWithBuild;
        *pbVersionError = !ComputeRuntimeVersionWithBuild(sVersionWithBuild);
    }
    if (punAppId)
        *punAppId = GetRuntimeStoreAppId();
    if (psBranch)
        *psBranch = sBranch;
    if (psTitle)
        *psTitle = sTitle;
    return sPrefix + sTitle + " " + QString::fromStdString(GetRuntimeVersionString());
}
