/*
 * Turns the JSON of a binding file into the CActionBindingConfig given to the constructor. Load
 * reads options and simulated actions first, since the action sets depend on both, and then goes
 * through the sets one by one. Within a set, an entry of "sources" passes through ParseSource,
 * CollectInputs and BindInput, which records a binding or feeds a simulated action. Chords are
 * parsed before the sources, pick up their paths while these are bound, and are completed
 * afterwards. Filters with the same content are shared through AddFilter, and the inputs counted
 * on the way help to determine the category.
 */
#include "vrcommon/input/loader/actionbindingconfigloader.h"

#include "vrcommon/input/inputactionmanifest.h"
#include "vrcommon/input/loader/bindingmodes.h"
#include "vrcommon/input/loader/componentsections.h"
#include "vrcommon/input/loader/sourcebuilder.h"
#include "vrcommon/input/loader/strictjson.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <utility>

namespace {

// A missing member is fine and reads as an empty object, whereas one of another type fails the
// load.
const Json::Value& ReadOptionalObject(const Json::Value& root, const char* pchKey) {
    if (JsonHasMember(root, pchKey) && !root[pchKey].isObject())
        FailLoad("%s field exists, but it is not an object", pchKey);
    return JsonGetObject(root, pchKey);
}

// The name is left out because AddFilter may have numbered it, and the action sets because they
// gather as the filter is reused.
bool ComputeTheSame(const BindingFilter_t& a, const BindingFilter_t& b) {
    return a.eType == b.eType && a.inputs == b.inputs && a.outputs == b.outputs &&
           a.parameters == b.parameters;
}

bool HasInput(const std::vector<InputBinding_t>& inputs, const std::string& sName) {
    return std::ranges::find(inputs, sName, &InputBinding_t::sName) != inputs.end();
}

/// Only a button with a double or long press has to wait before it can report a click.
void ChooseButtonSubMode(BindingSource_t& source, const Json::Value& entry,
                         const std::vector<InputBinding_t>& inputs) {
    // Both places are needed. The JSON still shows an input that was dropped because its action is
    // unknown, and the list also has the inputs that just a chord waits for. So a chord on "long"
    // makes the button complex even if the entry names nothing but "click". An entry with neither
    // kind of press and no "inputs" keeps the sub_mode from its parameters.
    const auto has = [&](const char* pchInput) {
        return JsonHasMember(entry["inputs"], pchInput) || HasInput(inputs, pchInput);
    };
    if (has("double") || has("long"))
        source.parameters["sub_mode"] = "complex";
    else if (entry.isMember("inputs"))
        source.parameters["sub_mode"] = "simple";
}

} // namespace

// The config must have its controller type by now, since the hand flip and the device table are
// both made from it here.
CActionBindingConfigLoader::CActionBindingConfigLoader(const Json::Value& root,
                                                       const Json::Value& inputProfile,
                                                       const CInputActionManifest& manifest,
                                                       vr::ETrackedControllerRole eDominantHand,
                                                       CActionBindingConfig& config)
    : m_root(root), m_inputProfile(inputProfile), m_manifest(manifest), m_config(config),
      m_handFlip(inputProfile, config.m_sControllerType, eDominantHand),
      m_devices(config.m_sControllerType) {}

void CActionBindingConfigLoader::Load() {
    // Options decide which action sets are read, and inputs may name simulated actions, so both
    // must be there before the first set.
    ParseOptions();
    ParseSimulatedActions();

    const Json::Value& actionSets = m_root["bindings"];
    RequireObjectOrNull(actionSets, "'bindings' member");
    for (const std::string& sActionSet : actionSets.getMemberNames())
        ParseActionSet(sActionSet, actionSets[sActionSet]);
    // Sorting has to wait for the last set: m_filterIndices holds positions in this list, and
    // AddFilter would compare with the wrong filters afterwards.
    SortFilters(m_config.m_filters);

    // Nothing is taken from "alias_info"; the call just fails the load if it is not an object.
    ReadOptionalObject(m_root, "alias_info");
    m_config.m_sAppKey = JsonGetString(m_root, "app_key");
    // The guess uses the input counts, which are complete only after all sets have been parsed.
    m_config.m_eCategory = DetermineCategory();
    m_config.m_unActionManifestVersion = ReadVersionNumber(m_root, "action_manifest_version");
}

