#include "quarn_api64/usercontent.h"

#include "quarn_api64/storesession.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <ctime>
#include <set>

namespace {

std::string GetItemPath(QuarnItemId_t ulItem) {
    return JoinPath(GetStoreFolder(), FormatString("items/%lu.json", ulItem));
}

std::string GetInstallFolder(QuarnItemId_t ulItem) {
    return JoinPath(GetStoreFolder(), FormatString("installed/%lu", ulItem));
}

std::string GetInstalledFile(QuarnItemId_t ulItem, const Json::Value& item) {
    return JoinPath(GetInstallFolder(ulItem), GetFileName(JsonGetString(item, "file")));
}

/// Null when there is none, or it is another user's private one.
Json::Value ReadItem(QuarnItemId_t ulItem) {
    Json::Value item;
    Json_ReadFile(GetItemPath(ulItem), item);
    const bool bOwn = JsonGetUint64(item, "owner") == ReadStoreClient().ulUserId;
    return bOwn || JsonGetBool(item, "public") ? item : Json::Value();
}

Json::Value ReadClientFile() {
    Json::Value client;
    Json_ReadFile(JoinPath(GetStoreFolder(), "client.json"), client);
    return client;
}

EQuarnResult GetServiceResult() {
    return EQuarnResult(JsonGetInt32(ReadClientFile(), "contentResult", k_EResultOK));
}

/// A submitted update answers with "submitResult" where the client file has one.
EQuarnResult GetSubmitResult() {
    const Json::Value client = ReadClientFile();
    return EQuarnResult(
        JsonGetInt32(client, "submitResult", JsonGetInt32(client, "contentResult", k_EResultOK)));
}

/// The start of a description, as results carry it unless the whole one is asked for; never
/// within a character.
constexpr size_t k_unShortDescriptionBytes = 255;
std::string ShortDescription(std::string sText) {
    if (sText.size() <= k_unShortDescriptionBytes)
        return sText;
    size_t unEnd = k_unShortDescriptionBytes;
    while (unEnd > 0 && (static_cast<unsigned char>(sText[unEnd]) & 0xc0) == 0x80)
        --unEnd;
    sText.resize(unEnd);
    return sText;
}

bool HasTag(const Json::Value& item, const std::string& sTag) {
    return std::ranges::count(SplitString(JsonGetString(item, "tags"), ','), sTag) != 0;
}

/// Queries and updates are for one thread. Subscriptions touch no member, so any thread may call.
class CUserContent final : public IQuarnUserContent {
    using Item = const Json::Value&;

    struct Query_t {
        std::vector<std::function<bool(Item)>> filters;
        bool bRanked = false;
        std::vector<Json::Value> results;
        uint32_t unPage = 0; ///< From 1; 0 is all results at once.
        bool bLongDescription = true;
    };

    template <class Payload>
    QuarnCall_t Reply(const Payload& payload) {
        CStoreSession::Get().Notices().PostReply(++m_ulLastHandle, payload);
        return m_ulLastHandle;
    }

    QuarnQuery_t CreateQuery(std::function<bool(Item)> filter, bool bRanked = false) {
        // Nobody releases a query, so only the latest are kept.
        if (m_queries.size() > 256)
            m_queries.erase(m_queries.begin());
        m_queries[++m_ulLastHandle] = {{std::move(filter)}, bRanked, {}};
        return m_ulLastHandle;
    }

    Item GetResult(QuarnQuery_t ulQuery, uint32_t unIndex) {
        const auto& results = m_queries[ulQuery].results;
        return unIndex < results.size() ? results[unIndex] : Json::Value::nullSingleton();
    }

    QuarnQuery_t CreateUserItemsQuery(uint32_t unAccount) override {
        return CreateQuery(
            [=](Item item) { return uint32_t(JsonGetUint64(item, "owner")) == unAccount; });
    }
    QuarnQuery_t CreateRankedItemsQuery(EQuarnRanking) override {
        return CreateQuery([](Item item) { return JsonGetBool(item, "public"); }, true);
    }
    QuarnQuery_t CreateItemDetailsQuery(const QuarnItemId_t* pItems, uint32_t unCount) override {
        return CreateQuery([ids = std::set(pItems, pItems + unCount)](Item item) {
            return ids.contains(JsonGetUint64(item, "id"));
        });
    }
    void RequireItemTag(QuarnQuery_t ulQuery, const char* pchTag) override {
        m_queries[ulQuery].filters.push_back(
            [sTag = std::string(pchTag)](Item item) { return HasTag(item, sTag); });
    }
    void ExcludeItemTag(QuarnQuery_t ulQuery, const char* pchTag) override {
        m_queries[ulQuery].filters.push_back(
            [sTag = std::string(pchTag)](Item item) { return !HasTag(item, sTag); });
    }
    void RequireKeyValueTag(QuarnQuery_t ulQuery, const char* pchKey,
                            const char* pchValue) override {
        m_queries[ulQuery].filters.push_back(
            [sKey = std::string(pchKey), sValue = std::string(pchValue)](Item item) {
                return JsonGetString(JsonMember(item, "values"), sKey) == sValue;
            });
    }

