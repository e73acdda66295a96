#pragma once

// Craftyard, the store client's service for content that users make.

#include "outside/quarninterfaces.h"

using QuarnCall_t = uint64_t; ///< 0 when no call was made.
using QuarnItemId_t = uint64_t;
using QuarnQuery_t = uint64_t;
using QuarnUpdate_t = uint64_t;

enum EQuarnResult : int32_t {
    k_EResultOK = 1,
    k_EResultNoConnection = 3,
    k_EResultInvalidParam = 8,
    k_EResultFileNotFound = 9,
    k_EResultAccessDenied = 15,
    k_EResultLimitExceeded = 25,
    k_EResultIOFailure = 37,
};

enum class EQuarnRanking { PlaytimeTrend = 13, TotalPlaytime = 14 };
enum class EQuarnStatistic { SecondsPlayed = 8, SecondsPlayedInPeriod = 11 };
enum class EQuarnVisibility { Public = 0, FriendsOnly = 1, Private = 2 };

constexpr uint32_t k_unQuarnItemInstalled = 4;
constexpr uint32_t k_unQuarnItemNeedsUpdate = 8;

struct QuarnItemDetails_t {
    QuarnItemId_t ulItem;
    char szTitle[129];
    char szDescription[8000];
    uint64_t ulOwner;
    uint32_t unUpdateTime;
    char szTags[1025]; ///< Separated by commas.
    EQuarnVisibility eVisibility;
    EQuarnResult eResult; ///< Of this result alone.
};

struct QuarnKeyValueTag_t {
    char szKey[128];
    char szValue[128];
};

struct QuarnUGCQueryCompleted_t {
    QuarnQuery_t ulQuery;
    EQuarnResult eResult;
    uint32_t unResultCount;
    uint32_t unTotalMatchingResults; ///< Over all pages.
};

/// What an item update is doing while it is submitted.
enum class EQuarnUpdateStatus : int32_t {
    Invalid = 0,
    PreparingConfig = 1,
    PreparingContent = 2,
    UploadingContent = 3,
    UploadingPreview = 4,
    CommittingChanges = 5,
};

/// The results of a query of one user's items come in pages of this many.
constexpr uint32_t k_unQuarnItemsPerPage = 50;

struct CreateItemResult_t {
    EQuarnResult eResult;
    QuarnItemId_t ulItem;
};

/// The reply to an update, and to the start and the end of playtime tracking.
struct QuarnCallResult_t {
    EQuarnResult eResult;
};

struct ItemDownloadResult_t {
    static constexpr int32_t k_nCallbackId = 3406;

    QuarnItemId_t ulItem;
    EQuarnResult eResult;
};

/// Works on the items of the application that the library was initialised for.
class IQuarnUserContent {
public:
    static constexpr char k_szVersion[] = "QUARNUGC_INTERFACE_VERSION018";

    virtual QuarnQuery_t CreateUserItemsQuery(uint32_t unAccount) = 0;
    virtual QuarnQuery_t CreateRankedItemsQuery(EQuarnRanking eRanking) = 0;
    virtual QuarnQuery_t CreateItemDetailsQuery(const QuarnItemId_t* pItems, uint32_t unCount) = 0;
    virtual void RequireItemTag(QuarnQuery_t ulQuery, const char* pchTag) = 0;
    virtual void ExcludeItemTag(QuarnQuery_t ulQuery, const char* pchTag) = 0;
    virtual void RequireKeyValueTag(QuarnQuery_t ulQuery, const char* pchKey,
                                    const char* pchValue) = 0;
    /// Replies with QuarnUGCQueryCompleted_t. The results can be read while that is delivered.
    virtual QuarnCall_t SendItemQuery(QuarnQuery_t ulQuery) = 0;
    virtual bool GetItemQueryResult(QuarnQuery_t ulQuery, uint32_t unIndex,
                                    QuarnItemDetails_t* pDetails) = 0;
    virtual uint64_t GetItemQueryStatistic(QuarnQuery_t ulQuery, uint32_t unIndex,
                                           EQuarnStatistic eStatistic) = 0;
    /// False after the item's last tag.
    virtual bool GetItemQueryKeyValueTag(QuarnQuery_t ulQuery, uint32_t unIndex, uint32_t unTag,
                                         QuarnKeyValueTag_t* pTag) = 0;

