#pragma once

#include "outside/quarnstats.h"

#include <json/value.h>

#include <optional>
#include <string>

/// One row of the store's game statistics being filled; committed once, when it is done. Columns
/// that the store refuses are left out, as the row goes on.
class COgsRow {
public:
    /// No row without the interface or when the store refuses one.
    COgsRow(IQuarnGameStats* pStats, QuarnStatsSession_t ulSession, const std::string& sTable);

    bool IsOpen() const { return m_ulRow != 0; }

    void Int(const char* pchName, int32_t nValue);
    void Int64(const char* pchName, int64_t nValue);
    void Float(const char* pchName, float flValue);
    void String(const char* pchName, const std::string& sValue);
    void Commit();

private:
    IQuarnGameStats* m_pStats = nullptr;
    QuarnStatsRow_t m_ulRow = 0;
};

/// A request of the mailbox "ogs" ("add_ogs_row" and kept "session_ogs_row"): the row goes to the
/// store at once. Integers go as integers, reals as floats, texts as texts and booleans as 0 or
/// 1; a member of any other type is left out with a line in the log.
void AddOgsRowRequest(IQuarnGameStats* pStats, QuarnStatsSession_t ulSession,
                      const Json::Value& request);

/// The table that a request names: empty when it names none, nothing when it is no object or its
/// table is no text.
std::optional<std::string> ReadOgsRowTable(const Json::Value& request);

/// The error that keeps a request from becoming a row, or null when it can be one.
const char* CheckOgsRowRequest(const Json::Value& request);
