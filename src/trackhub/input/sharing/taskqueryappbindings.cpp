#include "trackhub/input/sharing/taskqueryappbindings.h"

#include "trackhub/input/vrinputserver.h"
#include "vrcommon/input/bindingurls.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <algorithm>

void CTaskQueryAppBindings::Start() {
    m_pManifest = m_server.GetManifests().GetManifest(m_sAppKey).pManifest;
    if (!m_pManifest)
        return LogWithLevel(
            LogLevel_Error,
            "[Craftyard] [Query] Binding list query for %s(%s) failed to load action manifest\n",
            m_sAppKey.c_str(), m_sControllerType.c_str());

    const CBindingSelector& selector = m_server.GetSelector();
    std::vector<QuarnItemId_t> developerItems;
    for (const std::string& sUrl :
         selector.GetDefaultBindingsForApp(m_sAppKey, m_sControllerType)) {
        if (const QuarnItemId_t ulItem = GetCraftyardItemIdFromUrl(sUrl))
            developerItems.push_back(ulItem);
        else
            AddLocalFileToResults(sUrl, CraftyardSaveType_Developer);
    }

    const QuarnItemId_t ulCurrent = GetCraftyardItemIdFromUrl(
        selector.GetCurrentBindingUrl(m_sAppKey, m_sControllerType, m_pManifest->GetCategory()));
    if (IQuarnUserContent* pContent = Content())
        PlanQueries(*pContent, developerItems, ulCurrent);
    else if (ulCurrent != 0)
        AddLocalFileToResults(
            MakeAbsoluteUrl(GetUserBindingFilePath(m_sAppKey, m_sControllerType), {}),
            CraftyardSaveType_Developer);
    SendQuery(0);
}

void CTaskQueryAppBindings::PlanQueries(IQuarnUserContent& content,
                                        const std::vector<QuarnItemId_t>& developerItems,
                                        QuarnItemId_t ulCurrentItem) {
    if (!developerItems.empty())
        m_queries.push_back(
            {content.CreateItemDetailsQuery(developerItems.data(), developerItems.size()), "Dev",
             true});
    if (ulCurrentItem != 0)
        m_queries.push_back({content.CreateItemDetailsQuery(&ulCurrentItem, 1), "Current"});

    const auto ForThisApp = [&](QuarnQuery_t ulQuery) {
        content.RequireKeyValueTag(ulQuery, "app_key", m_sAppKey.c_str());
        content.RequireKeyValueTag(ulQuery, "controller_type", m_sControllerType.c_str());
        content.ExcludeItemTag(ulQuery, k_pchDeletedTag);
        const EActionBindingCategory eCategory = m_pManifest->GetCategory();
        if (eCategory == ActionBindingCategory_LumetraInput ||
            eCategory == ActionBindingCategory_OpenXR)
            content.RequireKeyValueTag(ulQuery, "category",
                                       ActionBindingCategoryToString(eCategory));
        return ulQuery;
    };
    m_queries.push_back(
        {ForThisApp(content.CreateUserItemsQuery(uint32_t(GetStoreUserId()))), "Personal"});
    for (const auto eRanking : {EQuarnRanking::PlaytimeTrend, EQuarnRanking::TotalPlaytime}) {
        const QuarnQuery_t ulQuery = ForThisApp(content.CreateRankedItemsQuery(eRanking));
        content.RequireItemTag(ulQuery, GetSaveTypeTag(CraftyardSaveType_Public));
        m_queries.push_back({ulQuery, "Public", false, eRanking == EQuarnRanking::PlaytimeTrend});
    }
}

void CTaskQueryAppBindings::SendQuery(size_t unQuery) {
    IQuarnUserContent* pContent = Content();
    if (!pContent || unQuery == m_queries.size())
        return;
    Await<QuarnUGCQueryCompleted_t>(
        pContent->SendItemQuery(m_queries[unQuery].ulQuery),
        [this, pContent, unQuery](const auto& reply) {
            const Query_t& query = m_queries[unQuery];
            if (reply.eResult != k_EResultOK) {
                LogWithLevel(LogLevel_Error,
                             "[Craftyard] [Query] OnQueryCompleted_%s failed. %s: %s\n",
                             query.pchName, m_sAppKey.c_str(),
                             CraftyardResultToString(reply.eResult).c_str());
            } else {
                for (uint32_t unIndex = 0; unIndex < reply.unResultCount; ++unIndex)
                    AddItem(*pContent, query, unIndex);
            }
            SendQuery(unQuery + 1);
        });
}

