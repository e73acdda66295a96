#include "tethra/driver_tethra/session/trlencodersessions.h"

#include "vrcore/nodestroy.h"

#include <mutex>

namespace {

struct Registry_t {
    std::mutex mutex;
    uint32_t unNextId = 0; ///< Under the mutex.
    /// The entries, in order of id; under the mutex.
    TRLEncoderSessions::CEntry* pFirst = nullptr;
    TRLEncoderSessions::CEntry* pLast = nullptr;
};

Registry_t& Registry() {
    // Never destroyed, since an encoder may outlive the statics of this library at process exit;
    // and holding no memory of its own, since the server may unload the library, which would take
    // the only pointer to it along. The list runs through the entries.
    static CNoDestroy<Registry_t> s_registry;
    return *s_registry;
}

} // namespace

TRLEncoderSessions::CEntry::CEntry() {
    Add(*this);
}

TRLEncoderSessions::CEntry::~CEntry() {
    Remove(*this);
}

void TRLEncoderSessions::Add(CEntry& entry) {
    Registry_t& registry = Registry();
    const std::scoped_lock lock(registry.mutex);
    entry.m_unId = registry.unNextId++;
    entry.m_pPrevious = registry.pLast;
    (registry.pLast ? registry.pLast->m_pNext : registry.pFirst) = &entry;
    registry.pLast = &entry;
}

void TRLEncoderSessions::Remove(CEntry& entry) {
    Registry_t& registry = Registry();
    const std::scoped_lock lock(registry.mutex);
    (entry.m_pPrevious ? entry.m_pPrevious->m_pNext : registry.pFirst) = entry.m_pNext;
    (entry.m_pNext ? entry.m_pNext->m_pPrevious : registry.pLast) = entry.m_pPrevious;
    entry.m_pPrevious = entry.m_pNext = nullptr;
}

std::vector<TRLEncoderSessionInfo_t> TRLEncoderSessions::Live() {
    Registry_t& registry = Registry();
    const std::scoped_lock lock(registry.mutex);
    std::vector<TRLEncoderSessionInfo_t> sessions;
    for (const CEntry* pEntry = registry.pFirst; pEntry; pEntry = pEntry->m_pNext)
        sessions.push_back({pEntry->Id(), pEntry->InputFrames()});
    return sessions;
}
