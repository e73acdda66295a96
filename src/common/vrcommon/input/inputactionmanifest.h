#pragma once

#include "vrcommon/input/actionbindingcategory.h"
#include "vrcommon/input/inputaction.h"

#include <set>

struct DefaultBinding_t {
    std::string sControllerType;
    std::string sUrl;
};

/// An application's actions, action sets, options and default binding files.
///
/// It has no lock: to change one that other threads may read, change a copy and share that.
class CInputActionManifest {
public:
    /// Relative paths start in sFolder. Display names are those of the locale sLanguage, else
    /// English. On failure psError, which may be null, says why, and the lists are as before.
    bool LoadFromJson(const Json::Value& root, const std::string& sFolder,
                      const std::string& sLanguage, std::string* psError);

    /// The declared sets, then those that only their actions name.
    const std::vector<CInputActionSet>& GetActionSets() const { return m_actionSets; }
    const std::vector<ActionManifestOption_t>& GetOptions() const { return m_options; }

    /// These ignore case, and give null for what the manifest lacks.
    const CInputActionSet* FindActionSet(std::string_view svName) const;
    const InputAction_t* FindAction(std::string_view svPath) const;
    const ActionManifestOption_t* FindOption(std::string_view svName) const;

    const std::vector<DefaultBinding_t>& GetDefaultBindings() const { return m_defaultBindings; }
    /// Appends to the list; true when there was any.
    bool GetDefaultBindingsForControllerType(std::string_view svControllerType,
                                             std::vector<std::string>& urls) const;
    bool IsDefaultBindingUrl(std::string_view svUrl) const;
    void SetDefaultBindings(std::vector<DefaultBinding_t> bindings);

    /// The OpenXR interaction profiles that the application suggested bindings for.
    const std::set<std::string>& GetInteractionProfiles() const { return m_interactionProfiles; }
    void AddInteractionProfile(std::string sProfile);

    /// The file does not say; the server sets it.
    EActionBindingCategory GetCategory() const { return m_eCategory; }
    void SetCategory(EActionBindingCategory eCategory) { m_eCategory = eCategory; }

    uint32_t GetVersion() const { return m_unVersion; }
    uint32_t GetMinimumRequiredVersion() const { return m_unMinimumRequiredVersion; }
    bool SupportsDominantHandSetting() const { return m_bSupportsDominantHandSetting; }
    /// Such a manifest only lists default bindings, for the runtime's legacy actions.
    bool IsLegacyBindingManifest() const { return m_bLegacyBindingManifest; }

private:
    void Load(const Json::Value& root, const std::string& sFolder, const std::string& sLanguage);

    std::vector<CInputActionSet> m_actionSets;
    std::vector<DefaultBinding_t> m_defaultBindings;
    std::vector<ActionManifestOption_t> m_options;
    std::set<std::string> m_interactionProfiles;
    uint32_t m_unVersion = 0;
    uint32_t m_unMinimumRequiredVersion = 0;
    EActionBindingCategory m_eCategory = ActionBindingCategory_Unknown;
    bool m_bSupportsDominantHandSetting = false;
    bool m_bLegacyBindingManifest = false;
};
