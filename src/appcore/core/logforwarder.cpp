#include "appcore/core/logforwarder.h"

#include "appcore/connection/appcore.h"
#include "generated_proto/vr_session_messages.pb.h"
#include "vrcore/strings.h"

namespace {

/// More than the log remembers. Beyond it a server that does not read loses the newest lines.
constexpr size_t k_unMaxQueuedLines = 8192;

} // namespace

void CLogForwarder::AddSubscriber(uint64_t ulSubscriber) {
    const std::scoped_lock lock(m_subscriptionMutex);
    if (!m_subscribers.insert(ulSubscriber).second)
        return;
    if (!IsActive()) {
        SetName("LogForwarder");
        Start();
    }
    m_bForwarding = true;
    GetProcessLog()->AddListener(this);
    GetProcessLog()->ReplayBuffer(this, ulSubscriber);
}

void CLogForwarder::RemoveSubscriber(uint64_t ulSubscriber) {
    const std::scoped_lock lock(m_subscriptionMutex);
    if (m_subscribers.erase(ulSubscriber) && m_subscribers.empty()) {
        GetProcessLog()->RemoveListener(this);
        m_bForwarding = false;
    }
}

void CLogForwarder::OnLogMessage(uint64_t ulTarget, const char* pchLogName, uint32_t unMilliseconds,
                                 int32_t nLevel, const char* pchLine) {
    if (!m_bForwarding || m_unSendingThread == ThreadGetCurrentId())
        return;
    const std::scoped_lock lock(m_queueMutex);
    if (m_queue.size() < k_unMaxQueuedLines) {
        m_queue.push_back(
            {ulTarget, EmptyIfNull(pchLogName), unMilliseconds, nLevel, EmptyIfNull(pchLine)});
    }
    m_queueChanged.notify_one();
}

void CLogForwarder::Stop() {
    const std::scoped_lock lock(m_subscriptionMutex);
    if (!IsActive())
        return;
    GetProcessLog()->RemoveListener(this);
    m_bForwarding = false;
    m_subscribers.clear();
    {
        const std::scoped_lock queueLock(m_queueMutex);
        m_bStopping = true;
        m_queueChanged.notify_one();
    }
    Join();
    m_bStopping = false;
}

int CLogForwarder::Run() {
    m_unSendingThread = ThreadGetCurrentId();
    while (std::optional<Line_t> line = WaitForLine()) {
        CVRMsg_LogMessageToServer message;
        message.set_connection_id(line->ulTarget);
        message.set_log_name(std::move(line->sLogName));
        message.set_timestamp(line->unMilliseconds);
        message.set_level(line->nLevel);
        message.set_message(std::move(line->sText));
        m_connection.SendMessage<VRMsg_LogMessageToServer>(message);
    }
    m_unSendingThread = 0;
    return 0;
}

std::optional<CLogForwarder::Line_t> CLogForwarder::WaitForLine() {
    std::unique_lock lock(m_queueMutex);
    m_queueChanged.wait(lock, [this] { return m_bStopping || !m_queue.empty(); });
    if (m_queue.empty())
        return std::nullopt;
    Line_t line = std::move(m_queue.front());
    m_queue.pop_front();
    return line;
}
