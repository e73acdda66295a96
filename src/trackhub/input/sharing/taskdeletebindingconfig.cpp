#include "trackhub/input/sharing/taskdeletebindingconfig.h"

#include "vrcommon/input/bindingurls.h"
#include "vrcore/log.h"

void CTaskDeleteBindingConfig::Start() {
    if (!Content())
        return LogWithLevel(
            LogLevel_Error,
            "[Craftyard] Aborting delete of binding %s because Quarn isn't available\n",
            m_sUrl.c_str());
    const QuarnItemId_t ulItem = GetCraftyardItemIdFromUrl(m_sUrl);
    AwaitDetails(ulItem, [this, ulItem](const QuarnItemDetails_t* pItem) {
        if (!pItem || !Content())
            LogWithLevel(LogLevel_Error,
                         "[Craftyard] Failed to fetch published file ID %lu for delete\n", ulItem);
        else if (pItem->ulOwner != GetStoreUserId())
            LogWithLevel(LogLevel_Error, "[Craftyard] User does not own published file ID %lu.\n",
                         ulItem);
        else if (HasItemTag(*pItem, k_pchDeletedTag))
            LogWithLevel(LogLevel_Error,
                         "[Craftyard] Published file ID %lu is already marked as deleted.\n",
                         ulItem);
        else if (GetItemSaveType(*pItem, CraftyardSaveType_Autosave) < CraftyardSaveType_Personal)
            LogWithLevel(
                LogLevel_Error,
                "[Craftyard] Published file ID %lu is an autosave, which we don't delete.\n",
                ulItem);
        else
            MarkDeleted(*pItem);
    });
}

void CTaskDeleteBindingConfig::MarkDeleted(const QuarnItemDetails_t& item) {
    LogInfo("[Craftyard] Marking published file ID %lu as deleted.\n", item.ulItem);
    IQuarnUserContent& content = *Content();
    const QuarnUpdate_t ulUpdate = content.BeginItemUpdate(item.ulItem);
    content.SetUpdateTags(ulUpdate, (std::string(item.szTags) + "," + k_pchDeletedTag).c_str());
    Await<QuarnCallResult_t>(
        content.SubmitItemUpdate(ulUpdate, "Initial Upload"), [this](const auto& reply) {
            m_bSuccess = reply.eResult == k_EResultOK;
            if (reply.eResult == k_EResultLimitExceeded)
                LogWithLevel(LogLevel_Error,
                             "[Craftyard] Binding upload failed with Limit Exceeded\n");
            else if (!m_bSuccess)
                LogWithLevel(LogLevel_Error,
                             "[Craftyard] Binding upload failed for some other reason %s\n",
                             CraftyardResultToString(reply.eResult).c_str());
        });
}

void CTaskDeleteBindingConfig::OnFinished() {
    if (const auto pCallback = m_pCallback.lock())
        pCallback->OnDeleteComplete(m_sUrl, m_bSuccess);
}
