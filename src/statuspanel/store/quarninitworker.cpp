#include "statuspanel/store/quarninitworker.h"

#include "outside/quarnstats.h"
#include "vrcore/log.h"
#include "vrcore/timer.h"
#include "vrcore/version.h"

#include <string>

const std::string& GetStatusPanelQuarnInterfaces() {
    static const std::string s_sList = [] {
        std::string sList;
        for (const char* pchVersion :
             {IQuarnUser::k_szVersion, IQuarnUtils::k_szVersion, IQuarnApps::k_szVersion,
              IQuarnAppList::k_szVersion, IQuarnUserContent::k_szVersion,
              IQuarnGameStats::k_szVersion})
            sList.append(pchVersion).push_back('\0');
        return sList;
    }();
    return s_sList;
}

void CQQuarnInitWorker::OnDoConnectToQuarn() {
    if (m_bBusy)
        return;
    LogInfo("[Quarn] Attempt to connect to Quarn\n");
    m_flStartSeconds = GetSecondsSinceStart();
    m_bBusy = true;

    const uint32_t unExpectedAppId = SetRuntimeAppIdEnvironment();
    const QuarnApi_t* pApi = GetQuarnApi();
    m_bLastResult = pApi && pApi->QuarnInternal_QuarnAPI_Init(
                                GetStatusPanelQuarnInterfaces().c_str(), nullptr) == 0;
    if (IQuarnUtils* pUtils = m_bLastResult ? QuarnUtils() : nullptr;
        pUtils && pUtils->GetAppId() != unExpectedAppId) {
        LogInfo("[Quarn] QuarnAppID mismatch: got %d, expected %d\n", pUtils->GetAppId(),
                unExpectedAppId);
    }
    if (IQuarnUser* pUser = m_bLastResult ? QuarnUser() : nullptr; pUser && pUser->GetUserId()) {
        const std::lock_guard lock(m_accountMutex);
        m_sAccountId = std::to_string(pUser->GetUserId());
    }
    m_nFailedAttempts = m_bLastResult ? 0 : m_nFailedAttempts + 1;
    m_flLastDuration = GetSecondsSinceStart() - m_flStartSeconds;
    m_bBusy = false;
    emit SIG_QuarnConnectFinished(m_bLastResult);
}

QuarnConnectAttempts_t CQQuarnInitWorker::GetAttempts() const {
    return {m_bBusy, m_nFailedAttempts, m_flStartSeconds, m_flLastDuration};
}

std::string CQQuarnInitWorker::GetAccountId() const {
    const std::lock_guard lock(m_accountMutex);
    return m_sAccountId;
}

void CQQuarnInitWorker::OnDoDisconnectFromQuarn() {
    LogInfo("[Quarn] Attempt to disconnect from Quarn\n");
    if (const QuarnApi_t* pApi = GetQuarnApi())
        pApi->QuarnAPI_Shutdown();
    emit SIG_QuarnDisconnectFinished();
}
