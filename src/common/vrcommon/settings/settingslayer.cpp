#include "vrcommon/settings/settingslayer.h"

#include "vrcore/json.h"
#include "vrcore/log.h"

#include <mutex>
#include <set>

const CSettingValue* CSettingsLayer::Find(std::string_view svSection,
                                          std::string_view svKey) const {
    const auto section = m_sections.find(svSection);
    if (section == m_sections.end())
        return nullptr;
    const auto entry = section->second.find(svKey);
    return entry == section->second.end() ? nullptr : &entry->second;
}

std::vector<std::string> CSettingsLayer::GetKeys(std::string_view svSection) const {
    std::vector<std::string> keys;
    if (const auto section = m_sections.find(svSection); section != m_sections.end()) {
        for (const auto& [sKey, value] : section->second)
            keys.push_back(sKey);
    }
    return keys;
}

bool CSettingsLayer::Set(std::string_view svSection, std::string_view svKey,
                         const CSettingValue& value) {
    const CSettingValue* pOld = Find(svSection, svKey);
    if (pOld && *pOld == value)
        return false;
    m_sections[std::string(svSection)].insert_or_assign(std::string(svKey), value);
    return true;
}

bool CSettingsLayer::Remove(std::string_view svSection, std::string_view svKey) {
    const auto section = m_sections.find(svSection);
    if (section == m_sections.end() || section->second.erase(std::string(svKey)) == 0)
        return false;
    if (section->second.empty())
        m_sections.erase(section);
    return true;
}

namespace {

bool HoldsZeroByte(const Json::Value& value) {
    return value.isString() && value.asString().find('\0') != std::string::npos;
}

/// Once in a process: the server reads its file twice as it starts.
void ReportZeroByte(std::string_view svSource, const std::string& sSection,
                    const std::string& sKey) {
    static std::mutex s_mutex;
    static std::set<std::string> s_reported;
    const std::scoped_lock lock(s_mutex);
    if (s_reported.insert(std::string(svSource) + "\n" + sSection + "\n" + sKey).second) {
        LogWithLevel(LogLevel_Error,
                     "[Settings] %s/%s of %s is left out: its text holds a zero byte\n",
                     sSection.c_str(), sKey.c_str(), std::string(svSource).c_str());
    }
}

} // namespace

Json::Value CSettingsLayer::ReadDocument(const Json::Value& document, std::string_view svSource) {
    Json::Value rest(Json::objectValue);
    for (const std::string& sSection : JsonAsObject(document).getMemberNames()) {
        const Json::Value& section = document[sSection];
        if (!section.isObject()) {
            rest[sSection] = section;
            continue;
        }
        for (const std::string& sKey : section.getMemberNames()) {
            const Json::Value& json = section[sKey];
            if (HoldsZeroByte(json))
                ReportZeroByte(svSource, sSection, sKey);
            const auto value = HoldsZeroByte(json) ? std::nullopt : CSettingValue::FromJson(json);
            if (value)
                Set(sSection, sKey, *value);
            else
                rest[sSection][sKey] = json;
        }
    }
    return rest;
}

void CSettingsLayer::WriteDocument(Json::Value& document) const {
    for (const auto& [sSection, section] : m_sections) {
        for (const auto& [sKey, value] : section)
            JsonMakeMember(JsonMakeMember(document, sSection), sKey) = value.ToJson();
    }
}
