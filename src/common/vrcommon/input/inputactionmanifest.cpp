#include "vrcommon/input/inputactionmanifest.h"

#include "vrcommon/input/loader/manifestreader.h"
#include "vrcommon/input/loader/strictjson.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <algorithm>

namespace {

template <class Item>
const Item* FindNamed(const std::vector<Item>& items, std::string_view svName) {
    const auto it = std::ranges::find_if(
        items, [&](const Item& item) { return StringEqualsIgnoreCase(item.sName, svName); });
    return it != items.end() ? &*it : nullptr;
}

void CheckLegacyBindingManifest(const Json::Value& root) {
    constexpr std::pair<const char*, const char*> k_forbidden[] = {
        {"actions", "New actions cannot be added."},
        {"action_sets", "New action sets cannot be added."},
        {"version", "Versions are ignored for legacy binding manifests."},
    };
    for (const auto& [pchMember, pchReason] : k_forbidden) {
        if (JsonHasMember(root, pchMember))
            FailLoad("'%s' member found for legacy binding manifest. %s", pchMember, pchReason);
    }
    if (!JsonHasMember(root, "default_bindings"))
        FailLoad("Missing 'default_bindings' member in file: ");
}

} // namespace

bool CInputActionManifest::LoadFromJson(const Json::Value& root, const std::string& sFolder,
                                        const std::string& sLanguage, std::string* psError) {
    return CatchLoadFailure(psError, [&] { Load(root, sFolder, sLanguage); });
}

void CInputActionManifest::Load(const Json::Value& root, const std::string& sFolder,
                                const std::string& sLanguage) {
    if (root.empty())
        FailLoad("File was empty");
    RequireObjectOrNull(root, "The manifest");

    m_bLegacyBindingManifest = JsonGetBool(root, "legacy_binding_manifest");
    if (m_bLegacyBindingManifest) {
        CheckLegacyBindingManifest(root);
        m_defaultBindings = ReadDefaultBindings(root, sFolder);
        return;
    }

    m_unVersion = ReadVersionNumber(root, "version");
    m_unMinimumRequiredVersion = ReadVersionNumber(root, "minimum_required_version");
    m_bSupportsDominantHandSetting = JsonGetBool(root, "supports_dominant_hand_setting");

    const CManifestReader reader(root, sFolder, sLanguage);
    auto options = reader.ReadOptions();
    auto actionSets = reader.ReadActionSets();
    m_defaultBindings = ReadDefaultBindings(root, sFolder);
    m_actionSets = std::move(actionSets);
    m_options = std::move(options);
}

const CInputActionSet* CInputActionManifest::FindActionSet(std::string_view svName) const {
    return FindNamed(m_actionSets, svName);
}

const InputAction_t* CInputActionManifest::FindAction(std::string_view svPath) const {
    const CInputActionSet* pSet = FindActionSet(StripFilename(StripFilename(svPath)));
    return pSet ? FindNamed(pSet->actions, svPath) : nullptr;
}

const ActionManifestOption_t* CInputActionManifest::FindOption(std::string_view svName) const {
    return FindNamed(m_options, svName);
}

bool CInputActionManifest::GetDefaultBindingsForControllerType(
    std::string_view svControllerType, std::vector<std::string>& urls) const {
    const size_t unBefore = urls.size();
    for (const DefaultBinding_t& binding : m_defaultBindings) {
        if (binding.sControllerType == svControllerType)
            urls.push_back(binding.sUrl);
    }
    return urls.size() > unBefore;
}

bool CInputActionManifest::IsDefaultBindingUrl(std::string_view svUrl) const {
    return std::ranges::any_of(m_defaultBindings,
                               [&](const auto& binding) { return binding.sUrl == svUrl; });
}

void CInputActionManifest::SetDefaultBindings(std::vector<DefaultBinding_t> bindings) {
    m_defaultBindings = std::move(bindings);
}

void CInputActionManifest::AddInteractionProfile(std::string sProfile) {
    m_interactionProfiles.insert(std::move(sProfile));
}
