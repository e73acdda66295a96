#include "vrcore/ipc/patientmutex.h"

#include "vrcore/ipc/requests.h"
#include "vrcore/log.h"

#include <map>

namespace {

// A handler that meets such a mutex, and a stalled block too, still answers in time.
static_assert(2 * CPatientMutex::k_unPatienceMs < k_unClientRequestTimeoutMs);

/// What this process found of each mutex, while any object for it lives.
std::shared_ptr<std::atomic<bool>> ShareKeptFlag(const std::string& sName) {
    static std::mutex s_mutex;
    static std::map<std::string, std::weak_ptr<std::atomic<bool>>, std::less<>> s_flags;
    const std::scoped_lock lock(s_mutex);
    std::erase_if(s_flags, [](const auto& entry) { return entry.second.expired(); });
    std::weak_ptr<std::atomic<bool>>& known = s_flags[sName];
    auto pFlag = known.lock();
    if (!pFlag)
        known = pFlag = std::make_shared<std::atomic<bool>>(false);
    return pFlag;
}

} // namespace

CPatientMutex::CPatientMutex(std::unique_ptr<IPC::IMutex> pMutex, std::string sName)
    : m_pMutex(std::move(pMutex)), m_sName(std::move(sName)), m_pKept(ShareKeptFlag(m_sName)) {}

std::unique_lock<IPC::IMutex> CPatientMutex::Lock() {
    const bool bTaken = TakePatiently(
        *m_pMutex, *m_pKept,
        [this] {
            LogWithLevel(LogLevel_Error,
                         "Another process has held %s for over %u ms; what needs it fails until "
                         "it is free\n",
                         m_sName.c_str(), k_unPatienceMs);
        },
        [this] { LogInfo("%s is free again\n", m_sName.c_str()); });
    if (!bTaken)
        return {};
    return {*m_pMutex, std::adopt_lock};
}
