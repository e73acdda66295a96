#pragma once

#include "vrcore/ipc/syncobjects.h"

#include <memory>
#include <string>
#include <vector>

/// Numbered shared sections of one size, mapped in order as they are needed. They are parts of
/// their owner, so what a process wrote stays there after that process has gone.
class CSegmentList {
public:
    CSegmentList(const IPC::ISharedMem& owner, std::string sNamePrefix, uint32_t unSegmentSize)
        : m_owner(owner), m_sNamePrefix(std::move(sNamePrefix)), m_unSegmentSize(unSegmentSize) {}

    /// Maps the segments up to this one, creating those that are missing. For writers.
    bool Grow(size_t unLastSegment) { return Map(unLastSegment, true); }

    /// Null when no writer has made that segment, or it cannot be mapped.
    void* Find(size_t unSegment) {
        return unSegment < m_segments.size() || Map(unSegment, false) ? m_segments[unSegment].pData
                                                                      : nullptr;
    }

private:
    struct Segment_t {
        void* pData;
        std::unique_ptr<IPC::ISharedMem> pMemory;
    };

    bool Map(size_t unLastSegment, bool bCreate);

    const IPC::ISharedMem& m_owner;
    std::string m_sNamePrefix;
    uint32_t m_unSegmentSize;
    std::vector<Segment_t> m_segments;
};
