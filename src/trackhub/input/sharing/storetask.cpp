/*
 * Gives the store tasks their common ground: names, tags and URLs of store items, and a way to
 * wait for one asynchronous answer at a time. A wait keeps its handler in m_reply, and a filled
 * m_reply means that an answer is still due. Call results and download results both end in Run,
 * which empties m_reply before it calls the handler, so a handler can start the next wait. When
 * the store goes away in the middle of a wait, RunFrame ends the wait with a null payload.
 */
#include "trackhub/input/sharing/storetask.h"

#include "trackhub/input/vrinputserver.h"
#include "vrcommon/input/bindingurls.h"
#include "vrcore/strings.h"

#include <algorithm>

namespace {

constexpr std::pair<CraftyardSaveType, const char*> k_typeTags[] = {
    {CraftyardSaveType_Autosave, "type_autosave"},
    {CraftyardSaveType_Developer, "type_developer"},
    {CraftyardSaveType_Personal, "type_personal"},
    {CraftyardSaveType_Public, "type_public"}};

/// From code 1 on. There is no code 4.
constexpr const char* k_resultNames[] = {"k_EResultOK",
                                         "k_EResultFail",
                                         "k_EResultNoConnection",
                                         nullptr,
                                         "k_EResultInvalidPassword",
                                         "k_EResultLoggedInElsewhere",
                                         "k_EResultInvalidProtocolVer",
                                         "k_EResultInvalidParam",
                                         "k_EResultFileNotFound",
                                         "k_EResultBusy",
                                         "k_EResultInvalidState",
                                         "k_EResultInvalidName",
                                         "k_EResultInvalidEmail",
                                         "k_EResultDuplicateName",
                                         "k_EResultAccessDenied",
                                         "k_EResultTimeout",
                                         "k_EResultBanned",
                                         "k_EResultAccountNotFound",
                                         "k_EResultInvalidQuarnID",
                                         "k_EResultServiceUnavailable",
                                         "k_EResultNotLoggedOn",
                                         "k_EResultPending",
                                         "k_EResultEncryptionFailure",
                                         "k_EResultInsufficientPrivilege",
                                         "k_EResultLimitExceeded",
                                         "k_EResultRevoked",
                                         "k_EResultExpired",
                                         "k_EResultAlreadyRedeemed",
                                         "k_EResultDuplicateRequest",
                                         "k_EResultAlreadyOwned",
                                         "k_EResultIPNotFound",
                                         "k_EResultPersistFailed",
                                         "k_EResultLockingFailed",
                                         "k_EResultLogonSessionReplaced",
                                         "k_EResultConnectFailed",
                                         "k_EResultHandshakeFailed",
                                         "k_EResultIOFailure",
                                         "k_EResultRemoteDisconnect",
                                         "k_EResultShoppingCartNotFound",
                                         "k_EResultBlocked",
                                         "k_EResultIgnored",
                                         "k_EResultNoMatch",
                                         "k_EResultAccountDisabled",
                                         "k_EResultServiceReadOnly",
                                         "k_EResultAccountNotFeatured",
                                         "k_EResultAdministratorOK",
                                         "k_EResultContentVersion",
                                         "k_EResultTryAnotherCM",
                                         "k_EResultPasswordRequiredToKickSession",
                                         "k_EResultAlreadyLoggedInElsewhere",
                                         "k_EResultSuspended",
                                         "k_EResultCancelled",
                                         "k_EResultDataCorruption",
                                         "k_EResultDiskFull",
                                         "k_EResultRemoteCallFailed",
                                         "k_EResultPasswordUnset",
                                         "k_EResultExternalAccountUnlinked",
                                         "k_EResultPSNTicketInvalid",
                                         "k_EResultExternalAccountAlreadyLinked",
                                         "k_EResultRemoteFileConflict",
                                         "k_EResultIllegalPassword",
                                         "k_EResultSameAsPreviousValue",
                                         "k_EResultAccountLogonDenied",
                                         "k_EResultCannotUseOldPassword",
                                         "k_EResultInvalidLoginAuthCode",
                                         "k_EResultAccountLogonDeniedNoMail",
                                         "k_EResultHardwareNotCapableOfIPT",
                                         "k_EResultIPTInitError",
                                         "k_EResultParentalControlRestricted",
                                         "k_EResultFacebookQueryError",
                                         "k_EResultExpiredLoginAuthCode",
                                         "k_EResultIPLoginRestrictionFailed",
                                         "k_EResultAccountLockedDown",
                                         "k_EResultAccountLogonDeniedVerifiedEmailRequired",
                                         "k_EResultNoMatchingURL",
                                         "k_EResultBadResponse",
                                         "k_EResultRequirePasswordReEntry",
                                         "k_EResultValueOutOfRange",
                                         "k_EResultUnexpectedError",
                                         "k_EResultDisabled",
                                         "k_EResultInvalidCEGSubmission",
                                         "k_EResultRestrictedDevice",
                                         "k_EResultRegionLocked",
                                         "k_EResultRateLimitExceeded",
                                         "k_EResultAccountLoginDeniedNeedTwoFactor",
                                         "k_EResultItemDeleted",
                                         "k_EResultAccountLoginDeniedThrottle",
                                         "k_EResultTwoFactorCodeMismatch",
                                         "k_EResultTwoFactorActivationCodeMismatch",
                                         "k_EResultAccountAssociatedToMultiplePartners",
                                         "k_EResultNotModified",
                                         "k_EResultNoMobileDevice",
                                         "k_EResultTimeNotSynced",
                                         "k_EResultSmsCodeFailed",
                                         "k_EResultAccountLimitExceeded",
                                         "k_EResultAccountActivityLimitExceeded",
                                         "k_EResultPhoneActivityLimitExceeded",
                                         "k_EResultRefundToWallet",
                                         "k_EResultEmailSendFailure",
                                         "k_EResultNotSettled",
                                         "k_EResultNeedCaptcha",
                                         "k_EResultGSLTDenied",
                                         "k_EResultGSOwnerDenied",
                                         "k_EResultInvalidItemType",
                                         "k_EResultIPBanned",
                                         "k_EResultGSLTExpired",
                                         "k_EResultInsufficientFunds",
                                         "k_EResultTooManyPending",
                                         "k_EResultNoSiteLicensesFound",
                                         "k_EResultWGNetworkSendExceeded",
                                         "k_EResultAccountNotFriends",
                                         "k_EResultLimitedUserAccount"};

} // namespace

