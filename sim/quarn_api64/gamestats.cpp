#include "quarn_api64/gamestats.h"

#include "quarn_api64/storesession.h"
#include "vrcore/json.h"

#include <map>
#include <mutex>
#include <string>

namespace {

/// One thread at a time may call; the store folder's file is read and written whole each time.
class CGameStats final : public IQuarnGameStats {
    struct Row_t {
        QuarnStatsSession_t ulSession = 0;
        std::string sTable;
        Json::Value columns{Json::objectValue};
    };

    /// Null when the store client is not connected; else the file's contents.
    static std::optional<Json::Value> ReadStats() {
        if (CStoreSession::Get().GetAppId() == 0 || !ReadStoreClient().bRunning)
            return std::nullopt;
        Json::Value stats;
        Json_ReadFile(GetGameStatsPath(), stats);
        if (!stats.isObject())
            stats = Json::Value(Json::objectValue);
        return stats;
    }

    static EQuarnResult WriteStats(const Json::Value& stats) {
        return Json_WriteFile(GetGameStatsPath(), stats) ? k_EResultOK : k_EResultIOFailure;
    }

    static Json::Value* FindOpenSession(Json::Value& stats, QuarnStatsSession_t ulSession) {
        Json::Value& sessions = stats["sessions"];
        const std::string sKey = std::to_string(ulSession);
        if (!sessions.isObject() || !sessions.isMember(sKey) || sessions[sKey].isMember("ended"))
            return nullptr;
        return &sessions[sKey];
    }

    QuarnCall_t GetNewSession(int32_t nAccountType, uint64_t ulUserId, uint32_t unAppId,
                              uint32_t unTimeStarted) override {
        const std::scoped_lock lock(m_mutex);
        const QuarnCall_t ulCall = ++m_ulLastCall;
        GameStatsSessionIssued_t issued{.eResult = k_EResultNoConnection};
        std::optional<Json::Value> stats = ReadStats();
        const StoreClient_t client = ReadStoreClient();
        if (stats && (nAccountType != 1 || ulUserId != client.ulUserId || unAppId == 0))
            issued.eResult = k_EResultInvalidParam;
        else if (stats) {
            const QuarnStatsSession_t ulSession =
                std::max<uint64_t>(JsonGetUint64(*stats, "nextSession"), 1);
            Json::Value& session = (*stats)["sessions"][std::to_string(ulSession)];
            session["appId"] = unAppId;
            session["userId"] = Json::UInt64(ulUserId);
            session["started"] = unTimeStarted;
            session["attributes"] = Json::Value(Json::objectValue);
            (*stats)["nextSession"] = Json::UInt64(ulSession + 1);
            issued.eResult = WriteStats(*stats);
            if (issued.eResult == k_EResultOK) {
                issued.ulSession = ulSession;
                issued.bCollectingAny = client.bCollectingStats;
                issued.bCollectingDetails =
                    client.bCollectingStats && client.bCollectingStatDetails;
            }
        }
        CStoreSession::Get().Notices().Post(issued);
        return ulCall;
    }

    EQuarnResult EndSession(QuarnStatsSession_t ulSession, uint32_t unTimeEnded,
                            int32_t nReason) override {
        const std::scoped_lock lock(m_mutex);
        std::optional<Json::Value> stats = ReadStats();
        if (!stats)
            return k_EResultNoConnection;
        Json::Value* pSession = FindOpenSession(*stats, ulSession);
        if (!pSession)
            return k_EResultInvalidParam;
        (*pSession)["ended"] = unTimeEnded;
        (*pSession)["reason"] = nReason;
        std::erase_if(m_rows,
                      [&](const auto& entry) { return entry.second.ulSession == ulSession; });
        const EQuarnResult eResult = WriteStats(*stats);
        CStoreSession::Get().Notices().Post(GameStatsSessionClosed_t{ulSession, eResult});
        return eResult;
    }

    EQuarnResult AddSessionAttributeInt(QuarnStatsSession_t ulSession, const char* pchName,
                                        int32_t nValue) override {
        const std::scoped_lock lock(m_mutex);
        std::optional<Json::Value> stats = ReadStats();
        if (!stats)
            return k_EResultNoConnection;
        Json::Value* pSession = FindOpenSession(*stats, ulSession);
        if (!pSession || !pchName || !*pchName)
            return k_EResultInvalidParam;
        (*pSession)["attributes"][pchName] = nValue;
        return WriteStats(*stats);
    }

    EQuarnResult AddNewRow(QuarnStatsRow_t* pulRow, QuarnStatsSession_t ulSession,
                           const char* pchTable) override {
        const std::scoped_lock lock(m_mutex);
        if (pulRow)
            *pulRow = 0;
        std::optional<Json::Value> stats = ReadStats();
        if (!stats)
            return k_EResultNoConnection;
        if (!pulRow || !pchTable || !*pchTable || !FindOpenSession(*stats, ulSession))
            return k_EResultInvalidParam;
        *pulRow = ++m_ulLastRow;
        m_rows[*pulRow] = {ulSession, pchTable};
        return k_EResultOK;
    }

    EQuarnResult CommitRow(QuarnStatsRow_t ulRow) override {
        const std::scoped_lock lock(m_mutex);
        const auto it = m_rows.find(ulRow);
        if (it == m_rows.end())
            return k_EResultInvalidParam;
        std::optional<Json::Value> stats = ReadStats();
        if (!stats)
            return k_EResultNoConnection;
        Json::Value row(Json::objectValue);
        row["session"] = Json::UInt64(it->second.ulSession);
        row["table"] = it->second.sTable;
        row["columns"] = std::move(it->second.columns);
        m_rows.erase(it);
        (*stats)["rows"].append(std::move(row));
        return WriteStats(*stats);
    }

    EQuarnResult AddColumn(QuarnStatsRow_t ulRow, const char* pchName, const char* pchType,
                           Json::Value value) {
        const std::scoped_lock lock(m_mutex);
        const auto it = m_rows.find(ulRow);
        if (it == m_rows.end() || !pchName || !*pchName || it->second.columns.isMember(pchName))
            return k_EResultInvalidParam;
        Json::Value& column = it->second.columns[pchName];
        column["type"] = pchType;
        column["value"] = std::move(value);
        return k_EResultOK;
    }

    EQuarnResult AddRowAttributeInt(QuarnStatsRow_t ulRow, const char* pchName,
                                    int32_t nValue) override {
        return AddColumn(ulRow, pchName, "int", nValue);
    }
    EQuarnResult AddRowAttributeInt64(QuarnStatsRow_t ulRow, const char* pchName,
                                      int64_t nValue) override {
        return AddColumn(ulRow, pchName, "int64", Json::Int64(nValue));
    }
    EQuarnResult AddRowAttributeFloat(QuarnStatsRow_t ulRow, const char* pchName,
                                      float flValue) override {
        return AddColumn(ulRow, pchName, "float", flValue);
    }
    EQuarnResult AddRowAttributeString(QuarnStatsRow_t ulRow, const char* pchName,
                                       const char* pchValue) override {
        if (!pchValue)
            return k_EResultInvalidParam;
        return AddColumn(ulRow, pchName, "string", pchValue);
    }

    std::recursive_mutex m_mutex;
    QuarnCall_t m_ulLastCall = 0;
    QuarnStatsRow_t m_ulLastRow = 0;
    std::map<QuarnStatsRow_t, Row_t> m_rows;
};

} // namespace

IQuarnGameStats& GetGameStats() {
    static CGameStats s_stats;
    return s_stats;
}
