#include "trackhub/webinterface/webbodydeadlines.h"

#include <utility>

CWebBodyDeadlines::CWatch::CWatch(CWebBodyDeadlines& deadlines, std::string sAddress,
                                  uint16_t unPort)
    : m_deadlines(deadlines), m_ulId([&] {
          const std::scoped_lock lock(deadlines.m_mutex);
          const uint64_t ulId = deadlines.m_ulNextId++;
          deadlines.m_readers.emplace(
              ulId, Reader_t{std::move(sAddress), unPort, os::CDeadline(k_bodyTime)});
          return ulId;
      }()) {}

CWebBodyDeadlines::CWatch::~CWatch() {
    const std::scoped_lock lock(m_deadlines.m_mutex);
    m_deadlines.m_readers.erase(m_ulId);
}

bool CWebBodyDeadlines::CWatch::WasCut() const {
    const std::scoped_lock lock(m_deadlines.m_mutex);
    return m_deadlines.m_readers.at(m_ulId).bCut;
}

void CWebBodyDeadlines::CutOverdue(const EndReading_t& endReading) {
    // Under the lock: a body that comes whole meanwhile keeps its watch until the cut is made, so
    // that the cut never meets the next request of the same connection.
    const std::scoped_lock lock(m_mutex);
    for (auto& [ulId, reader] : m_readers) {
        if (!reader.bCut && reader.deadline.HasPassed()) {
            reader.bCut = true;
            endReading(reader.sAddress, reader.unPort);
        }
    }
}
