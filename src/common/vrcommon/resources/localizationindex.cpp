/*
 * Turns a language name into a locale tag and collects the language tables that an index lists for
 * that tag and for English. Both readers go through AppendTables and differ in how they treat an
 * entry's text and the tables already gathered. The result is an array whose tables carry their
 * tag inside, which is what FindLanguageTable searches by.
 */
#include "vrcommon/resources/localizationindex.h"

#include "vrcommon/context/interfacecontext.h"
#include "vrcore/paths.h"
#include "vrcore/registry.h"
#include "vrcore/strings.h"

namespace {

// Two names may share a tag, as "schinese" and "sc_schinese" do, so a tag does not lead back to a
// single name.
constexpr std::pair<std::string_view, const char*> k_rgLocales[] = {
    {"brazilian", "pt_br"},   {"bulgarian", "bg_bg"},  {"czech", "cs_cz"},
    {"danish", "da_dk"},      {"dutch", "nl_nl"},      {"english", "en_us"},
    {"finnish", "fi_fi"},     {"french", "fr_fr"},     {"german", "de_de"},
    {"greek", "el_gr"},       {"hungarian", "hu_hu"},  {"italian", "it_it"},
    {"japanese", "ja_jp"},    {"koreana", "ko_kr"},    {"latam", "es_mx"},
    {"norwegian", "nb_no"},   {"polish", "pl_pl"},     {"portuguese", "pt_pt"},
    {"romanian", "ro_ro"},    {"russian", "ru_ru"},    {"schinese", "zh_cn"},
    {"sc_schinese", "zh_cn"}, {"spanish", "es_es"},    {"swedish", "sv_se"},
    {"tchinese", "zh_tw"},    {"thai", "th_th"},       {"turkish", "tr_tr"},
    {"ukrainian", "uk_ua"},   {"vietnamese", "vi_vn"},
};

/// Appends the English table and that of the tag. `GetResource` turns an entry's text into a
/// resource path, or into nothing to skip it. A table that cannot be read is appended as null.
void AppendTables(const Json::Value& index, const std::string& sTag, Json::Value& tables,
                  const auto& GetResource, const auto& LogUnreadable) {
    // Tables follow the index's member order, not English first: for "de_de" the German one
    // precedes "en_us". Readers must therefore pick by tag and not by position.
    for (const std::string& sLocale : JsonAsObject(index).getMemberNames()) {
        // This comparison is exact, so the index must spell its tags as k_rgLocales does. When the
        // tag is itself "en_us", the table is added once.
        if (sLocale != k_pchEnglishLocale && sLocale != sTag)
            continue;
        const std::optional<std::string> sResource = GetResource(JsonGetString(index, sLocale));
        if (!sResource)
            continue;

        const std::string sPath = GetResourceFullPath(*sResource);
        Json::Value table;
        // The index's key is written over any tag that the file holds, so a lookup agrees with the
        // index.
        if (Json_ReadFile(sPath, table) == JsonResult_Ok)
            JsonMakeMember(table, k_pchLanguageTagKey) = sLocale;
        else
            LogUnreadable(sPath);
        tables.append(std::move(table));
    }
}

} // namespace

std::string GetQuarnUILanguage() {
    return RegistryGetString(R"(HKEY_CURRENT_USER\Software\Kestrum\Quarn)", "Language")
        .value_or("english");
}

const char* GetLocaleCodeForLanguage(std::string_view svLanguage) {
    // Case is ignored: "German" gives "de_de", while a name not listed falls through to "en_us".
    for (const auto& [svName, pchLocale] : k_rgLocales) {
        if (StringEqualsIgnoreCase(svName, svLanguage))
            return pchLocale;
    }
    return k_pchEnglishLocale;
}

EJsonResult ReadLocalizationIndexFile(const std::string& sIndexResource, const std::string& sTag,
                                      Json::Value& tables) {
    const std::string sIndexPath = GetResourceFullPath(sIndexResource);
    Json::Value index;
    // A result other than JsonResult_Ok counts as true here and is returned with tables left as
    // they were.
    if (const EJsonResult eResult = Json_ReadFile(sIndexPath, index))
        return eResult;
    // The old style has the tables in the file itself, so they are passed on unfiltered and each
    // must bring its own "language_tag".
    if (index.isArray()) {
        tables = std::move(index);
        return JsonResult_Ok;
    }
    if (!index.isObject()) {
        LogInfo("Localization files must be either an array (old-style) or an object (new-style). "
                "%s is neither\n",
                sIndexPath.c_str());
        return JsonResult_ParseError;
    }

    // Starts afresh, whereas ReadLocalizationIndexBlock adds to what is there. std::identity takes
    // each text as a full resource path, with no base folder.
    tables = Json::arrayValue;
    AppendTables(index, sTag, tables, std::identity(), [&](const std::string& sPath) {
        LogInfo("Unable to read language file %s from index file %s\n", sPath.c_str(),
                sIndexPath.c_str());
    });
    return JsonResult_Ok;
}

void ReadLocalizationIndexBlock(const std::string& sBaseFolder, const Json::Value& block,
                                const std::string& sTag, Json::Value& tables) {
    // "de.json" is joined to the base folder, while an absolute path or one such as
    // "{demo}/de.json" is kept. An empty text skips its locale.
    const auto GetResource = [&](const std::string& sText) -> std::optional<std::string> {
        if (sText.empty())
            return std::nullopt;
        return IsAbsolutePath(sText) || sText.starts_with('{') ? sText
                                                               : JoinPath(sBaseFolder, sText);
    };
    // An existing array is kept, so calls for several blocks add up; any other value, such as
    // null, is replaced by an empty array first.
    if (!tables.isArray())
        tables = Json::arrayValue;
    AppendTables(block, sTag, tables, GetResource, [](const std::string& sPath) {
        LogInfo("Unable to read language file %s from index block\n", sPath.c_str());
    });
}

// The result may refer into tables, so tables must outlive it.
const Json::Value& FindLanguageTable(const Json::Value& tables, std::string_view svTag) {
    for (const Json::Value& table : JsonAsArray(tables)) {
        if (StringEqualsIgnoreCase(JsonGetString(table, k_pchLanguageTagKey), svTag))
            return table;
    }
    return Json::Value::nullSingleton();
}