    /// Replies with CreateItemResult_t.
    virtual QuarnCall_t CreateItem() = 0;
    virtual QuarnUpdate_t BeginItemUpdate(QuarnItemId_t ulItem) = 0;
    virtual void SetUpdateTitle(QuarnUpdate_t ulUpdate, const char* pchTitle) = 0;
    virtual void SetUpdateDescription(QuarnUpdate_t ulUpdate, const char* pchText) = 0;
    virtual void SetUpdateVisibility(QuarnUpdate_t ulUpdate, EQuarnVisibility eVisibility) = 0;
    /// Separated by commas.
    virtual void SetUpdateTags(QuarnUpdate_t ulUpdate, const char* pchTags) = 0;
    virtual void SetUpdateContent(QuarnUpdate_t ulUpdate, const char* pchFile) = 0;
    /// Replaces the key's earlier value.
    virtual void AddUpdateKeyValueTag(QuarnUpdate_t ulUpdate, const char* pchKey,
                                      const char* pchValue) = 0;
    virtual QuarnCall_t SubmitItemUpdate(QuarnUpdate_t ulUpdate, const char* pchChangeNote) = 0;

    virtual void SubscribeToItem(QuarnItemId_t ulItem) = 0;
    virtual void UnsubscribeFromItem(QuarnItemId_t ulItem) = 0;
    virtual uint32_t GetItemStateFlags(QuarnItemId_t ulItem) = 0;
    virtual bool GetItemInstallFolder(QuarnItemId_t ulItem, char* pchFolder, uint32_t unSize) = 0;
    /// When accepted, every receiver of ItemDownloadResult_t hears of its end.
    virtual bool DownloadItem(QuarnItemId_t ulItem) = 0;

    virtual QuarnCall_t StartPlaytimeTracking(QuarnItemId_t ulItem) = 0;
    virtual QuarnCall_t StopPlaytimeTracking(QuarnItemId_t ulItem) = 0;

    /// One page (from 1) of the items that the account published for the consumer app, newest
    /// first. List type 0 is published, matching type 2 all items, sort order 0 by creation.
    virtual QuarnQuery_t CreateUserItemsPageQuery(uint32_t unAccount, int32_t nListType,
                                                  int32_t nMatchingType, int32_t nSortOrder,
                                                  uint32_t unCreatorApp, uint32_t unConsumerApp,
                                                  uint32_t unPage) = 0;
    /// Results carry the whole description rather than its start.
    virtual void SetReturnLongDescription(QuarnQuery_t ulQuery, bool bLong) = 0;
    virtual void ReleaseItemQuery(QuarnQuery_t ulQuery) = 0;
    /// Replies with CreateItemResult_t; file type 0 is a community item.
    virtual QuarnCall_t CreateItemForApp(uint32_t unConsumerApp, int32_t nFileType) = 0;
    /// The folder's files become the item's content.
    virtual void SetUpdateContentFolder(QuarnUpdate_t ulUpdate, const char* pchFolder) = 0;
    virtual void SetUpdatePreview(QuarnUpdate_t ulUpdate, const char* pchFile) = 0;
    /// Invalid for an update that is not being submitted.
    virtual EQuarnUpdateStatus GetItemUpdateProgress(QuarnUpdate_t ulUpdate,
                                                     uint64_t* pulBytesProcessed,
                                                     uint64_t* pulBytesTotal) = 0;
};

inline IQuarnUserContent* QuarnUserContent() {
    return FindQuarnInterface<IQuarnUserContent, EQuarnScope::User>();
}
