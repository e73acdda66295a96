#include "os/childreaper/childreaper.h"

#include "os/shareddescriptor.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace os {
namespace {

/// One thread for all of the process's children, which runs while any of them does. Its code stays
/// loaded, so it goes on after the library that started a child has gone.
class CChildReaper {
public:
    CChildReaper() : m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    CChildReaper(const CChildReaper&) = delete;

    ~CChildReaper() {
        g_bReaperGone = true;
        {
            const std::scoped_lock lock(m_mutex);
            m_bStopping = true;
        }
        Wake();
        StopThread();
    }

    void Watch(CSharedPartDescriptor process, std::shared_ptr<CChildExit> pExit) {
        {
            const std::scoped_lock lock(m_mutex);
            if (!m_wake || m_bStopping)
                return;
            m_added.push_back({std::move(process), std::move(pExit)});
            // A child made by fork alone has no thread, whatever its parent had.
            if (!m_bRunning || m_nStarter != getpid()) {
                StopThread();
                m_nStarter = getpid();
                m_bRunning = true;
                m_pThread = std::make_unique<std::thread>([this] { Run(); });
                // Named before the start returns, so that the thread is known by its name at once.
                pthread_setname_np(m_pThread->native_handle(), std::string(k_svThreadName).c_str());
            }
        }
        Wake();
    }

    /// Set once the module's statics go, after which nobody may reach this object.
    static inline constinit std::atomic<bool> g_bReaperGone = false;

private:
    struct Child_t {
        CSharedPartDescriptor process;
        std::shared_ptr<CChildExit> pExit;
    };

    /// Once the thread has let go of the mutex for the last time, or before it starts.
    void StopThread() {
        if (!m_pThread)
            return;
        if (getpid() == m_nStarter)
            m_pThread->join();
        else // A child made by fork alone, that ends through exit, has no such thread to join.
            static_cast<void>(m_pThread.release());
        m_pThread.reset();
    }

    void Wake() const {
        if (!m_wake)
            return;
        const uint64_t ulOne = 1;
        [[maybe_unused]] const ssize_t nWritten = write(m_wake.Get(), &ulOne, sizeof(ulOne));
    }

    void Run() {
        // Signals meant for the program go to its own threads.
        sigset_t signals;
        sigfillset(&signals);
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);

        std::vector<Child_t> children;
        std::vector<pollfd> entries;
        while (TakeAdded(children)) {
            entries.assign(1, {.fd = m_wake.Get(), .events = POLLIN});
            for (const Child_t& child : children)
                entries.push_back({.fd = child.process.Get(), .events = POLLIN});
            if (poll(entries.data(), entries.size(), -1) <= 0)
                continue;

            if (entries[0].revents) {
                uint64_t ulCount;
                [[maybe_unused]] const ssize_t nRead =
                    read(m_wake.Get(), &ulCount, sizeof(ulCount));
            }
            for (size_t unChild = children.size(); unChild-- > 0;) {
                if (entries[unChild + 1].revents &&
                    children[unChild].pExit->Reap(children[unChild].process.Get(), false))
                    children.erase(children.begin() + static_cast<ptrdiff_t>(unChild));
            }
        }
    }

    /// False once the thread is to end: when the reaper stops, or no child is left to wait for.
    /// The thread then takes the mutex no more.
    bool TakeAdded(std::vector<Child_t>& children) {
        const std::scoped_lock lock(m_mutex);
        for (Child_t& child : m_added)
            children.push_back(std::move(child));
        m_added.clear();
        m_bRunning = !m_bStopping && !children.empty();
        return m_bRunning;
    }

    const CSharedPartDescriptor m_wake;
    std::mutex m_mutex;
    std::vector<Child_t> m_added;
    bool m_bStopping = false;
    /// Until the thread has taken the mutex for the last time.
    bool m_bRunning = false;
    pid_t m_nStarter = 0;
    std::unique_ptr<std::thread> m_pThread;
};

} // namespace

bool CChildExit::Reap(int nProcess, bool bBlock) {
    const std::scoped_lock lock(m_mutex);
    if (m_bReaped)
        return true;
    siginfo_t info{};
    const int nResult =
        TEMP_FAILURE_RETRY(waitid(P_PIDFD, nProcess, &info, WEXITED | (bBlock ? 0 : WNOHANG)));
    if (nResult == 0 && info.si_pid != 0)
        m_nStatus = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    // ECHILD: someone in this process waited for every child, as a program may.
    m_bReaped = (nResult == 0 && info.si_pid != 0) || (nResult != 0 && errno == ECHILD);
    return m_bReaped;
}

std::optional<int> CChildExit::Status() const {
    const std::scoped_lock lock(m_mutex);
    return m_nStatus;
}

std::shared_ptr<CChildExit> WatchChild(int nProcess) {
    static CChildReaper s_reaper;
    auto pExit = std::make_shared<CChildExit>();
    if (CSharedPartDescriptor copy(fcntl(nProcess, F_DUPFD_CLOEXEC, 0));
        copy && !CChildReaper::g_bReaperGone)
        s_reaper.Watch(std::move(copy), pExit);
    return pExit;
}

} // namespace os
