#pragma once

#include "tandril/internal/localization.h"

#include <json/value.h>

#include <map>
#include <mutex>
#include <string>
#include <string_view>

/// The translated texts of the drivers and of the runtime itself, for any thread. It finds its
/// files through the interface context's resources.
class CLocalizationManager final : public vr::ILocalizationManager {
public:
    /// A language as the store client names it; empty is "english". Tables that are loaded stay.
    void SetLanguage(const std::string& sLanguage);
    std::string GetLanguage() const;

    /// Loads the texts of a resource root such as a driver, with English for those that the
    /// language lacks. False when there are none.
    bool LoadLocalizationIndex(const std::string& sRoot);

    /// The roots' texts as {"{root}key": text}, and as {root: {key: text}}. The runtime's own
    /// texts are those of the root "system".
    Json::Value ExportFlat() const;
    Json::Value ExportByRoot() const;

    /// Loads the runtime's own texts. Only the default context, the empty name, exists.
    bool LoadStringTable(const std::string& sContext);

    /// A leading "#" is no part of the key. An unknown token comes back as it is.
    std::string LocalizeToken(const std::string& sContext, const std::string& sToken) const;
    std::string LocalizeTokenWithArgs(const std::string& sContext, const std::string& sToken,
                                      const std::string& sArg1, const std::string& sArg2,
                                      const std::string& sArg3) override;

private:
    using Table_t = std::map<std::string, std::string, std::less<>>;

    static void MergeLanguageTable(Table_t& table, const Json::Value& language);

    mutable std::mutex m_mutex;
    std::string m_sLanguage = "english";
    std::map<std::string, Table_t> m_tablesByRoot;
    Table_t m_strings;
};
