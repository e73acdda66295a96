#include "trackhub/core/crashrecord.h"

#include "os/files.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"
#include "vrcore/timer.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr unsigned long long k_ulRecentSeconds = 600;
constexpr unsigned long long k_ulEarlySeconds = 120;
constexpr int32_t k_nMostCrashesCounted = 1000;

} // namespace

bool CCrashRecord::Arm(const std::string& sConfigFolder) {
    m_sPath = JoinPath(sConfigFolder, k_pchFileName);
    unsigned long long ulTime = 0;
    int nCrashes = 0;
    unsigned long long ulLasted = 0;
    const bool bRecent = std::sscanf(ReadTextFile(m_sPath).c_str(), "%llu %d %llu", &ulTime,
                                     &nCrashes, &ulLasted) == 3 &&
                         GetUnixTime() - ulTime <= k_ulRecentSeconds;
    DeleteFileForce(m_sPath);

    m_nEarlierCrashes = bRecent ? std::clamp(nCrashes, 1, k_nMostCrashesCounted) : 0;
    m_bArmed = true;
    return bRecent && (ulLasted <= k_ulEarlySeconds || nCrashes > 1);
}

void CCrashRecord::OnCrash() const {
    if (!m_bArmed)
        return;
    char rchLine[64];
    std::snprintf(rchLine, sizeof(rchLine), "%llu %d %llu\n",
                  static_cast<unsigned long long>(GetUnixTime()), m_nEarlierCrashes + 1,
                  static_cast<unsigned long long>(GetSecondsSinceStart()));
    static_cast<void>(os::WriteFile(m_sPath, rchLine));
}
