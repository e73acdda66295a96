#include "tethra/driver_tethra/session/trlencodersessions.h"

#include <algorithm>
#include <mutex>

namespace {

struct Registry_t {
    std::mutex mutex;
    uint32_t unNextId = 0;                            ///< Under the mutex.
    std::vector<TRLEncoderSessions::CEntry*> entries; ///< Under the mutex, in order of id.
};

Registry_t& Registry() {
    // Never destroyed: an encoder may outlive the statics of this library at process exit.
    static Registry_t* const s_pRegistry = new Registry_t;
    return *s_pRegistry;
}

} // namespace

TRLEncoderSessions::CEntry::CEntry() {
    Registry_t& registry = Registry();
    const std::scoped_lock lock(registry.mutex);
    m_unId = registry.unNextId++;
    registry.entries.push_back(this);
}

TRLEncoderSessions::CEntry::~CEntry() {
    Registry_t& registry = Registry();
    const std::scoped_lock lock(registry.mutex);
    std::erase(registry.entries, this);
}

std::vector<TRLEncoderSessionInfo_t> TRLEncoderSessions::Live() {
    Registry_t& registry = Registry();
    const std::scoped_lock lock(registry.mutex);
    std::vector<TRLEncoderSessionInfo_t> sessions;
    sessions.reserve(registry.entries.size());
    for (const CEntry* pEntry : registry.entries)
        sessions.push_back({pEntry->Id(), pEntry->InputFrames()});
    return sessions;
}
