#include "os/thread.h"

#include "os/crashdump.h"
#include "os/files.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace os {
namespace {

using Body_t = std::function<void()>;

/// The lowest real-time priority: such a thread goes ahead of every ordinary one, and the
/// machine's own real-time threads (interrupt handlers, watchdogs) go ahead of it.
constexpr int k_nRealtimePriority = 1;

/// Round robin, so that two such threads of equal priority on one processor take turns.
CStatus SetRealtime(uint32_t unThreadId, int nFlags) {
    const sched_param param{.sched_priority = k_nRealtimePriority};
    return sched_setscheduler(static_cast<pid_t>(unThreadId), SCHED_RR | nFlags, &param) == 0
               ? CStatus()
               : CError::Last();
}

/// Thread-local data lies in the stack, and the C library needs room there as well.
constexpr size_t k_unLeastStackSize = 256 * 1024;

void* RunBody(void* pBody) {
    const std::unique_ptr<Body_t> pOwnedBody(static_cast<Body_t*>(pBody));
    const CSignalStack signalStack;
    (*pOwnedBody)();
    return nullptr;
}

} // namespace

CResult<CNativeThread> CNativeThread::Start(std::function<void()> body, size_t unStackSize) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (unStackSize != 0)
        pthread_attr_setstacksize(&attributes, std::max(unStackSize, k_unLeastStackSize));

    auto pBody = std::make_unique<Body_t>(std::move(body));
    pthread_t handle;
    const int nError = pthread_create(&handle, &attributes, RunBody, pBody.get());
    pthread_attr_destroy(&attributes);
    if (nError != 0)
        return CError(nError);

    static_cast<void>(pBody.release());
    return CNativeThread(handle);
}

CNativeThread::~CNativeThread() {
    if (m_handle)
        pthread_detach(*m_handle);
}

void CNativeThread::Join() {
    if (m_handle)
        pthread_join(*std::exchange(m_handle, std::nullopt), nullptr);
}

void CNativeThread::Cancel() {
    if (m_handle)
        pthread_cancel(*m_handle);
}

uint32_t GetCurrentThreadId() {
    return static_cast<uint32_t>(gettid());
}

void SetThreadName(uint32_t unThreadId, std::string_view svName) {
    if (unThreadId != static_cast<uint32_t>(getpid())) {
        static_cast<void>(
            WriteFile("/proc/self/task/" + std::to_string(unThreadId) + "/comm", svName));
    }
}

CStatus SetThreadNiceness(uint32_t unThreadId, int nNiceness) {
    return setpriority(PRIO_PROCESS, unThreadId, nNiceness) == 0 ? CStatus() : CError::Last();
}

CStatus SetProcessNiceness(uint32_t unProcessId, int nNiceness) {
    const auto threads = ListFolder("/proc/" + std::to_string(unProcessId) + "/task");
    if (!threads)
        return threads.Error();

    // A thread may end meanwhile, so the main thread's answer stands for all.
    for (const std::string& sThreadId : *threads)
        static_cast<void>(SetThreadNiceness(std::stoul(sThreadId), nNiceness));
    return SetThreadNiceness(unProcessId, nNiceness);
}

CStartThreadsAtNiceness::CStartThreadsAtNiceness(int nNiceness) {
    const auto unThreadId = static_cast<id_t>(GetCurrentThreadId());
    // -1 is a niceness too, so only errno tells a failure.
    errno = 0;
    m_nOwnNiceness = getpriority(PRIO_PROCESS, unThreadId);
    m_bApplied = errno == 0 && setpriority(PRIO_PROCESS, unThreadId, nNiceness) == 0;
}

CStartThreadsAtNiceness::~CStartThreadsAtNiceness() {
    if (m_bApplied)
        static_cast<void>(SetThreadNiceness(GetCurrentThreadId(), m_nOwnNiceness));
}

CStatus SetThreadRealtime(uint32_t unThreadId) {
    return SetRealtime(unThreadId, SCHED_RESET_ON_FORK);
}

CStartThreadsRealtime::CStartThreadsRealtime() {
    sched_param own{};
    m_nOwnPolicy = sched_getscheduler(0);
    m_bApplied =
        m_nOwnPolicy >= 0 && sched_getparam(0, &own) == 0 && SetRealtime(GetCurrentThreadId(), 0);
    m_nOwnPriority = own.sched_priority;
}

CStartThreadsRealtime::~CStartThreadsRealtime() {
    const sched_param own{.sched_priority = m_nOwnPriority};
    if (m_bApplied)
        static_cast<void>(sched_setscheduler(0, m_nOwnPolicy, &own));
}

CStatus RequestExactTimers() {
    constexpr unsigned long k_ulSlackNanoseconds = 1;
    return prctl(PR_SET_TIMERSLACK, k_ulSlackNanoseconds) == 0 ? CStatus() : CError::Last();
}

} // namespace os
