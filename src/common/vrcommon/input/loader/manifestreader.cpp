/*
 * Turns the parsed JSON of an action manifest into options, action sets with their actions, and
 * default bindings. The CManifestReader constructor first builds a table of localized texts, which
 * ReadOptions and ReadActionSets then consult for display names. ReadActionSets takes the declared
 * sets first and then files the actions under them, adding a set where an action names an
 * undeclared one. ReadDefaultBindings needs no texts and so stands outside the class.
 */
#include "vrcommon/input/loader/manifestreader.h"

#include "vrcommon/animation/handskeleton.h"
#include "vrcommon/input/loader/strictjson.h"
#include "vrcommon/resources/localizationindex.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

namespace {

constexpr std::string_view k_svActionsRoot = "/actions/";

struct ActionPath_t {
    std::string sSet;
    std::string sDirection;
    std::string sAction;
};

// Expects a name that is already in lower case, since the root is compared exactly.
// "/actions/main/in/jump" gives the set "main", the direction "in" and the action "jump"; the
// direction itself is checked later, in ReadAction.
ActionPath_t SplitActionPath(const std::string& sName) {
    if (sName.empty())
        FailLoad("Missing 'name' member on action");
    // The leading slash yields an empty first piece, so a well-formed path has five pieces and not
    // four. The count must be checked before the pieces are indexed.
    const std::vector<std::string> pieces = SplitString(sName, '/');
    if (pieces.size() != 5 || !sName.starts_with(k_svActionsRoot)) {
        FailLoad("Action paths must take the form '/actions/<action set>/in|out/<action>'. "
                 "\"%s\" does not.",
                 sName.c_str());
    }
    ActionPath_t path{.sSet = pieces[2], .sDirection = pieces[3], .sAction = pieces[4]};
    // "/actions/main/in/" still splits into five pieces, so empty names need checks of their own.
    if (path.sAction.empty())
        FailLoad("Action names may not be empty");
    if (path.sSet.empty())
        FailLoad("Action Set names may not be empty");
    return path;
}

std::vector<std::string> ReadOptionNames(const Json::Value& entry, std::string_view svKey) {
    std::vector<std::string> names;
    for (const Json::Value& name : JsonGetArray(entry, svKey))
        names.push_back(StringToLower(JsonAsString(name)));
    return names;
}

std::string ReadSkeleton(const Json::Value& entry, const std::string& sAction) {
    std::string sSkeleton = JsonGetString(entry, "skeleton");
    if (sSkeleton.empty())
        FailLoad("Missing Skeleton for action '%s'", sAction.c_str());
    if (!FindDefaultSkeleton(sSkeleton))
        FailLoad("Invalid Skeleton %s for action '%s'", sSkeleton.c_str(), sAction.c_str());
    return sSkeleton;
}

// A full URL is returned untouched. Other values are taken as paths relative to sFolder, and an
// empty result from CompactPath is reported as a forbidden "." or "..".
std::string ReadBindingUrl(const Json::Value& entry, const std::string& sFolder) {
    std::string sUrl = JsonGetString(entry, "binding_url");
    if (sUrl.empty())
        FailLoad("missing binding_url in default binding");
    if (IsUrl(sUrl))
        return sUrl;
    const std::string sPath = CompactPath(sUrl);
    if (sPath.empty())
        FailLoad(". and .. are not allowed in binding_url");
    return MakeAbsoluteUrl(sPath, sFolder);
}

} // namespace

CManifestReader::CManifestReader(const Json::Value& root, const std::string& sFolder,
                                 const std::string& sLanguage)
    : m_root(root) {
    // An object in "localization_files" takes precedence: the inline "localization" tables are
    // then not read at all.
    const Json::Value& files = JsonMember(root, "localization_files");
    if (!files.isObject()) {
        ReadLocalization(JsonGetArray(root, "localization"), sLanguage);
        return;
    }
    Json::Value tables(Json::arrayValue);
    ReadLocalizationIndexBlock(sFolder, files, sLanguage, tables);
    ReadLocalization(tables, sLanguage);
}

