/*
 * Holds translated texts in two stores, one table per resource root and one string table for the
 * runtime itself, and looks up or exports them. Loading reads the files first and takes m_mutex
 * only to put the finished table in place, so readers see either the old texts or the new ones.
 * The language is read when a load starts, so after SetLanguage both loads have to be run again
 * for the texts to change.
 */
#include "vrcommon/resources/localizationmanager.h"

#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/resources/localizationindex.h"
#include "vrcore/log.h"

namespace {

constexpr char k_pchDefaultLanguage[] = "english";
constexpr char k_pchSystemRoot[] = "system";

bool ReadStringTable(const std::string& sLanguage, Json::Value& table) {
    const std::string sResource =
        "webinterface/dashboard/localization/webhelper_" + sLanguage + ".json";
    return Json_ReadFile(GetResourceFullPath(sResource), table) == JsonResult_Ok;
}

// Replaces one occurrence at most and leaves a text without the pattern unchanged.
void ReplaceFirst(std::string& sText, std::string_view svPattern, std::string_view svReplacement) {
    if (const size_t unStart = sText.find(svPattern); unStart != std::string::npos)
        sText.replace(unStart, svPattern.size(), svReplacement);
}

} // namespace

void CLocalizationManager::SetLanguage(const std::string& sLanguage) {
    const std::lock_guard lock(m_mutex);
    m_sLanguage = sLanguage.empty() ? k_pchDefaultLanguage : sLanguage;
}

std::string CLocalizationManager::GetLanguage() const {
    const std::lock_guard lock(m_mutex);
    return m_sLanguage;
}

bool CLocalizationManager::LoadLocalizationIndex(const std::string& sRoot) {
    // GetLanguage locks m_mutex and returns a copy. It must not be called with the lock held, as
    // std::mutex cannot be locked twice by one thread.
    const std::string sTag = GetLocaleCodeForLanguage(GetLanguage());
    Json::Value languages;
    if (ReadLocalizationIndexFile("{" + sRoot + "}/localization/localization.json", sTag,
                                  languages) != JsonResult_Ok)
        return false;

    Table_t table;
    // English goes in first and the chosen language overwrites it key by key. With English {a:
    // "Yes", b: "No"} and German {a: "Ja"}, the result is a "Ja" and b "No".
    MergeLanguageTable(table, FindLanguageTable(languages, k_pchEnglishLocale));
    MergeLanguageTable(table, FindLanguageTable(languages, sTag));
    // Returning here keeps the table that an earlier call stored for this root.
    if (table.empty())
        return false;

    const std::lock_guard lock(m_mutex);
    m_tablesByRoot[sRoot] = std::move(table);
    return true;
}

// Adds to the table and overwrites equal keys, so the order of calls sets the priority. The tag
// member is left out because it is no text.
void CLocalizationManager::MergeLanguageTable(Table_t& table, const Json::Value& language) {
    for (const std::string& sKey : JsonAsObject(language).getMemberNames()) {
        if (sKey != k_pchLanguageTagKey)
            table[sKey] = JsonGetString(language, sKey);
    }
}

// Takes no lock of its own, since ExportByRoot locks and returns a copy. Key "title" of root
// "demo" becomes "{demo}title".
Json::Value CLocalizationManager::ExportFlat() const {
    const Json::Value roots = ExportByRoot();
    Json::Value texts(Json::objectValue);
    for (const std::string& sRoot : roots.getMemberNames()) {
        for (const std::string& sKey : roots[sRoot].getMemberNames())
            texts["{" + sRoot + "}" + sKey] = roots[sRoot][sKey];
    }
    return texts;
}

Json::Value CLocalizationManager::ExportByRoot() const {
    const std::lock_guard lock(m_mutex);
    Json::Value roots(Json::objectValue);
    // The roots come first, so if one is itself named "system", the runtime's texts added below
    // win for equal keys.
    for (const auto& [sRoot, table] : m_tablesByRoot) {
        for (const auto& [sKey, sText] : table)
            roots[sRoot][sKey] = sText;
    }
    // The runtime's own table, whose texts its pages for a browser read from here.
    for (const auto& [sKey, sText] : m_strings)
        roots[k_pchSystemRoot][sKey] = sText;
    return roots;
}

bool CLocalizationManager::LoadStringTable(const std::string& sContext) {
    if (!sContext.empty()) {
        LogWithLevel(LogLevel_Error, "Unknown string table context %s", sContext.c_str());
        return false;
    }
    // Without a translation the user is better served by English than by the bare tokens.
    Json::Value texts;
    // The second read happens only when the first fails. English replaces a missing file as a
    // whole here; single keys that a translation lacks are not filled in.
    if (!ReadStringTable(GetLanguage(), texts) && !ReadStringTable(k_pchDefaultLanguage, texts))
        return false;

    const std::lock_guard lock(m_mutex);
    // Cleared only once new texts are at hand, so a failed load keeps the old ones, and no keys of
    // the former language remain.
    m_strings.clear();
    MergeLanguageTable(m_strings, texts);
    return true;
}

std::string CLocalizationManager::LocalizeToken(const std::string& /*sContext*/,
                                                const std::string& sToken) const {
    const std::lock_guard lock(m_mutex);
    // The bool serves as the offset, 1 or 0: "#Yes" is looked up as "Yes", and "Yes" as it stands.
    // The map's std::less<> lets find take the view without building a string.
    const auto it = m_strings.find(std::string_view(sToken).substr(sToken.starts_with('#')));
    return sToken.empty() || it == m_strings.end() ? sToken : it->second;
}

std::string CLocalizationManager::LocalizeTokenWithArgs(const std::string& sContext,
                                                        const std::string& sToken,
                                                        const std::string& sArg1,
                                                        const std::string& sArg2,
                                                        const std::string& sArg3) {
    std::string sText = LocalizeToken(sContext, sToken);
    // The numbers let a translation change the order: "%2$s: %1$s" with "a" and "b" gives "b: a".
    ReplaceFirst(sText, "%1$s", sArg1);
    ReplaceFirst(sText, "%2$s", sArg2);
    ReplaceFirst(sText, "%3$s", sArg3);
    return sText;
}
