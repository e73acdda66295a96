#include "quarn_api64/storesession.h"

#include "outside/quarninterfaces.h"
#include "quarn_api64/storeinterfaces.h"
#include "vrcore/environment.h"
#include "vrcore/nodestroy.h"
#include "vrcore/strings.h"

#include <cstring>

namespace {

constexpr QuarnUserHandle_t k_hSignedInUser = 1;

constexpr int32_t k_nInitErrorNoAppId = 1;
constexpr int32_t k_nInitErrorNotRunning = 2;
constexpr int32_t k_nInitErrorUnknownInterface = 3;

} // namespace

CStoreSession& CStoreSession::Get() {
    static CNoDestroy<CStoreSession> s_session;
    return *s_session;
}

CStoreSession::InitResult_t CStoreSession::Init(const char* pchInterfaceVersions) {
    StoreClient_t client = ReadStoreClient();
    if (!client.bRunning)
        return {k_nInitErrorNotRunning, "The store client is not running"};
    if (client.nInitError != 0)
        return {client.nInitError, "The store client refused the connection"};
    for (const char* pch = EmptyIfNull(pchInterfaceVersions); *pch; pch += std::strlen(pch) + 1) {
        if (!FindStoreInterface(pch))
            return {k_nInitErrorUnknownInterface, FormatString("No interface %s", pch)};
    }
    const uint64_t ulAppId = StringToUint64(GetEnvironmentVariableAsString("QuarnAppId"));
    if (ulAppId == 0 || ulAppId > UINT32_MAX)
        return {k_nInitErrorNoAppId, "QuarnAppId names no application"};

    const std::scoped_lock lock(m_mutex);
    m_unAppId = client.unForcedAppId ? client.unForcedAppId : static_cast<uint32_t>(ulAppId);
    m_lastSeen = std::move(client);
    ++m_ulGeneration;
    RecordConnectionChange(true);
    return {};
}

void CStoreSession::Shutdown() {
    const std::scoped_lock lock(m_mutex);
    if (m_lastSeen)
        RecordConnectionChange(false);
    m_lastSeen.reset();
    m_unAppId = 0;
    ++m_ulGeneration;
    m_notices.Clear();
}

void CStoreSession::RunCallbacks() {
    if (PostChanges())
        m_notices.Deliver();
}

bool CStoreSession::PostChanges() {
    const std::scoped_lock lock(m_mutex);
    if (!m_lastSeen)
        return true;

    StoreClient_t client = ReadStoreClient();
    for (const auto& [ulUserId, sName] : client.users) {
        if (m_lastSeen->users[ulUserId] != sName)
            m_notices.Post(QuarnPersonaChanged_t{ulUserId});
    }
    if (client.unRestarts != m_lastSeen->unRestarts || (m_lastSeen->bRunning && !client.bRunning))
        m_notices.Post(QuarnShutdown_t{});
    m_lastSeen = std::move(client);
    return !m_lastSeen->bHoldingNotices;
}

uint32_t CStoreSession::GetAppId() {
    const std::scoped_lock lock(m_mutex);
    return m_unAppId;
}

QuarnUserHandle_t CStoreSession::GetUserHandle() {
    const std::scoped_lock lock(m_mutex);
    return m_lastSeen ? k_hSignedInUser : 0;
}

void* CStoreSession::FindInterface(QuarnUserHandle_t hUser, std::string_view svVersion) {
    const std::scoped_lock lock(m_mutex);
    const StoreInterface_t* pEntry = FindStoreInterface(svVersion);
    if (!m_lastSeen || !pEntry || m_lastSeen->withoutInterfaces.contains(std::string(svVersion)))
        return nullptr;
    return pEntry->eScope == EQuarnScope::Global || hUser == k_hSignedInUser ? pEntry->pInterface
                                                                             : nullptr;
}

void* CStoreSession::RefreshContext(QuarnContext_t& context) {
    const std::scoped_lock lock(m_mutex);
    if (std::exchange(context.ulGeneration, m_ulGeneration) != m_ulGeneration)
        context.pInterface = context.pfnLookUp();
    return context.pInterface;
}