bool CActionBindingConfigLoader::GetOptionBool(const std::string& sName) const {
    const ActionManifestOption_t* pOption = m_manifest.FindOption(sName);
    if (!pOption)
        return false;
    if (pOption->eType != ActionOptionType_Bool) {
        LogInfo("Request for bool value from non-bool option %s\n", sName.c_str());
        return false;
    }
    // The value in the binding file goes before the manifest's default. The look-up uses the
    // manifest's spelling of the name, because FindOption ignores case and sName may be spelled
    // differently.
    const auto it = m_config.m_options.find(pOption->sName);
    return JsonAsBool(it != m_config.m_options.end() ? it->second : pOption->defaultValue);
}

// The map keeps ownership. Bindings hold the plain pointer, so an action must stay in the map
// while they are in use.
CSimulatedActionBase*
CActionBindingConfigLoader::FindSimulatedAction(const std::string& sPath) const {
    const auto it = m_simulatedActionsByPath.find(sPath);
    return it != m_simulatedActionsByPath.end() ? it->second.get() : nullptr;
}

// Returns the name that the filter really got, which callers must use in place of the one they
// asked for. If "grip" is taken by a filter with other content, "grip_2" is tried, then "grip_3",
// until a name is free or its filter computes the same. In the latter case that filter is reused
// and just gains the action set.
std::string CActionBindingConfigLoader::AddFilter(const std::string& sActionSet,
                                                  BindingFilter_t filter) {
    std::vector<BindingFilter_t>& filters = m_config.m_filters;
    const std::string sWantedName = filter.sName;
    for (int nNumber = 2;; ++nNumber) {
        // The size before push_back is the index that the new filter will have, which keeps map
        // and list in step.
        const auto [it, bNew] = m_filterIndices.try_emplace(filter.sName, filters.size());
        if (bNew) {
            LogWithLevel(LogLevel_Detail, "Binding filter %s is a %s\n", filter.sName.c_str(),
                         GetFilterTypeName(filter.eType));
            filters.push_back(filter);
        }
        if (bNew || ComputeTheSame(filters[it->second], filter)) {
            filters[it->second].actionSets.insert(sActionSet);
            return filter.sName;
        }
        filter.sName = sWantedName + "_" + std::to_string(nNumber);
    }
}

void CActionBindingConfigLoader::ParseOptions() {
    const Json::Value& options = ReadOptionalObject(m_root, "options");
    for (const std::string& sName : options.getMemberNames())
        m_config.m_options[sName] = options[sName];
}

void CActionBindingConfigLoader::ParseSimulatedActions() {
    for (const Json::Value& entry : ReadOptionalArray(
             m_root, "simulated_actions", "optional member 'simulated_actions' is not an array")) {
        auto pAction = CSimulatedActionBase::Create(entry, *this);
        const std::string sPath = pAction->GetPath();
        // The path is copied out before the pointer is moved. A later action with the same path
        // replaces the earlier one.
        m_simulatedActionsByPath[sPath] = std::move(pAction);
    }
}

// An option that the manifest lacks counts as off: it blocks a set that requires it but not one
// that forbids it. A set without options passes.
bool CActionBindingConfigLoader::AreOptionsMet(const CInputActionSet& set) const {
    const auto isOn = [this](const std::string& sOption) { return GetOptionBool(sOption); };
    return std::ranges::none_of(set.forbiddenOptions, isOn) &&
           std::ranges::all_of(set.requiredOptions, isOn);
}

void CActionBindingConfigLoader::ParseActionSet(const std::string& sActionSet,
                                                const Json::Value& sections) {
    const CInputActionSet* pSet = m_manifest.FindActionSet(sActionSet);
    if (!pSet) {
        LogInfo("Skipping unknown action set: %s\n", sActionSet.c_str());
        return;
    }
    // Unknown sets and those switched off by an option are left before the type check below, so
    // that malformed content in them does not fail the load.
    if (!AreOptionsMet(*pSet))
        return;

    RequireObjectOrNull(sections, sActionSet.c_str());
    ParseSourcesAndChords(sActionSet, sections);
    ParseComponentSections(*this, sActionSet, sections);
}

