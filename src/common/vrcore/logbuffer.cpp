/*
 * Keeps a dispatcher's lines in a list bounded by size. The registered callback runs Add under the
 * dispatcher's lock, and Add then takes m_mutex, so the lock order is registration, dispatcher,
 * entries. Logging with m_mutex held could deadlock. Shutdown unregisters; setting a size
 * registers again.
 */
#include "vrcore/logbuffer.h"

#include "vrcore/assert.h"
#include "vrcore/nodestroy.h"
#include "vrcore/thread.h"
#include "vrcore/timer.h"

namespace {

constexpr int k_nCrashLockPatienceMs = 500;

int64_t SizeOf(const LogBufferEntry_t& entry) {
    return std::ssize(entry.sText) + 1;
}

} // namespace

CLogBuffer::CLogBuffer(CLogDispatcher* pDispatcher) : m_pDispatcher(pDispatcher) {
    Listen();
}

void CLogBuffer::Listen() {
    std::scoped_lock lock(m_registrationMutex);
    if (m_registration)
        return;
    m_registration.emplace(m_pDispatcher)
        .SetCallback(
            [this](ELogLevel eLevel, const char* pchLine, void*) { Add(eLevel, pchLine); });
}

void CLogBuffer::Add(ELogLevel eLevel, const char* pchLine) {
    if (eLevel > m_nLevel)
        return;

    LogBufferEntry_t entry{static_cast<int32_t>(GetMillisecondsSinceStart()), eLevel, pchLine};
    std::scoped_lock lock(m_mutex);
    m_nSize += SizeOf(entry);
    m_entries.push_back(std::move(entry));
    Trim();
}

void CLogBuffer::Shutdown() {
    std::scoped_lock registrationLock(m_registrationMutex);
    // Unregistering first waits out an Add running on another thread, so the dispatcher delivers
    // no line after the clear. That Add needs m_mutex, which must not be held yet.
    m_registration.reset();

    std::scoped_lock lock(m_mutex);
    m_entries.clear();
    m_nSize = 0;
}

void CLogBuffer::SetMaxBufferingSize(int64_t nBytes) {
    // Outside the lock: an assert logs, and the dispatcher's lock comes first.
    VR_ASSERT_MSG(nBytes > 0, "m_nMaxLogBufferingSize > 0");
    Listen();

    std::scoped_lock lock(m_mutex);
    m_nMaxLogBufferingSize = nBytes;
    Trim();
}

void CLogBuffer::Trim() {
    // Drops the oldest line only if the rest still reaches the cap. With cap 100, size 130 and the
    // two oldest counting 20 each, the first goes (110 left) and the second stays (90 would be
    // left).
    while (!m_entries.empty() && m_nSize - SizeOf(m_entries.front()) >= m_nMaxLogBufferingSize) {
        m_nSize -= SizeOf(m_entries.front());
        m_entries.pop_front();
    }
}

std::vector<LogBufferEntry_t> CLogBuffer::GetEntries() const {
    std::scoped_lock lock(m_mutex);
    return {m_entries.begin(), m_entries.end()};
}

size_t CLogBuffer::CopyNewestText(char* pchDest, uint64_t ulDestSize) const {
    std::unique_lock lock(m_mutex, std::defer_lock);
    // Polls instead of blocking, as the lock's holder may never let go: after 500 sleeps of 1 ms
    // it returns 0 and leaves the destination untouched.
    for (int nWaitedMs = 0; !lock.try_lock(); ++nWaitedMs) {
        if (nWaitedMs == k_nCrashLockPatienceMs)
            return 0;
        ThreadSleep(1);
    }

    size_t unLength = 0;
    auto oldest = m_entries.end();
    // Walks back from the newest line; the extra 1 reserves the terminator.
    while (oldest != m_entries.begin() &&
           unLength + std::prev(oldest)->sText.size() + 1 < ulDestSize) {
        unLength += (--oldest)->sText.size();
    }
    if (oldest == m_entries.end())
        return 0;

    for (auto entry = oldest; entry != m_entries.end(); ++entry)
        pchDest = std::ranges::copy(entry->sText, pchDest).out;
    *pchDest = '\0';
    return unLength;
}

CLogBuffer* GetLogBuffer() {
    static CNoDestroy<CLogBuffer> s_buffer;
    return s_buffer.Get();
}
