#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

/// A live video encoder session as the debug panel lists it.
struct TRLEncoderSessionInfo_t {
    uint32_t unId = 0;
    uint32_t unInputFrames = 0;
};

/// The process's live video encoder sessions. Every encoder holds an entry for its lifetime; the
/// entries get their ids in the order the encoders are made, and count the frames that their
/// encoder was given.
///
/// Threads: entries come and go on the threads that make and destroy encoders, inputs are counted
/// on the present thread, and the debug panel's thread reads the list; one lock guards the list.
class TRLEncoderSessions {
public:
    class CEntry {
    public:
        CEntry();
        ~CEntry();
        CEntry(const CEntry&) = delete;
        CEntry& operator=(const CEntry&) = delete;

        uint32_t Id() const { return m_unId; }
        void CountInputFrame() { m_unInputFrames.fetch_add(1, std::memory_order_relaxed); }
        uint32_t InputFrames() const { return m_unInputFrames.load(std::memory_order_relaxed); }

    private:
        friend class TRLEncoderSessions;

        uint32_t m_unId = 0; ///< Set once, under the registry's lock.
        std::atomic<uint32_t> m_unInputFrames = 0;
        /// The neighbours in the registry's list, in order of id; under its lock.
        CEntry* m_pPrevious = nullptr;
        CEntry* m_pNext = nullptr;
    };

    /// The live sessions, the oldest first.
    static std::vector<TRLEncoderSessionInfo_t> Live();

private:
    static void Add(CEntry& entry);
    static void Remove(CEntry& entry);
};