void CActionBindingConfigLoader::ParseSourcesAndChords(const std::string& sActionSet,
                                                       const Json::Value& sections) {
    // CollectInputs looks through m_chords for inputs that chords wait for, so they must be parsed
    // before any source.
    m_chords = ParseChords(*this, sActionSet, sections);

    int nNumber = 0;
    for (const Json::Value& entry :
         ReadOptionalArray(sections, "sources", "\"sources\" member must be an array")) {
        // The number goes up for skipped entries too, so that a source's name depends on its place
        // in the file and not on which devices are present.
        std::optional<BindingSource_t> source = ParseSource(sActionSet, ++nNumber, entry);
        if (!source)
            continue;
        const std::vector<InputBinding_t> inputs = CollectInputs(*source, entry);
        // The sub mode must be set before BindInput, which hands the source and its parameters to
        // the builder.
        if (source->sMode == "button")
            ChooseButtonSubMode(*source, entry, inputs);
        for (const InputBinding_t& input : inputs)
            BindInput(*source, input);
    }

    // Chords can be completed only now that all sources of the set have been offered to them. The
    // exchange leaves m_chords empty while CompleteChord works on this loader.
    for (ChordBinding_t& chord : std::exchange(m_chords, {}))
        CompleteChord(*this, std::move(chord));
    // This runs once for each action set that is read, and for all simulated actions, including
    // those that got no source from this set.
    for (const auto& [sPath, pAction] : m_simulatedActionsByPath)
        pAction->Build(*this);
}

// An entry that is no object fails the load. One without path or mode, or for a device that is not
// available, gives nullopt and is skipped.
std::optional<BindingSource_t>
CActionBindingConfigLoader::ParseSource(const std::string& sActionSet, int nNumber,
                                        const Json::Value& entry) const {
    if (!entry.isObject())
        FailLoad("Item in \"source\" array is not an object");
    if (!entry.isMember("path") || !entry.isMember("mode")) {
        LogInfo("Item in \"source\" array missing path or mode\n");
        return std::nullopt;
    }

    BindingSource_t source{.sActionSet = sActionSet,
                           .sPath = FilterInputSourceName(JsonGetString(entry, "path")),
                           .sMode = JsonGetString(entry, "mode")};
    if (!SplitInputPath(source.sPath, &source.sDevicePath, &source.sComponentPath)) {
        LogInfo(
            "Unable to split input path %s. Falling back to something that probably won't work.\n",
            source.sPath.c_str());
        // SplitInputPath leaves its outputs alone when it fails, so the whole path becomes the
        // device and the component stays empty.
        source.sDevicePath = source.sPath;
    }
    if (!IsAvailable(source.sPath))
        return std::nullopt;

    // The third entry of "/actions/main" for "/user/hand/left/input/trigger" is named
    // "_actions_main_3_user_hand_left_input_trigger". The number keeps two entries for the same
    // path apart.
    source.sName =
        StringReplaceAll(sActionSet + "_" + std::to_string(nNumber) + source.sPath, "/", "_");
    if (entry["parameters"].isObject())
        source.parameters = entry["parameters"];
    return source;
}

std::vector<InputBinding_t> CActionBindingConfigLoader::CollectInputs(const BindingSource_t& source,
                                                                      const Json::Value& entry) {
    std::vector<InputBinding_t> inputs;
    const Json::Value& written = entry["inputs"];
    RequireObjectOrNull(written, "\"inputs\" of an item in \"source\" array");
    for (const std::string& sName : written.getMemberNames()) {
        if (!JsonHasMember(written[sName], "output"))
            FailLoad("Item in \"source\" array missing output parameter in input node");
        AddInputBinding(inputs,
                        {.sName = sName, .sOutput = JsonGetString(written[sName], "output")});
    }

    // A chord may wait for an input that the entry does not bind. It is added with the chord's
    // action as its output, so that BindInput works out its path for the chord, and is marked so
    // that no binding of its own comes of it. HasInput keeps an input that is already listed from
    // being added twice.
    for (const ChordBinding_t& chord : m_chords) {
        for (const ChordBinding_t::Input_t& wanted : chord.waiting) {
            if (wanted.sPath == source.sPath && !HasInput(inputs, wanted.sName)) {
                AddInputBinding(
                    inputs,
                    {.sName = wanted.sName, .sOutput = chord.binding.sAction, .bChordOnly = true});
            }
        }
    }
    return inputs;
}

