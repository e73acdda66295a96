#include "quarn_api64/noticequeue.h"

#include <utility>

void CNoticeQueue::Register(CCallbackBase* pReceiver, int32_t nCallbackId) {
    const std::scoped_lock lock(m_mutex);
    m_receivers[pReceiver] = nCallbackId;
}

void CNoticeQueue::Unregister(CCallbackBase* pReceiver) {
    std::unique_lock lock(m_mutex);
    m_receivers.erase(pReceiver);
    if (m_deliveringThread != std::this_thread::get_id())
        m_runEnded.wait(lock, [&] { return m_pRunning != pReceiver; });
}

void CNoticeQueue::Deliver() {
    std::unique_lock lock(m_mutex);
    m_deliveringThread = std::this_thread::get_id();
    for (const Notice_t& notice : std::exchange(m_pending, {})) {
        // The receivers may change during each call, so the next one is looked up afresh.
        for (auto it = m_receivers.begin(); it != m_receivers.end();) {
            const auto [pReceiver, nCallbackId] = *it;
            if (nCallbackId == notice.nCallbackId) {
                m_pRunning = pReceiver;
                lock.unlock();
                pReceiver->Run(notice.pPayload.get());
                lock.lock();
                m_pRunning = nullptr;
                m_runEnded.notify_all();
            }
            it = m_receivers.upper_bound(pReceiver);
        }
    }
}

void CNoticeQueue::Clear() {
    const std::scoped_lock lock(m_mutex);
    m_pending.clear();
}