void CManifestReader::ReadLocalization(const Json::Value& tables, const std::string& sLanguage) {
    // The null value has no member names, so a language without a table adds no texts in the loop
    // below.
    const Json::Value* pEnglish = &Json::Value::nullSingleton();
    const Json::Value* pRequested = pEnglish;
    for (const Json::Value& table : tables) {
        RequireObjectOrNull(table, "A localization table");
        const std::string sTag = JsonGetString(table, k_pchLanguageTagKey);
        // The two tests are independent because one table fills both roles when the requested
        // language is English. If several tables carry the same tag, the last one counts.
        if (StringEqualsIgnoreCase(sTag, sLanguage))
            pRequested = &table;
        if (StringEqualsIgnoreCase(sTag, k_pchEnglishLocale))
            pEnglish = &table;
    }

    // English goes first so that the requested language overwrites it. A key that the translation
    // lacks keeps its English text.
    for (const Json::Value* pTable : {pEnglish, pRequested}) {
        for (const std::string& sKey : pTable->getMemberNames())
            m_textsByLowerKey[StringToLower(sKey)] = JsonGetString(*pTable, sKey);
    }
    // The loop above stored the language tag as though it were a text, and a lookup should not
    // find it.
    m_textsByLowerKey.erase(k_pchLanguageTagKey);
}

// The key is lowered like those in the table, so case does not matter. An entry with an empty text
// is still a hit and does not give way to the default.
std::string CManifestReader::LocalizeManifestString(std::string_view svKey,
                                                    std::string_view svDefault) const {
    const auto it = m_textsByLowerKey.find(StringToLower(svKey));
    return it != m_textsByLowerKey.end() ? it->second : std::string(svDefault);
}

std::vector<ActionManifestOption_t> CManifestReader::ReadOptions() const {
    std::vector<ActionManifestOption_t> options;
    for (const Json::Value& entry : JsonGetArray(m_root, "options")) {
        RequireObjectOrNull(entry, "An item of 'options'");
        const std::string sName = JsonGetString(entry, "name");
        const EActionOptionType eType = ActionOptionTypeFromString(JsonGetString(entry, "type"));
        // An option without a default starts as false. The check that follows comes before the
        // name and type are judged, so a bad default ends the load even for an entry that would be
        // skipped.
        const Json::Value defaultValue = entry.get("default", false);
        if (defaultValue.isArray() || defaultValue.isObject())
            FailLoad("The 'default' of option '%s' is no bool, number or text", sName.c_str());
        // An entry without a name or with an unknown type is left out without failing the load.
        if (!sName.empty() && eType != ActionOptionType_Unknown)
            options.push_back({sName, LocalizeManifestString(sName, sName), eType, defaultValue});
    }
    return options;
}

std::vector<CInputActionSet> CManifestReader::ReadActionSets() const {
    std::vector<CInputActionSet> sets;
    // Holds positions and not pointers, because the vector may move its elements as sets are
    // added. If a name is declared twice, the first position stays and receives the actions.
    std::map<std::string, size_t> setIndices;
    for (const Json::Value& entry :
         ReadOptionalArray(m_root, "action_sets", "'action_sets' member is not an array")) {
        sets.push_back(ReadDeclaredSet(entry));
        setIndices.try_emplace(sets.back().sName, sets.size() - 1);
    }

    // Unlike "action_sets", this member is mandatory, though its array may be empty.
    if (!JsonHasMember(m_root, "actions"))
        FailLoad("Missing 'actions' member in file: ");
    std::set<std::string> actionNames;
    for (const Json::Value& entry :
         ReadOptionalArray(m_root, "actions", "'actions' member is not an array")) {
        RequireObjectOrNull(entry, "An item of 'actions'");
        // Lowered before it is split and compared, so names that differ only in case count as
        // duplicates.
        const std::string sName = StringToLower(JsonGetString(entry, "name"));
        const ActionPath_t path = SplitActionPath(sName);
        if (!actionNames.insert(sName).second)
            FailLoad("Duplicate action '%s'", sName.c_str());

        const std::string sSet = std::string(k_svActionsRoot) + path.sSet;
        // The size before the push is the index that a new set will get: with two sets present,
        // the third is entered as 2 and then appended at 2. The push must therefore follow
        // directly.
        const auto [itSet, bNew] = setIndices.try_emplace(sSet, sets.size());
        if (bNew)
            sets.push_back(
                {.sName = sSet, .sLocalizedName = LocalizeManifestString(sSet, path.sSet)});
        sets[itSet->second].actions.push_back(
            ReadAction(entry, sName, path.sDirection, path.sAction));
    }
    return sets;
}