std::string CraftyardResultToString(EQuarnResult eResult) {
    // Code 1 is at index 0. Code 0 wraps round to the largest size_t and fails the bounds check,
    // as do negative codes and codes past the table, while 4 meets the null entry. So 9 gives
    // "k_EResultFileNotFound" and 4 gives "Unknown craftyard error (4)".
    const size_t unIndex = size_t(eResult) - 1;
    return unIndex < std::size(k_resultNames) && k_resultNames[unIndex]
               ? k_resultNames[unIndex]
               : FormatString("Unknown craftyard error (%d)", eResult);
}

std::string MakeCraftyardUrl(QuarnItemId_t ulItem) {
    return std::string(k_svCraftyardUrlPrefix) + std::to_string(ulItem);
}

bool HasItemTag(const QuarnItemDetails_t& item, std::string_view svTag) {
    // Compares whole tags, so "type_public" is not found in an item tagged "type_public_old".
    return std::ranges::count(SplitString(StringFromBuffer(item.szTags), ','), svTag) != 0;
}

const char* GetSaveTypeTag(CraftyardSaveType eType) {
    // The unknown, local file and replace-default types have no row and give an empty string,
    // never null, so the result can be used as text unchecked.
    const auto it = std::ranges::find(k_typeTags, eType, [](const auto& row) { return row.first; });
    return it == std::end(k_typeTags) ? "" : it->second;
}

CraftyardSaveType GetItemSaveType(const QuarnItemDetails_t& item, CraftyardSaveType eDefault) {
    // Goes by the table's order and not the item's: one tagged "type_public,type_autosave" counts
    // as an autosave. The caller's default stands only when none of the table's tags is there.
    for (const auto& [eType, pchTag] : k_typeTags) {
        if (HasItemTag(item, pchTag))
            return eType;
    }
    return eDefault;
}