    QuarnCall_t SendItemQuery(QuarnQuery_t ulQuery) override {
        Query_t& query = m_queries[ulQuery];
        const EQuarnResult eResult = GetServiceResult();
        for (CDirIterator files(JoinPath(GetStoreFolder(), "items"), "*.json");
             eResult == k_EResultOK && files.Next();) {
            const Json::Value item = ReadItem(StringToUint64(StripExtension(files.GetName())));
            if (!item.isNull() && std::ranges::all_of(query.filters, [&](const auto& accepts) {
                    return accepts(item);
                }))
                query.results.push_back(item);
        }
        std::ranges::stable_sort(query.results, std::greater(), [&](Item item) {
            return JsonGetUint64(item, query.bRanked ? "secondsPlayed" : "updated");
        });
        const auto unTotal = static_cast<uint32_t>(query.results.size());
        if (query.unPage != 0) {
            const size_t unFirst =
                std::min<size_t>(size_t(query.unPage - 1) * k_unQuarnItemsPerPage, unTotal);
            const size_t unEnd = std::min<size_t>(unFirst + k_unQuarnItemsPerPage, unTotal);
            query.results = {query.results.begin() + unFirst, query.results.begin() + unEnd};
        }
        return Reply(QuarnUGCQueryCompleted_t{ulQuery, eResult, uint32_t(query.results.size()),
                                              eResult == k_EResultOK ? unTotal : 0});
    }

    bool GetItemQueryResult(QuarnQuery_t ulQuery, uint32_t unIndex,
                            QuarnItemDetails_t* pDetails) override {
        Item item = GetResult(ulQuery, unIndex);
        pDetails->ulItem = JsonGetUint64(item, "id");
        pDetails->ulOwner = JsonGetUint64(item, "owner");
        pDetails->unUpdateTime = JsonGetUint32(item, "updated");
        SafeStrCopy(pDetails->szTitle, JsonGetString(item, "title"));
        const std::string sDescription = JsonGetString(item, "description");
        SafeStrCopy(pDetails->szDescription, m_queries[ulQuery].bLongDescription
                                                 ? sDescription
                                                 : ShortDescription(sDescription));
        SafeStrCopy(pDetails->szTags, JsonGetString(item, "tags"));
        pDetails->eVisibility = EQuarnVisibility(JsonGetInt32(
            item, "visibility", JsonGetBool(item, "public") ? 0 : int(EQuarnVisibility::Private)));
        pDetails->eResult = item.isNull() ? k_EResultFileNotFound : k_EResultOK;
        return !item.isNull();
    }
    uint64_t GetItemQueryStatistic(QuarnQuery_t ulQuery, uint32_t unIndex,
                                   EQuarnStatistic) override {
        return JsonGetUint64(GetResult(ulQuery, unIndex), "secondsPlayed");
    }
    bool GetItemQueryKeyValueTag(QuarnQuery_t ulQuery, uint32_t unIndex, uint32_t unTag,
                                 QuarnKeyValueTag_t* pTag) override {
        Item values = JsonGetObject(GetResult(ulQuery, unIndex), "values");
        if (unTag >= values.size())
            return false;
        const std::string sKey = values.getMemberNames()[unTag];
        SafeStrCopy(pTag->szKey, sKey);
        SafeStrCopy(pTag->szValue, JsonGetString(values, sKey));
        return true;
    }

