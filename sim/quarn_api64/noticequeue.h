#pragma once

#include "outside/quarnapi.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

/// Holds notices until the program runs its callbacks. Any thread may post and register, and a
/// receiver may do either from inside its call.
class CNoticeQueue {
public:
    void Register(CCallbackBase* pReceiver, int32_t nCallbackId);
    void Unregister(CCallbackBase* pReceiver);

    template <typename Payload>
    void Post(const Payload& payload) {
        const std::scoped_lock lock(m_mutex);
        m_pending.push_back({Payload::k_nCallbackId, std::make_shared<Payload>(payload)});
    }

    /// The reply to a call is a notice with an id of its own, which no callback has.
    static int32_t GetReplyId(uint64_t ulCall) { return -int32_t(ulCall); }

    template <typename Payload>
    void PostReply(uint64_t ulCall, const Payload& payload) {
        const std::scoped_lock lock(m_mutex);
        m_pending.push_back({GetReplyId(ulCall), std::make_shared<Payload>(payload)});
    }

    /// Delivers what was posted before this call. One thread at a time.
    void Deliver();
    void Clear();

private:
    struct Notice_t {
        int32_t nCallbackId;
        std::shared_ptr<const void> pPayload;
    };

    std::mutex m_mutex;
    std::map<CCallbackBase*, int32_t> m_receivers;
    std::deque<Notice_t> m_pending;

    CCallbackBase* m_pRunning = nullptr;
    std::thread::id m_deliveringThread;
    std::condition_variable m_runEnded;
};
