#pragma once

#include <algorithm>
#include <sys/resource.h>

namespace support {

/// While it lives, the process's soft rtprio limit is the one given, as `ulimit -r` sets it for the
/// programs that a person starts from a shell; they inherit it. The hard limit rises with it where
/// the user may raise that. False where the limit could not be set.
class CRtprioLimit {
public:
    explicit CRtprioLimit(rlim_t ulLimit) {
        if (getrlimit(RLIMIT_RTPRIO, &m_own) != 0)
            return;
        rlimit limit = m_own;
        limit.rlim_cur = ulLimit;
        limit.rlim_max = std::max(limit.rlim_max, ulLimit);
        m_bApplied = setrlimit(RLIMIT_RTPRIO, &limit) == 0;
    }
    ~CRtprioLimit() {
        if (m_bApplied)
            setrlimit(RLIMIT_RTPRIO, &m_own);
    }
    CRtprioLimit(const CRtprioLimit&) = delete;
    CRtprioLimit& operator=(const CRtprioLimit&) = delete;

    explicit operator bool() const { return m_bApplied; }

private:
    rlimit m_own{};
    bool m_bApplied = false;
};

} // namespace support
