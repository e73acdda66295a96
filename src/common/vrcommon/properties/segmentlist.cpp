/*
 * Maps the missing segments in order, naming each by prefix and number, and stops at the first
 * failure; those already mapped stay, and a later call goes on from there.
 */
#include "vrcommon/properties/segmentlist.h"

#include "vrcore/log.h"

bool CSegmentList::Map(size_t unLastSegment, bool bCreate) {
    while (m_segments.size() <= unLastSegment) {
        const std::string sName = m_sNamePrefix + std::to_string(m_segments.size());
        auto pMemory = m_owner.OpenPart(sName, m_unSegmentSize, bCreate);
        if (!pMemory) {
            LogInfo("Unable to create %s\n", sName.c_str());
            return false;
        }
        // The pointer is read before the memory's owner is moved, as a braced list is evaluated
        // from left to right.
        m_segments.push_back({pMemory->GetPointer(), std::move(pMemory)});
    }
    return true;
}
