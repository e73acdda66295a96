#pragma once

#include "os/thread.h"

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>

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

/// Takes CAP_SYS_NICE out of the process's effective capabilities. False where it could not.
inline bool DropSysNice() {
    __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
    std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data{};
    if (syscall(SYS_capget, &header, data.data()) != 0)
        return false;
    data[CAP_TO_INDEX(CAP_SYS_NICE)].effective &= ~CAP_TO_MASK(CAP_SYS_NICE);
    return syscall(SYS_capset, &header, data.data()) == 0;
}

inline bool HasSysNice() {
    __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
    std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data{};
    return syscall(SYS_capget, &header, data.data()) == 0 &&
           (data[CAP_TO_INDEX(CAP_SYS_NICE)].effective & CAP_TO_MASK(CAP_SYS_NICE)) != 0;
}

/// What a session's niceness among the machine's sessions is, and what a favour of -20 makes it.
struct SessionNiceness_t {
    int nBefore;
    int nFavoured;
};

/// For a child process that looks at what favouring its session does: it leads a session of its
/// own for "own", and stays in its starter's for anything else, where no favour may change it.
/// Nothing where the kernel groups no sessions.
inline std::optional<SessionNiceness_t> EnterSessionToFavour(std::string_view svSession) {
    const bool bOwnSession = svSession == "own";
    if (bOwnSession && setsid() < 0)
        throw std::runtime_error("The child could not lead a session of its own");
    const os::CResult<int> nBefore = os::GetOwnSessionNiceness();
    if (!nBefore)
        return std::nullopt;
    return SessionNiceness_t{*nBefore, bOwnSession && HasSysNice() ? -20 : *nBefore};
}

} // namespace support
