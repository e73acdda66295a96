#pragma once

#include "tandril/deviceenums.h"
#include "vrcommon/input/actionbindingcategory.h"
#include "vrcommon/input/bindingfilter.h"

class CInputActionManifest;

inline constexpr char k_pchLegacyActionSet[] = "/actions/legacy";
inline constexpr char k_pchLegacyMirroredActionSet[] = "/actions/legacy_mirrored";

/// One way in which an action is fed. Paths are spelt as in the binding file, whatever their case.
struct ActionBinding_t {
    /// Only the inputs of "sources" were checked against the manifest: any other binding may name
    /// an action that does not exist or has another type.
    std::string sAction;
    std::string sActionSet;
    std::string sDevicePath;    ///< "/user/hand/left". A chord has that of its first input.
    std::string sComponentPath; ///< "/input/trigger".
    std::string sMode;  ///< The source's, or "chord", "haptic", "pose", "skeleton", "eyetracking".
    std::string sInput; ///< "click", "position", ...
    /// One per axis of the action: the full path of a component, or a filter's output path.
    std::vector<std::string> sources;

    /// Chords only: the full paths of the sources that it combines, and the names of the filters
    /// between those and the chord.
    std::vector<std::string> chordSourcePaths;
    std::set<std::string> feedingFilters;
};

/// Shows how far a long press has come.
struct ProgressIcon_t {
    std::string sIcon;
    std::string sProgressPath; ///< A filter's output path.
    std::string sActionPath;
};

/// A binding file, fitted to the devices that are connected: how the components of one controller
/// type drive the actions of one application.
class CActionBindingConfig {
public:
    using Options = std::map<std::string, Json::Value>;

    /// Only components that exist at this moment are bound, so parse again when devices change.
    /// With the left hand dominant, the sources, chords and haptics of the two hands change places.
    /// On failure psError, which may be null, says why, and the configuration is of no use.
    bool ParseJson(const Json::Value& root, const Json::Value& inputProfile,
                   const CInputActionManifest& manifest, vr::ETrackedControllerRole eDominantHand,
                   std::string* psError);

    const std::string& GetControllerType() const { return m_sControllerType; }
    const std::string& GetName() const { return m_sName; }
    const std::string& GetDescription() const { return m_sDescription; }
    const std::string& GetAppKey() const { return m_sAppKey; }
    uint32_t GetActionManifestVersion() const { return m_unActionManifestVersion; }
    /// As the file says, else judged from its content.
    EActionBindingCategory GetCategory() const { return m_eCategory; }
    /// Those that the file sets, whether the manifest declares them or not.
    const Options& GetOptions() const { return m_options; }

    // For a file that is adapted to another controller type. The bindings stay as they are.
    void SetControllerType(std::string sType) { m_sControllerType = std::move(sType); }
    void SetName(std::string sName) { m_sName = std::move(sName); }
    void SetOption(const std::string& sName, Json::Value value) {
        m_options[sName] = std::move(value);
    }

    const std::vector<ActionBinding_t>& GetBindings() const { return m_bindings; }
    /// In an order in which they can be evaluated.
    const std::vector<BindingFilter_t>& GetFilters() const { return m_filters; }
    const std::vector<ProgressIcon_t>& GetProgressIcons() const { return m_progressIcons; }

private:
    friend class CActionBindingConfigLoader;

    std::string m_sControllerType;
    std::string m_sName;
    std::string m_sDescription;
    std::string m_sAppKey;
    uint32_t m_unActionManifestVersion = 0;
    EActionBindingCategory m_eCategory = ActionBindingCategory_Unknown;
    Options m_options;
    std::vector<ActionBinding_t> m_bindings;
    std::vector<BindingFilter_t> m_filters;
    std::vector<ProgressIcon_t> m_progressIcons;
};

/// Whether a source in that mode has such an input that is either on or off.
bool IsValidChordInputForMode(std::string_view svMode, std::string_view svInput);
