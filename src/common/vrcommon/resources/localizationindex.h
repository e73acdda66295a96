#pragma once

#include "vrcore/json.h"

// A language table is a JSON object of texts by key, whose member "language_tag" names its locale.
// An index maps locale tags such as "de_de" to the resource paths of tables.

inline constexpr char k_pchLanguageTagKey[] = "language_tag";
inline constexpr char k_pchEnglishLocale[] = "en_us";

/// The store client's language, such as "german"; "english" when it has none.
std::string GetQuarnUILanguage();

/// The locale tag of such a language; "en_us" for an unknown one.
const char* GetLocaleCodeForLanguage(std::string_view svLanguage);

/// Gives the English table and that of the tag. The file is an index, or itself the array of all
/// tables, which is then given whole.
EJsonResult ReadLocalizationIndexFile(const std::string& sIndexResource, const std::string& sTag,
                                      Json::Value& tables);

/// Appends those two tables of an index that stands inside another file, in whose folder its
/// relative paths start.
void ReadLocalizationIndexBlock(const std::string& sBaseFolder, const Json::Value& block,
                                const std::string& sTag, Json::Value& tables);

/// The first table of that tag, in any case; the null value when there is none.
const Json::Value& FindLanguageTable(const Json::Value& tables, std::string_view svTag);