    QuarnCall_t CreateItem() override { return CreateItemForApp(0, 0); }
    QuarnUpdate_t BeginItemUpdate(QuarnItemId_t ulItem) override {
        m_updates[++m_ulLastHandle] = JsonAsObject(ReadItem(ulItem));
        return m_ulLastHandle;
    }
    void SetUpdateTitle(QuarnUpdate_t ulUpdate, const char* pchTitle) override {
        m_updates[ulUpdate]["title"] = pchTitle;
    }
    void SetUpdateDescription(QuarnUpdate_t ulUpdate, const char* pchText) override {
        m_updates[ulUpdate]["description"] = pchText;
    }
    void SetUpdateVisibility(QuarnUpdate_t ulUpdate, EQuarnVisibility eVisibility) override {
        m_updates[ulUpdate]["public"] = eVisibility == EQuarnVisibility::Public;
        m_updates[ulUpdate]["visibility"] = static_cast<int>(eVisibility);
    }
    void SetUpdateTags(QuarnUpdate_t ulUpdate, const char* pchTags) override {
        m_updates[ulUpdate]["tags"] = pchTags;
    }
    void SetUpdateContent(QuarnUpdate_t ulUpdate, const char* pchFile) override {
        m_updates[ulUpdate]["file"] = std::string(GetFileName(pchFile));
        m_updates[ulUpdate]["content"] = ReadTextFile(pchFile);
    }
    void AddUpdateKeyValueTag(QuarnUpdate_t ulUpdate, const char* pchKey,
                              const char* pchValue) override {
        JsonMakeMember(m_updates[ulUpdate]["values"], pchKey) = pchValue;
    }
    QuarnCall_t SubmitItemUpdate(QuarnUpdate_t ulUpdate, const char* pchChangeNote) override {
        Json::Value item = m_updates[ulUpdate];
        m_updates.erase(ulUpdate);
        m_submitted.insert(ulUpdate);
        if (JsonGetUint64(item, "owner") != ReadStoreClient().ulUserId)
            return Reply(QuarnCallResult_t{k_EResultAccessDenied});
        item["changeNote"] = pchChangeNote;
        item["updated"] = Json::Int64(std::time(nullptr));
        return Store(item, GetSubmitResult());
    }
    QuarnCall_t Store(Item item, EQuarnResult eServiceResult = GetServiceResult()) {
        EQuarnResult eResult = item.isNull() ? k_EResultFileNotFound : eServiceResult;
        if (eResult == k_EResultOK && !Json_WriteFile(GetItemPath(JsonGetUint64(item, "id")), item))
            eResult = k_EResultIOFailure;
        return Reply(QuarnCallResult_t{eResult});
    }

    void SubscribeToItem(QuarnItemId_t ulItem) override {
        RecordStoreRequest("SubscribeToItem " + std::to_string(ulItem));
    }
    void UnsubscribeFromItem(QuarnItemId_t ulItem) override {
        RecordStoreRequest("UnsubscribeFromItem " + std::to_string(ulItem));
    }

    uint32_t GetItemStateFlags(QuarnItemId_t ulItem) override {
        const Json::Value item = ReadItem(ulItem);
        const auto sInstalled = TryReadTextFile(GetInstalledFile(ulItem, item));
        if (!sInstalled)
            return 0;
        return k_unQuarnItemInstalled |
               (*sInstalled == JsonGetString(item, "content") ? 0 : k_unQuarnItemNeedsUpdate);
    }
    bool GetItemInstallFolder(QuarnItemId_t ulItem, char* pchFolder, uint32_t unSize) override {
        SafeStrCopy(pchFolder, unSize, GetInstallFolder(ulItem).c_str());
        return IsDirectory(pchFolder);
    }
    bool DownloadItem(QuarnItemId_t ulItem) override {
        const Json::Value item = ReadItem(ulItem);
        if (!JsonHasMember(item, "content"))
            return false;
        EQuarnResult eResult = GetServiceResult();
        if (eResult == k_EResultOK && !(CreateDirectoryRecursive(GetInstallFolder(ulItem)) &&
                                        WriteStringToFileAtomic(GetInstalledFile(ulItem, item),
                                                                JsonGetString(item, "content"))))
            eResult = k_EResultIOFailure;
        CStoreSession::Get().Notices().Post(ItemDownloadResult_t{ulItem, eResult});
        return true;
    }

    QuarnCall_t StartPlaytimeTracking(QuarnItemId_t ulItem) override {
        m_playingSince.try_emplace(ulItem, std::time(nullptr));
        return Reply(QuarnCallResult_t{GetServiceResult()});
    }
    QuarnCall_t StopPlaytimeTracking(QuarnItemId_t ulItem) override {
        Json::Value item = ReadItem(ulItem);
        if (const auto started = m_playingSince.extract(ulItem); started && item.isObject())
            item["secondsPlayed"] =
                JsonGetInt64(item, "secondsPlayed") + std::time(nullptr) - started.mapped();
        return Store(item);
    }

