#include "statuspanel/store/ogsrow.h"

#include "vrcore/json.h"
#include "vrcore/log.h"

COgsRow::COgsRow(IQuarnGameStats* pStats, QuarnStatsSession_t ulSession,
                 const std::string& sTable) {
    QuarnStatsRow_t ulRow = 0;
    if (pStats && pStats->AddNewRow(&ulRow, ulSession, sTable.c_str()) == k_EResultOK) {
        m_pStats = pStats;
        m_ulRow = ulRow;
    }
}

void COgsRow::Int(const char* pchName, int32_t nValue) {
    if (IsOpen())
        m_pStats->AddRowAttributeInt(m_ulRow, pchName, nValue);
}

void COgsRow::Int64(const char* pchName, int64_t nValue) {
    if (IsOpen())
        m_pStats->AddRowAttributeInt64(m_ulRow, pchName, nValue);
}

void COgsRow::Float(const char* pchName, float flValue) {
    if (IsOpen())
        m_pStats->AddRowAttributeFloat(m_ulRow, pchName, flValue);
}

void COgsRow::String(const char* pchName, const std::string& sValue) {
    if (IsOpen())
        m_pStats->AddRowAttributeString(m_ulRow, pchName, sValue.c_str());
}

void COgsRow::Commit() {
    if (IsOpen())
        m_pStats->CommitRow(std::exchange(m_ulRow, 0));
}

std::optional<std::string> ReadOgsRowTable(const Json::Value& request) {
    if (!request.isObject())
        return std::nullopt;
    const Json::Value& table = request["table"];
    if (table.isNull())
        return std::string();
    return table.isString() ? std::optional(table.asString()) : std::nullopt;
}

const char* CheckOgsRowRequest(const Json::Value& request) {
    static constexpr char k_pchUnreadable[] = "Failed to add OGS row because of parse errors\n";
    const std::optional<std::string> sTable = ReadOgsRowTable(request);
    if (!sTable)
        return k_pchUnreadable;
    if (sTable->empty())
        return "Failed to add OGS row because request had no table field\n";
    if (!request.isMember("fields"))
        return "Failed to add OGS row because request had no fields field\n";
    if (!request["fields"].isObject())
        return "Failed to add OGS row because request's fields field was not an object\n";
    // A column name that is no text would put the session id under a name nobody asked for.
    if (const Json::Value& sessionField = request["session_id_field_name"];
        !sessionField.isNull() && !sessionField.isString())
        return k_pchUnreadable;
    return nullptr;
}

void AddOgsRowRequest(IQuarnGameStats* pStats, QuarnStatsSession_t ulSession,
                      const Json::Value& request) {
    if (!pStats)
        return;
    if (const char* pchError = CheckOgsRowRequest(request)) {
        LogWithLevel(LogLevel_Error, "%s", pchError);
        return;
    }
    COgsRow row(pStats, ulSession, request["table"].asString());
    if (!row.IsOpen())
        return;
    if (const std::string sSessionField = JsonGetString(request, "session_id_field_name");
        !sSessionField.empty()) {
        row.Int64(sSessionField.c_str(), static_cast<int64_t>(ulSession));
    }
    const Json::Value& fields = request["fields"];
    for (const std::string& sName : fields.getMemberNames()) {
        const Json::Value& value = fields[sName];
        switch (value.type()) {
        case Json::intValue:
        case Json::uintValue:
            if (value.isInt())
                row.Int(sName.c_str(), value.asInt());
            else
                row.Int64(sName.c_str(), value.isInt64() ? value.asInt64()
                                                         : static_cast<int64_t>(value.asUInt64()));
            break;
        case Json::realValue:
            row.Float(sName.c_str(), value.asFloat());
            break;
        case Json::stringValue:
            row.String(sName.c_str(), value.asString());
            break;
        case Json::booleanValue:
            row.Int(sName.c_str(), value.asBool() ? 1 : 0);
            break;
        default:
            LogWithLevel(LogLevel_Error,
                         "Skipping add_ogs_row field %s because we don't support that type of "
                         "field\n",
                         sName.c_str());
        }
    }
    row.Commit();
}
