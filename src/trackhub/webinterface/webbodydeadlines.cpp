#include "trackhub/webinterface/webbodydeadlines.h"

#include <utility>
#include <vector>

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
    std::vector<std::pair<std::string, uint16_t>> overdue;
    {
        const std::scoped_lock lock(m_mutex);
        for (auto& [ulId, reader] : m_readers) {
            if (reader.bCut || !reader.deadline.HasPassed())
                continue;
            // Marked first: the worker's read may end the moment the socket is shut.
            reader.bCut = true;
            overdue.emplace_back(reader.sAddress, reader.unPort);
        }
    }
    for (const auto& [sAddress, unPort] : overdue)
        endReading(sAddress, unPort);
}