void CTaskQueryAppBindings::AddItem(IQuarnUserContent& content, const Query_t& query,
                                    uint32_t unIndex) {
    QuarnItemDetails_t item;
    if (!content.GetItemQueryResult(query.ulQuery, unIndex, &item) ||
        HasItemTag(item, k_pchDeletedTag))
        return;
    BindingQueryResult_t result{
        .sUrl = MakeCraftyardUrl(item.ulItem),
        .sName = item.szTitle,
        .sDescription = item.szDescription,
        .unUpdateTime = item.unUpdateTime,
        .eSaveType = query.bDeveloper ? CraftyardSaveType_Developer
                                      : GetItemSaveType(item, CraftyardSaveType_Public),
        .ulOwner = item.ulOwner,
        .ulSecondsPlayed =
            content.GetItemQueryStatistic(query.ulQuery, unIndex, EQuarnStatistic::SecondsPlayed),
        .ulSecondsPlayedInPeriod = content.GetItemQueryStatistic(
            query.ulQuery, unIndex, EQuarnStatistic::SecondsPlayedInPeriod),
        .bOwned = item.ulOwner == GetStoreUserId()};
    if ((query.bOnlyRecentlyPlayed && result.ulSecondsPlayedInPeriod == 0) ||
        std::ranges::count(m_results, result.sUrl, &BindingQueryResult_t::sUrl) != 0)
        return;

    EActionBindingCategory eCategory = ActionBindingCategory_Unknown;
    QuarnKeyValueTag_t tag;
    for (uint32_t unTag = 0; content.GetItemQueryKeyValueTag(query.ulQuery, unIndex, unTag, &tag);
         ++unTag) {
        if (StringEqualsIgnoreCase(tag.szKey, "action_manifest_version"))
            result.unActionManifestVersion = StringToUint64(tag.szValue);
        else if (StringEqualsIgnoreCase(tag.szKey, "category"))
            eCategory = ActionBindingCategoryFromString(tag.szValue);
    }
    if (eCategory != ActionBindingCategory_Unknown && eCategory != m_pManifest->GetCategory() &&
        result.eSaveType != CraftyardSaveType_Autosave) {
        return LogWithLevel(LogLevel_Warning,
                            "[Craftyard] [Query] Discarding %s (%s) binding query result because "
                            "its category %s doesn't match the manifest's category %s\n",
                            m_sAppKey.c_str(), m_sControllerType.c_str(),
                            ActionBindingCategoryToString(eCategory),
                            ActionBindingCategoryToString(m_pManifest->GetCategory()));
    }
    m_results.push_back(std::move(result));
}

void CTaskQueryAppBindings::AddLocalFileToResults(const std::string& sUrl,
                                                  CraftyardSaveType eSaveType) {
    Json::Value document;
    CActionBindingConfig config;
    std::string sError = "unreadable";
    if (Json_ReadFile(FileUrlToPath(sUrl), document) != JsonResult_Ok ||
        !config.ParseJson(
            document,
            m_server.GetControllerTypes().GetInputProfileForControllerType(m_sControllerType),
            *m_pManifest, vr::TrackedControllerRole_RightHand, &sError)) {
        return LogWithLevel(
            LogLevel_Error,
            "[Craftyard] [Query] AddLocalFileToResults failed. Error '%s' reading binding '%s'\n",
            sError.c_str(), sUrl.c_str());
    }
    const bool bImport = eSaveType == CraftyardSaveType_LocalFile;
    if (bImport && config.GetControllerType() != m_sControllerType)
        return;
    m_results.push_back({.sUrl = sUrl,
                         .sName = config.GetName(),
                         .sDescription = config.GetDescription(),
                         .sControllerType = config.GetControllerType(),
                         .eSaveType = eSaveType,
                         .unActionManifestVersion = config.GetActionManifestVersion(),
                         .bOwned = bImport});
}

void CTaskQueryAppBindings::OnFinished() {
    const std::string sImports = JoinPath4(GetUserDocumentsPath(), "lumetra", "input", "imports");
    for (CDirIterator files(sImports, "*.json"); m_pManifest && files.Next();) {
        if (!files.IsDirectory())
            AddLocalFileToResults(MakeAbsoluteUrl(JoinPath(sImports, files.GetName()), {}),
                                  CraftyardSaveType_LocalFile);
    }
    LogWithLevel(LogLevel_Detail,
                 "[Craftyard] [Query] Binding list query for %s(%s) finished with %zu results\n",
                 m_sAppKey.c_str(), m_sControllerType.c_str(), m_results.size());
    if (const auto pCallback = m_pCallback.lock())
        pCallback->OnQueryResults(m_results, m_pManifest != nullptr);
}