void CActionBindingConfigLoader::AddInputBinding(std::vector<InputBinding_t>& inputs,
                                                 InputBinding_t input) {
    // Counting comes before the look-up, so inputs with unknown actions weigh in DetermineCategory
    // as well.
    ++m_unInputCount;
    if (StringHasPrefix(input.sOutput, k_pchLegacyActionSet))
        ++m_unLegacyInputCount;

    // The manifest goes first, so its action hides a simulated one of the same path. sActionPath
    // takes the spelling of the action found, while sOutput stays as written in the file.
    if (const InputAction_t* pAction = m_manifest.FindAction(input.sOutput)) {
        input.eActionType = pAction->eType;
        input.sActionPath = pAction->sName;
    } else if (CSimulatedActionBase* pSimulated = FindSimulatedAction(input.sOutput)) {
        input.eActionType = pSimulated->GetActionType();
        input.sActionPath = pSimulated->GetPath();
        input.pSimulatedAction = pSimulated;
    } else {
        LogInfo("Couldn't find action %s. Ignoring it.\n", input.sOutput.c_str());
        return;
    }
    inputs.push_back(std::move(input));
}

void CActionBindingConfigLoader::BindInput(const BindingSource_t& source,
                                           const InputBinding_t& input) {
    CSourceBuilder builder(*this, source, input);
    SourcePaths_t result = ProcessSourceInput(builder);
    if (result.paths.empty()) {
        LogInfo("Invalid input type %s for controller (%s)\n", input.sName.c_str(),
                source.sPath.c_str());
        return;
    }

    // Chords get the path as the source gave it, before the translation to a scalar below, and
    // have to get it before chord-only inputs leave.
    AttachSourceToChords(m_chords, source, input.sName, result.paths.front(),
                         builder.GetUsedFilters());
    if (input.bChordOnly)
        return;
    // A switch gives on or off, but this action takes a number, so one translated path takes the
    // place of the list.
    if (result.bSwitch && input.eActionType == vr::InputActionType_Vector1)
        result.paths = {builder.AddScalarTranslation(result.paths.front())};
    RecordSourceBinding(source, input, std::move(result.paths));
}

void CActionBindingConfigLoader::RecordSourceBinding(const BindingSource_t& source,
                                                     const InputBinding_t& input,
                                                     std::vector<std::string> sourcePaths) {
    ActionBinding_t binding{.sAction = input.sOutput,
                            .sActionSet = source.sActionSet,
                            .sDevicePath = source.sDevicePath,
                            .sComponentPath = source.sComponentPath,
                            .sMode = source.sMode,
                            .sInput = input.sName,
                            .sources = std::move(sourcePaths)};
    // A simulated action is boolean, so that its input has exactly one path.
    if (input.pSimulatedAction)
        input.pSimulatedAction->AddSource(std::move(binding));
    else
        AddBinding(std::move(binding));
}

EActionBindingCategory CActionBindingConfigLoader::DetermineCategory() const {
    const auto eNamed = ActionBindingCategoryFromString(JsonGetString(m_root, "category"));
    if (eNamed != ActionBindingCategory_Unknown)
        return eNamed;

    // Any one of three signs makes it legacy: a simulated action, the mirror option, or inputs
    // that are all legacy. With 5 legacy inputs of 5 it is, with 4 of 5 it is not. The check for
    // zero matters because a file without inputs would otherwise pass as 0 of 0.
    const bool bLegacy = !m_simulatedActionsByPath.empty() ||
                         m_config.m_options.contains(k_pchMirrorActionsOption) ||
                         (m_unInputCount != 0 && m_unLegacyInputCount == m_unInputCount);
    const auto eCategory =
        bLegacy ? ActionBindingCategory_Legacy : ActionBindingCategory_LumetraInput;
    LogInfo("Determined this is a %s app.", ActionBindingCategoryToString(eCategory));
    return eCategory;
}
