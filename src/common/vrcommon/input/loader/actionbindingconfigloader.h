#pragma once

#include "vrcommon/input/actionbindingconfig.h"
#include "vrcommon/input/inputpaths.h"
#include "vrcommon/input/loader/chordbinding.h"
#include "vrcommon/input/loader/handflip.h"
#include "vrcommon/input/loader/simulatedactions.h"

struct CInputActionSet;

/// The option that gives both hands of a legacy application the same actions.
inline constexpr char k_pchMirrorActionsOption[] = "mirror_actions";

/// One load of a binding file into a configuration. A flaw in the file ends in FailLoad.
///
/// It walks the file. Modes are in bindingmodes.h, the sections that bind a component as it is in
/// componentsections.h.
class CActionBindingConfigLoader {
public:
    /// The configuration has its controller type already. All must outlive the loader.
    CActionBindingConfigLoader(const Json::Value& root, const Json::Value& inputProfile,
                               const CInputActionManifest& manifest,
                               vr::ETrackedControllerRole eDominantHand,
                               CActionBindingConfig& config);

    void Load();

    const Json::Value& GetInputProfile() const { return m_inputProfile; }
    const std::string& GetControllerType() const { return m_config.m_sControllerType; }
    bool IsAvailable(std::string_view svPath) const {
        return IsDevicePathAvailable(m_devices, svPath);
    }
    std::string FilterInputSourceName(const std::string& sPath) const {
        return m_handFlip.FilterInputSourceName(sPath);
    }

    /// The file's value, else the manifest's default. False unless the manifest declares it.
    bool GetOptionBool(const std::string& sName) const;
    CSimulatedActionBase* FindSimulatedAction(const std::string& sPath) const;

    bool FilterExists(const std::string& sName) const { return m_filterIndices.contains(sName); }
    /// Returns the name to read it by. An equal filter is shared; when a different one has the
    /// name, a number is appended.
    std::string AddFilter(const std::string& sActionSet, BindingFilter_t filter);
    void AddBinding(ActionBinding_t binding) { m_config.m_bindings.push_back(std::move(binding)); }
    void AddProgressIcon(ProgressIcon_t icon) {
        m_config.m_progressIcons.push_back(std::move(icon));
    }

private:
    void ParseOptions();
    void ParseSimulatedActions();
    bool AreOptionsMet(const CInputActionSet& set) const;
    void ParseActionSet(const std::string& sActionSet, const Json::Value& sections);
    void ParseSourcesAndChords(const std::string& sActionSet, const Json::Value& sections);
    std::optional<BindingSource_t> ParseSource(const std::string& sActionSet, int nNumber,
                                               const Json::Value& entry) const;
    std::vector<InputBinding_t> CollectInputs(const BindingSource_t& source,
                                              const Json::Value& entry);
    void AddInputBinding(std::vector<InputBinding_t>& inputs, InputBinding_t input);
    void BindInput(const BindingSource_t& source, const InputBinding_t& input);
    void RecordSourceBinding(const BindingSource_t& source, const InputBinding_t& input,
                             std::vector<std::string> sourcePaths);
    EActionBindingCategory DetermineCategory() const;

    const Json::Value& m_root;
    const Json::Value& m_inputProfile;
    const CInputActionManifest& m_manifest;
    CActionBindingConfig& m_config;
    const CHandFlip m_handFlip;
    const DevicePathAvailability_t m_devices;

    std::map<std::string, std::unique_ptr<CSimulatedActionBase>> m_simulatedActionsByPath;
    std::map<std::string, size_t> m_filterIndices;
    std::vector<ChordBinding_t> m_chords; ///< Of the action set being read.
    size_t m_unInputCount = 0;
    size_t m_unLegacyInputCount = 0;
};
