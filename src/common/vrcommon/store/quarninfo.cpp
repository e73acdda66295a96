#include "vrcommon/store/quarninfo.h"

#include "vrcommon/store/quarnworker.h"
#include "vrcore/strings.h"
#include "vrcore/tracing.h"

#include <bit>

namespace {

constexpr size_t k_unMaxPersonaNameLength = 127;

/// The fields of a user id, lowest bits first.
struct UserId_t {
    uint64_t unAccount : 32;
    uint64_t unInstance : 20;
    uint64_t unType : 4;
    uint64_t unUniverse : 8;
};

constexpr uint32_t k_unLastUniverse = 4;
constexpr uint32_t k_unLastAccountType = 10;

// The account types with rules of their own.
constexpr uint32_t k_unAccountTypePerson = 1;
constexpr uint32_t k_unAccountTypeServer = 3;
constexpr uint32_t k_unAccountTypeGroup = 7;

bool IsValidUserId(uint64_t ulUserId) {
    const auto id = std::bit_cast<UserId_t>(ulUserId);
    if (id.unUniverse == 0 || id.unUniverse > k_unLastUniverse)
        return false;

    switch (id.unType) {
    case k_unAccountTypePerson:
        return id.unAccount != 0 && id.unInstance == 1;
    case k_unAccountTypeServer:
        return id.unAccount != 0;
    case k_unAccountTypeGroup:
        return id.unAccount != 0 && id.unInstance == 0;
    default:
        return id.unType != 0 && id.unType <= k_unLastAccountType;
    }
}

} // namespace

void CQuarnInfo::RunQuarnFrame() {
    if (!m_pWorker->IsInitialized())
        return;

    VR_TRACE_SCOPE("CQuarnInfo::RunQuarnFrame", "%s", "");
    IQuarnUser* pUser = QuarnUser();
    IQuarnFriends* pFriends = QuarnFriends();
    if (pUser && pFriends && !IsValidUserId(GetUserId()))
        SetUser(pUser->GetUserId(), pFriends->GetPersonaName());
}

void CQuarnInfo::OnPersonaStateChange(const QuarnPersonaChanged_t& change) {
    // The friends interface exists only while the API is initialised.
    IQuarnFriends* pFriends = QuarnFriends();
    if (pFriends && change.ulUserId == GetUserId())
        SetUser(change.ulUserId, pFriends->GetPersonaName());
}

std::string CQuarnInfo::GetPersonaName() const {
    const std::scoped_lock lock(m_mutex);
    return m_sPersonaName;
}

uint64_t CQuarnInfo::GetUserId() const {
    const std::scoped_lock lock(m_mutex);
    return m_ulUserId;
}

void CQuarnInfo::SetUser(uint64_t ulUserId, const char* pchPersonaName) {
    const std::scoped_lock lock(m_mutex);
    m_ulUserId = ulUserId;
    m_sPersonaName =
        std::string_view(EmptyIfNull(pchPersonaName)).substr(0, k_unMaxPersonaNameLength);
}