CInputActionSet CManifestReader::ReadDeclaredSet(const Json::Value& entry) const {
    RequireObjectOrNull(entry, "An item of 'action_sets'");
    CInputActionSet set{.sName = StringToLower(JsonGetString(entry, "name")),
                        .sDisplayWith = JsonGetString(entry, "display_with"),
                        .eUsage = ActionSetUsageFromString(JsonGetString(entry, "usage")),
                        .requiredOptions = ReadOptionNames(entry, "required_options"),
                        .forbiddenOptions = ReadOptionNames(entry, "forbidden_options")};
    // The empty default shows that no text was found, so that a name can be derived from the path
    // instead.
    set.sLocalizedName = LocalizeManifestString(set.sName, {});
    if (set.sLocalizedName.empty()) {
        // The root has 9 characters, so "/actions/main" is shown as "main". A name of 9 characters
        // or fewer is used whole, which also keeps substr within its range.
        const bool bHasRoot = set.sName.size() > k_svActionsRoot.size();
        set.sLocalizedName = set.sName.substr(bHasRoot ? k_svActionsRoot.size() : 0);
    }
    return set;
}

// Type and direction must be valid or the load ends. sName must already be in lower case, as the
// directions are compared exactly.
InputAction_t CManifestReader::ReadAction(const Json::Value& entry, const std::string& sName,
                                          std::string_view svDirection,
                                          std::string_view svShortName) const {
    const vr::EInputActionType eType = ActionTypeFromString(JsonGetString(entry, "type"));
    if (eType == vr::InputActionType_None)
        FailLoad("Invalid type in  '%s'", sName.c_str());
    if (svDirection != "in" && svDirection != "out") {
        FailLoad("Invalid direction in  '%s'. Must be /action/<set>/in/<action> or "
                 "/action/<set>/out/<action>.",
                 sName.c_str());
    }
    // The "skeleton" member is looked at for skeleton actions alone; there it is required and must
    // name a skeleton that FindDefaultSkeleton knows.
    const std::string sSkeleton =
        eType == vr::InputActionType_Skeleton ? ReadSkeleton(entry, sName) : "";
    return {.sName = sName,
            .sSkeleton = sSkeleton,
            .sLocalizedName = LocalizeManifestString(sName, svShortName),
            .eType = eType,
            .eScope = ActionScopeFromString(JsonGetString(entry, "scope")),
            .eDirection = svDirection == "in" ? ActionDirection_In : ActionDirection_Out,
            .eRequirement = ActionRequirementFromString(JsonGetString(entry, "requirement")),
            .bHideCallout = JsonGetBool(entry, "hide_callout")};
}

std::vector<DefaultBinding_t> ReadDefaultBindings(const Json::Value& root,
                                                  const std::string& sFolder) {
    std::vector<DefaultBinding_t> bindings;
    for (const Json::Value& entry :
         ReadOptionalArray(root, "default_bindings", "default_bindings is not an array")) {
        RequireObjectOrNull(entry, "An item of 'default_bindings'");
        const std::string sControllerType = JsonGetString(entry, "controller_type");
        if (sControllerType.empty())
            FailLoad("missing controller_type in default binding");
        const std::string sUrl = ReadBindingUrl(entry, sFolder);
        bindings.push_back({sControllerType, sUrl});
    }
    return bindings;
}
