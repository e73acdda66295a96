#include "vrcommon/store/quarnworker.h"

#include "outside/quarninterfaces.h"
#include "vrcommon/store/quarnprivate.h"
#include "vrcore/log.h"
#include "vrcore/thread.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"
#include "vrcore/version.h"

#include <atomic>
#include <mutex>
#include <string>

namespace {

constexpr uint32_t k_unFrameIntervalMs = 100;
constexpr uint32_t k_unStopTimeoutMs = 3000;

/// The time that the store client gets after its start, and between attempts.
constexpr double k_flInitDelaySeconds = 0.5;

std::string ListInterfaceVersions() {
    std::string sList;
    for (const char* pchVersion :
         {IQuarnUser::k_szVersion, IQuarnFriends::k_szVersion, IQuarnUtils::k_szVersion})
        sList.append(pchVersion).push_back('\0');
    return sList;
}

} // namespace

struct CQuarnWorker::ThreadSignals_t {
    CThreadEvent stop{true};
    CThreadEvent exited{true};
    CThreadEvent wake; ///< Ends the wait between frames early; Stop sets it too.

    /// True once a stop is asked for.
    bool WaitForNextFrame() {
        wake.Wait(k_unFrameIntervalMs);
        return stop.Check();
    }
};

/// The state of the store API, and all that the worker thread touches.
class CQuarnWorker::CConnection {
public:
    explicit CConnection(IQuarnWorkerThreadCallback* pOwner) : m_pOwner(pOwner) {}

    void RunThread(ThreadSignals_t& signals);
    void RunFrame();

    /// Shuts the API down, unless a thread that was left behind will. The owner is not called
    /// again.
    void ReleaseOwner();

    void SetDisabled(bool bDisabled) { m_bDisabled = bDisabled; }
    bool IsInitialized() const { return m_bInitialized; }

private:
    bool IsQuarnRunning() const { return m_pApi && m_pApi->QuarnAPI_IsQuarnRunning(); }
    void NoticeStoreClient();
    void InitQuarnAPI();
    void ShutdownQuarnAPI();
    void OnQuarnShutdown() { m_bShutdownNoticed = m_bInitialized; }

    const QuarnApi_t* const m_pApi = GetQuarnApi();
    std::atomic<IQuarnWorkerThreadCallback*> m_pOwner;
    std::atomic<bool> m_bInitialized = false;
    std::atomic<bool> m_bDisabled = false;

    /// A thread holds this for its whole life, so a new one waits for one that was left behind.
    std::mutex m_threadMutex;
    bool m_bShutdownNoticed = false;
    bool m_bStoreRunning = IsQuarnRunning();
    int64_t m_nNextInitTicks = GetTicks();

    CQuarnCallback<QuarnShutdown_t> m_shutdownNotice{[this](const auto&) { OnQuarnShutdown(); }};
};

void CQuarnWorker::CConnection::RunThread(ThreadSignals_t& signals) {
    SetThreadNameForDebugger("QuarnWorkerThread");
    const std::scoped_lock lock(m_threadMutex);
    do {
        RunFrame();
        if (IQuarnWorkerThreadCallback* pOwner = m_pOwner; pOwner && !signals.stop.Check())
            pOwner->RunQuarnFrame();
    } while (!signals.WaitForNextFrame());
    ShutdownQuarnAPI();
}

void CQuarnWorker::CConnection::RunFrame() {
    VR_TRACE_SCOPE("CQuarnWorker::RunFrame", "%s", "");
    NoticeStoreClient();

    const bool bShutdownNoticed = std::exchange(m_bShutdownNoticed, false);
    if (!m_bStoreRunning || m_bDisabled || bShutdownNoticed)
        ShutdownQuarnAPI();
    else if (!m_bInitialized && GetTicks() >= m_nNextInitTicks)
        InitQuarnAPI();

    if (m_bInitialized) {
        const CThreadWatchdogLocation location("QuarnAPI_RunCallbacks");
        m_pApi->QuarnAPI_RunCallbacks();
    }
}

