/*
 * Collects a child's output lines in a list and searches it from a mark, m_unMatched. A successful
 * wait moves the mark just past the line it found; a failed one leaves the mark alone but keeps
 * the lines it read for later calls.
 */
#include "support/childlines.h"

#include <algorithm>

namespace support {

bool CChildLines::WaitFor(std::string_view svText, os::CDeadline deadline) {
    for (;;) {
        for (size_t i = m_unMatched; i < m_lines.size(); ++i) {
            if (m_lines[i].find(svText) != std::string::npos) {
                m_unMatched = i + 1;
                return true;
            }
        }
        std::optional<std::string> sLine = m_process.ReadLine(deadline);
        if (!sLine)
            return false;
        m_lines.push_back(std::move(*sLine));
    }
}

std::optional<size_t> CChildLines::CountUntil(std::string_view svCounted, std::string_view svText) {
    const size_t unFrom = m_unMatched;
    if (!WaitFor(svText))
        return std::nullopt;
    return static_cast<size_t>(std::count_if(
        m_lines.begin() + static_cast<ptrdiff_t>(unFrom),
        m_lines.begin() + static_cast<ptrdiff_t>(m_unMatched) - 1,
        [&](const std::string& sLine) { return sLine.find(svCounted) != std::string::npos; }));
}

bool CChildLines::HasSinceMatch(std::string_view svText) {
    while (std::optional<std::string> sLine = m_process.ReadLine(os::CDeadline(0ms)))
        m_lines.push_back(std::move(*sLine));
    for (size_t i = m_unMatched; i < m_lines.size(); ++i) {
        if (m_lines[i].find(svText) != std::string::npos)
            return true;
    }
    return false;
}

std::string CChildLines::Dump() {
    // Called only to take in the output that is waiting; its answer is dropped.
    HasSinceMatch("");
    std::string sAll;
    for (const std::string& sLine : m_lines)
        sAll += sLine + "\n";
    return sAll;
}

} // namespace support
