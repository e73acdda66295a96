#pragma once

#include "vrcore/processlog.h"
#include "vrcore/thread.h"

#include <condition_variable>
#include <deque>
#include <set>

class CAppCore;

/// Sends the process's log to the server for as long as somebody there subscribes to it.
///
/// A thread of its own does the sending: lines come under the log's lock, and other threads log
/// while they hold the pipe's. What that thread itself logs is not forwarded.
class CLogForwarder final : ILogListener, CThread {
public:
    explicit CLogForwarder(CAppCore& connection) : m_connection(connection) {}
    ~CLogForwarder() override { Stop(); }

    /// The subscriber first gets the lines that the log still remembers.
    void AddSubscriber(uint64_t ulSubscriber);
    void RemoveSubscriber(uint64_t ulSubscriber);

    /// Target 0 is every subscriber. Does nothing while there is none.
    void OnLogMessage(uint64_t ulTarget, const char* pchLogName, uint32_t unMilliseconds,
                      int32_t nLevel, const char* pchLine) override;

    /// Sends what is waiting, and forgets the subscribers.
    void Stop();

private:
    struct Line_t {
        uint64_t ulTarget;
        std::string sLogName;
        uint32_t unMilliseconds;
        int32_t nLevel;
        std::string sText;
    };

    int Run() override;
    std::optional<Line_t> WaitForLine();

    CAppCore& m_connection;

    std::mutex m_subscriptionMutex; ///< Comes before the log's lock.
    std::set<uint64_t> m_subscribers;
    std::atomic<bool> m_bForwarding = false;
    std::atomic<ThreadId_t> m_unSendingThread = 0;

    std::mutex m_queueMutex; ///< Comes after the log's lock.
    std::condition_variable m_queueChanged;
    std::deque<Line_t> m_queue;
    bool m_bStopping = false;
};
