#pragma once

#include "vrcommon/settings/settingvalue.h"
#include "vrcore/strings.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

/// Values by section and key, from one kind of source. Names keep their first spelling, and are
/// found in any case.
class CSettingsLayer {
public:
    /// Null when there is none. Valid until the layer changes.
    const CSettingValue* Find(std::string_view svSection, std::string_view svKey) const;
    std::vector<std::string> GetKeys(std::string_view svSection) const;

    /// Both tell whether anything changed.
    bool Set(std::string_view svSection, std::string_view svKey, const CSettingValue& value);
    bool Remove(std::string_view svSection, std::string_view svKey);

    /// Takes over the values of a document with one object per section.
    /// Returns what else the document holds, in the same shape: a text with a zero byte in it too,
    /// which a reader of the text would see cut short. Such a text is reported, as of svSource.
    Json::Value ReadDocument(const Json::Value& document, std::string_view svSource = {});
    void WriteDocument(Json::Value& document) const;

private:
    using Section_t = std::map<std::string, CSettingValue, LessIgnoreCase_t>;

    std::map<std::string, Section_t, LessIgnoreCase_t> m_sections;
};
