#pragma once

#include "vrcore/logdispatcher.h"

#include <atomic>
#include <list>
#include <optional>
#include <string>

struct LogBufferEntry_t {
    int32_t nMilliseconds; ///< Since the timer's start.
    ELogLevel eLevel;
    std::string sText; ///< With its newline, without time stamp and level.
};

/// The newest lines of a dispatcher, for consoles that attach later and for crash dumps.
/// A line counts as its length plus one, and the buffer may exceed its cap by less than one line.
class CLogBuffer {
public:
    static constexpr int64_t k_nDefaultSize = 65536;

    explicit CLogBuffer(CLogDispatcher* pDispatcher = GetLogDispatcher());

    void Add(ELogLevel eLevel, const char* pchLine);

    /// Frees the lines and keeps no more until a size is set again.
    void Shutdown();

    void SetMaxBufferingSize(int64_t nBytes);

    /// Less severe lines are not kept.
    void SetLevel(int32_t nLevel) { m_nLevel = nLevel; }

    /// Oldest first.
    std::vector<LogBufferEntry_t> GetEntries() const;

    /// Copies as many of the newest lines as fit, oldest first, and returns their length.
    /// Fit for a signal handler: allocates nothing, and gives up on a lock that stays taken.
    size_t CopyNewestText(char* pchDest, uint64_t ulDestSize) const;

private:
    void Listen();
    void Trim();

    mutable std::recursive_mutex m_mutex;
    std::list<LogBufferEntry_t> m_entries;
    int64_t m_nMaxLogBufferingSize = k_nDefaultSize;
    int64_t m_nSize = 0;
    std::atomic<int32_t> m_nLevel = LogLevel_Info;
    CLogDispatcher* const m_pDispatcher;

    std::mutex m_registrationMutex; ///< Comes before the dispatcher's lock.
    std::optional<CLogListenerRegistration> m_registration;
};

/// The buffer of the module's dispatcher. It keeps lines from the first call on.
CLogBuffer* GetLogBuffer();