uint64_t GetStoreUserId() {
    IQuarnUser* pUser = QuarnUser();
    return pUser ? pUser->GetUserId() : 0;
}

IQuarnUserContent* FindUserContent(CVRInputServer& server) {
    // The host is asked first, so the store's accessor is not called while the store is
    // unavailable. Null is a normal answer that callers have to handle.
    return server.GetServices().host.IsQuarnAvailable() ? QuarnUserContent() : nullptr;
}

CStoreTask::~CStoreTask() {
    // The API still holds a pointer to this task while a call is open; without this a late result
    // would be delivered to a destroyed object.
    if (m_reply)
        GetQuarnApi()->QuarnAPI_UnregisterCallResult(this);
}

void CStoreTask::RunFrame() {
    // No answer can be counted on once the content interface is gone, so the handler runs with
    // null and the task can come to an end. A derived task that overrides this must still call it,
    // or such a wait might never end.
    if (m_reply && !Content())
        Run(nullptr);
}

void CStoreTask::AwaitCall(QuarnCall_t ulCall, Reply reply) {
    // A zero handle means that no call was made. The handler then runs before this returns, so a
    // caller must have its own state ready before it waits.
    if (ulCall == 0)
        return reply(nullptr);
    // Set before registering, so that a result cannot meet an empty handler. There is one slot: a
    // second wait begun too early would replace the first handler.
    m_reply = std::move(reply);
    GetQuarnApi()->QuarnAPI_RegisterCallResult(this, ulCall);
}

void CStoreTask::Run(const void* pPayload) {
    // The old registration goes first, and the handler is moved out of m_reply before it is
    // called. A handler that starts another call registers this task and fills m_reply again;
    // clearing either afterwards would lose that new wait. The local variable also keeps the
    // handler alive while m_reply is overwritten.
    GetQuarnApi()->QuarnAPI_UnregisterCallResult(this);
    if (const Reply reply = std::exchange(m_reply, nullptr))
        reply(pPayload);
}

void CStoreTask::AwaitDetails(QuarnItemId_t ulItem,
                              std::function<void(const QuarnItemDetails_t*)> handler) {
    IQuarnUserContent* pContent = Content();
    Await<QuarnUGCQueryCompleted_t>(
        pContent ? pContent->SendItemQuery(pContent->CreateItemDetailsQuery(&ulItem, 1)) : 0,
        [=](const auto& reply) {
            QuarnItemDetails_t item;
            // The query asked for one item, so its result is at index 0. The result code is tested
            // first, so nothing is read from a failed query.
            const bool bRead = reply.eResult == k_EResultOK &&
                               pContent->GetItemQueryResult(reply.ulQuery, 0, &item);
            // Points to a local variable: a handler that needs the details later must copy them.
            handler(bRead ? &item : nullptr);
        });
}

bool CStoreTask::AwaitDownload(QuarnItemId_t ulItem, std::function<void(bool)> handler) {
    IQuarnUserContent* pContent = Content();
    // On false the handler is dropped without being called, unlike in AwaitCall, so the caller has
    // to deal with the failure itself.
    if (!pContent || !pContent->DownloadItem(ulItem))
        return false;
    // The download's result does not come through a call handle, so m_reply is set directly and
    // nothing is registered. Filling it also lets RunFrame end the wait; the null payload from
    // there counts as a failed download.
    m_reply = [handler = std::move(handler)](const void* pPayload) {
        handler(pPayload &&
                static_cast<const ItemDownloadResult_t*>(pPayload)->eResult == k_EResultOK);
    };
    m_downloads.emplace([this, ulItem](const ItemDownloadResult_t& result) {
        // Tells this download's result from those of other items. While item 7 is awaited, a
        // result for item 8 is ignored and the wait goes on; one for 7 goes to Run, which passes
        // it to the handler above.
        if (result.ulItem == ulItem)
            Run(&result);
    });
    return true;
}