    QuarnQuery_t CreateUserItemsPageQuery(uint32_t unAccount, int32_t nListType,
                                          int32_t nMatchingType, int32_t nSortOrder,
                                          uint32_t unCreatorApp, uint32_t unConsumerApp,
                                          uint32_t unPage) override {
        // Only the published items of every kind, by creation, are kept in the store folder.
        if (nListType != 0 || nMatchingType != 2 || nSortOrder != 0 || unPage == 0)
            return 0;
        const QuarnQuery_t ulQuery = CreateQuery([=](Item item) {
            const uint32_t unItemApp = JsonGetUint32(item, "consumerApp", unConsumerApp);
            return uint32_t(JsonGetUint64(item, "owner")) == unAccount &&
                   unItemApp == unConsumerApp &&
                   (unCreatorApp == 0 || JsonGetUint32(item, "creatorApp") == unCreatorApp);
        });
        m_queries[ulQuery].unPage = unPage;
        m_queries[ulQuery].bLongDescription = false;
        return ulQuery;
    }
    void SetReturnLongDescription(QuarnQuery_t ulQuery, bool bLong) override {
        if (const auto it = m_queries.find(ulQuery); it != m_queries.end())
            it->second.bLongDescription = bLong;
    }
    void ReleaseItemQuery(QuarnQuery_t ulQuery) override { m_queries.erase(ulQuery); }

    /// App 0 is the one that the library was initialised for, which the items do not record.
    QuarnCall_t CreateItemForApp(uint32_t unConsumerApp, int32_t nFileType) override {
        CreateItemResult_t result{GetServiceResult(), 1};
        while (FileExists(GetItemPath(result.ulItem)))
            ++result.ulItem;
        Json::Value item;
        item["id"] = Uint64ToString(result.ulItem);
        item["owner"] = Uint64ToString(ReadStoreClient().ulUserId);
        if (unConsumerApp != 0) {
            item["consumerApp"] = unConsumerApp;
            item["fileType"] = nFileType;
        }
        if (result.eResult == k_EResultOK && !Json_WriteFile(GetItemPath(result.ulItem), item))
            result.eResult = k_EResultIOFailure;
        return Reply(result);
    }
    void SetUpdateContentFolder(QuarnUpdate_t ulUpdate, const char* pchFolder) override {
        // The folder is read as it is now: the caller may remove it once the update is submitted.
        Json::Value files(Json::objectValue);
        for (CDirIterator entries(pchFolder, "*"); entries.Next();)
            files[entries.GetName()] = ReadTextFile(JoinPath(pchFolder, entries.GetName()));
        m_updates[ulUpdate]["folderFiles"] = std::move(files);
    }
    void SetUpdatePreview(QuarnUpdate_t ulUpdate, const char* pchFile) override {
        m_updates[ulUpdate]["preview"] = std::string(GetFileName(pchFile));
        m_updates[ulUpdate]["previewBytes"] = Json::UInt64(ReadTextFile(pchFile).size());
    }
    /// "uploadProgress" in the client file, { "status": 3, "processed": 40, "total": 100 }, is
    /// where every submitted update stands.
    EQuarnUpdateStatus GetItemUpdateProgress(QuarnUpdate_t ulUpdate, uint64_t* pulBytesProcessed,
                                             uint64_t* pulBytesTotal) override {
        const Json::Value progress = JsonGetObject(ReadClientFile(), "uploadProgress");
        const bool bSubmitted = m_submitted.contains(ulUpdate);
        if (pulBytesProcessed)
            *pulBytesProcessed = bSubmitted ? JsonGetUint64(progress, "processed") : 0;
        if (pulBytesTotal)
            *pulBytesTotal = bSubmitted ? JsonGetUint64(progress, "total") : 0;
        return bSubmitted ? EQuarnUpdateStatus(JsonGetInt32(progress, "status"))
                          : EQuarnUpdateStatus::Invalid;
    }

    uint64_t m_ulLastHandle = 0;
    std::set<QuarnUpdate_t> m_submitted;
    std::map<QuarnQuery_t, Query_t> m_queries;
    std::map<QuarnUpdate_t, Json::Value> m_updates;
    std::map<QuarnItemId_t, std::time_t> m_playingSince;
};

} // namespace

IQuarnUserContent& GetUserContent() {
    static CUserContent s_content;
    return s_content;
}
