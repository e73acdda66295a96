#pragma once

// The store client's facts about applications and its game-statistics service.

#include "outside/quarnusercontent.h"

/// What the signed-in user owns and which branch of it they run.
class IQuarnApps {
public:
    static constexpr char k_szVersion[] = "QUARNAPPS_INTERFACE_VERSION008";

    virtual bool IsSubscribedApp(uint32_t unAppId) = 0;
    /// False on the default branch, which has no name.
    virtual bool GetCurrentBetaName(char* pchName, int32_t nSize) = 0;
};

/// The applications that the store knows, installed or not.
class IQuarnAppList {
public:
    static constexpr char k_szVersion[] = "QUARNAPPLIST_INTERFACE_VERSION001";

    /// 0 for an application that is not installed.
    virtual int32_t GetAppBuildId(uint32_t unAppId) = 0;
};

using QuarnStatsSession_t = uint64_t; ///< 0 is none.
using QuarnStatsRow_t = uint64_t;     ///< 0 is none.

/// Rows of named columns, grouped in sessions, for the store's statistics of an application.
class IQuarnGameStats {
public:
    static constexpr char k_szVersion[] = "QuarnGameStats001";

    /// The session arrives later as GameStatsSessionIssued_t.
    virtual QuarnCall_t GetNewSession(int32_t nAccountType, uint64_t ulUserId, uint32_t unAppId,
                                      uint32_t unTimeStarted) = 0;
    /// nReason 1 is a normal end.
    virtual EQuarnResult EndSession(QuarnStatsSession_t ulSession, uint32_t unTimeEnded,
                                    int32_t nReason) = 0;
    virtual EQuarnResult AddSessionAttributeInt(QuarnStatsSession_t ulSession, const char* pchName,
                                                int32_t nValue) = 0;

    virtual EQuarnResult AddNewRow(QuarnStatsRow_t* pulRow, QuarnStatsSession_t ulSession,
                                   const char* pchTable) = 0;
    virtual EQuarnResult CommitRow(QuarnStatsRow_t ulRow) = 0;
    virtual EQuarnResult AddRowAttributeInt(QuarnStatsRow_t ulRow, const char* pchName,
                                            int32_t nValue) = 0;
    virtual EQuarnResult AddRowAttributeInt64(QuarnStatsRow_t ulRow, const char* pchName,
                                              int64_t nValue) = 0;
    virtual EQuarnResult AddRowAttributeFloat(QuarnStatsRow_t ulRow, const char* pchName,
                                              float flValue) = 0;
    virtual EQuarnResult AddRowAttributeString(QuarnStatsRow_t ulRow, const char* pchName,
                                               const char* pchValue) = 0;
};

/// The answer to GetNewSession.
struct GameStatsSessionIssued_t {
    static constexpr int32_t k_nCallbackId = 2001;

    QuarnStatsSession_t ulSession;
    EQuarnResult eResult;
    bool bCollectingAny;
    bool bCollectingDetails;
};

struct GameStatsSessionClosed_t {
    static constexpr int32_t k_nCallbackId = 2002;

    QuarnStatsSession_t ulSession;
    EQuarnResult eResult;
};

inline IQuarnApps* QuarnApps() {
    return FindQuarnInterface<IQuarnApps, EQuarnScope::User>();
}

inline IQuarnAppList* QuarnAppList() {
    return FindQuarnInterface<IQuarnAppList, EQuarnScope::User>();
}

inline IQuarnGameStats* QuarnGameStats() {
    return FindQuarnInterface<IQuarnGameStats, EQuarnScope::User>();
}