void CQuarnWorker::CConnection::NoticeStoreClient() {
    const bool bWasRunning = std::exchange(m_bStoreRunning, IsQuarnRunning());
    if (m_bStoreRunning && !bWasRunning)
        m_nNextInitTicks = GetTicks() + SecondsToTicks(k_flInitDelaySeconds);
}

void CQuarnWorker::CConnection::InitQuarnAPI() {
    const uint32_t unAppId = SetRuntimeAppIdEnvironment();
    const CThreadWatchdogLocation location("QuarnAPI_Init");

    char szError[k_unQuarnErrorTextSize] = {};
    const int32_t nResult =
        m_pApi->QuarnInternal_QuarnAPI_Init(ListInterfaceVersions().c_str(), szError);
    if (nResult != 0) {
        LogInfo("[Quarn] QuarnAPI_InitEx failed w/ %d: %s\n", nResult, szError);
        m_nNextInitTicks = GetTicks() + SecondsToTicks(k_flInitDelaySeconds);
        return;
    }

    m_bInitialized = true;
    LogInfo("[Quarn] Quarn INIT.\n");
    if (IQuarnUtils* pUtils = QuarnUtils(); pUtils && pUtils->GetAppId() != unAppId)
        LogInfo("[Quarn] QuarnAppID mismatch: got %d, expected %d\n", pUtils->GetAppId(), unAppId);
    CreateQuarnPrivateInterfaces();
}

void CQuarnWorker::CConnection::ShutdownQuarnAPI() {
    if (!m_bInitialized)
        return;

    const CThreadWatchdogLocation location("QuarnAPI_Shutdown");
    LogInfo("[Quarn] Quarn SHUTDOWN.\n");
    m_bInitialized = false;
    m_pApi->QuarnAPI_Shutdown();
    DeleteQuarnPrivateInterfaces();
    if (IQuarnWorkerThreadCallback* pOwner = m_pOwner)
        pOwner->OnQuarnShutdown();
}

void CQuarnWorker::CConnection::ReleaseOwner() {
    if (const std::unique_lock lock(m_threadMutex, std::try_to_lock); lock)
        ShutdownQuarnAPI();
    m_pOwner = nullptr;
}

CQuarnWorker::CQuarnWorker(IQuarnWorkerThreadCallback* pCallback)
    : m_pConnection(std::make_shared<CConnection>(pCallback)) {}

CQuarnWorker::~CQuarnWorker() {
    Stop();
    m_pConnection->ReleaseOwner();
}

bool CQuarnWorker::Start() {
    if (m_thread.joinable())
        return true;

    // Set here, the variables need no change on the worker thread while others may read them.
    SetRuntimeAppIdEnvironment();
    std::atomic_store(&m_pSignals, std::make_shared<ThreadSignals_t>());
    m_thread = std::thread([pConnection = m_pConnection, pSignals = m_pSignals] {
        pConnection->RunThread(*pSignals);
        pSignals->exited.Set();
    });
    return true;
}

void CQuarnWorker::Stop() {
    if (!m_thread.joinable())
        return;

    m_pSignals->stop.Set();
    m_pSignals->wake.Set();
    if (m_pSignals->exited.Wait(k_unStopTimeoutMs))
        m_thread.join();
    else
        m_thread.detach();
}

void CQuarnWorker::RunFrame() {
    m_pConnection->RunFrame();
}

void CQuarnWorker::Wake() {
    if (const std::shared_ptr<ThreadSignals_t> pSignals = std::atomic_load(&m_pSignals))
        pSignals->wake.Set();
}

void CQuarnWorker::SetDisabled(bool bDisabled) {
    m_pConnection->SetDisabled(bDisabled);
}

bool CQuarnWorker::IsInitialized() const {
    return m_pConnection->IsInitialized();
}

void CQuarnWorker::ReleaseCurrentThreadMemory() {
    if (!IsInitialized())
        return;

    const CThreadWatchdogLocation location("CQuarnWorker::ReleaseCurrentThreadMemory");
    GetQuarnApi()->QuarnAPI_ReleaseCurrentThreadMemory();
}
