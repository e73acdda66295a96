// An application's action manifest and a binding file for it, as an application or the user's
// folder gives them, parsed against two connected wands. The input is the manifest, then after a
// line "#binding" the binding file, then after a line "#profile" the wand's input profile if the
// input brings its own.

#include "fuzz/support/fuzzinput.h"
#include "fuzz/support/serverinterfaces.h"
#include "vrcommon/input/actionbindingconfig.h"
#include "vrcommon/input/inputactionmanifest.h"
#include "vrcommon/sharedstate/inputvalue.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr char k_pchWandProfile[] = R"({"controller_type": "wand",
  "mirror_mappings": [["/user/hand/left/input/b", "/user/hand/right/input/a"]],
  "input_source": {
    "/input/stick": {"type": "joystick"}, "/input/pad": {"type": "trackpad"},
    "/input/grip": {"type": "trigger"}, "/input/finger": {}, "/input/trigger": {},
    "/input/pinch": {"type": "pinch", "capsense_source": "/input/finger",
                     "value_source": "/input/trigger", "force_source": "/input/pad"},
    "/output/haptic": {"type": "vibration"}}})";

/// The server's paths and properties, with the components of a wand in each hand.
class CWands : public fuzz::CServerInterfaces {
public:
    CWands() {
        AddWand(1, "/user/hand/left");
        AddWand(2, "/user/hand/right");
    }

private:
    void AddWand(vr::TrackedDeviceIndex_t unDevice, const std::string& sHand) {
        const auto ulDevice = AddDevice(unDevice);
        m_propertyAccessor.SetString(ulDevice, vr::Prop_ControllerType_String, "wand");
        m_pathManager.SetAliasPath(m_paths.ToHandle(sHand), vr::k_ulRootPathContainer, ulDevice);
        const auto add = [&](const std::string& sPath, vr::EInputValueType eType,
                             vr::PropertyTypeTag unTag = vr::k_unInputValuePropertyTag) {
            m_paths.Set(ulDevice, sPath, InputValue_t{.ulFullPath = 3, .eType = eType}, unTag);
        };
        for (const char* pchName :
             {"a/click", "a/touch", "b/click", "trigger/click", "stick/click", "pad/touch"})
            add(std::string("/input/") + pchName, vr::InputValueType_Boolean);
        for (const char* pchName : {"trigger/value", "grip/value", "grip/force", "stick/x",
                                    "stick/y", "pad/x", "pad/y", "pad/force", "finger"})
            add(std::string("/input/") + pchName, vr::InputValueType_Scalar);
        add("/pose/raw", vr::InputValueType_Pose);
        add("/eyetracking", vr::InputValueType_EyeTracking);
        add("/output/haptic", vr::InputValueType_Unknown, vr::k_unHapticVibrationPropertyTag);
        add("/input/skeleton/right", vr::InputValueType_Unknown, vr::k_unSkeletonPropertyTag);
    }
};

Json::Value Parse(std::string_view svText) {
    Json::Value value;
    Json_ParseString(svText, value);
    return value;
}

/// A filter reads only those before it, and bindings only filters that exist.
void CheckEvaluationOrder(const CActionBindingConfig& config) {
    const auto& filters = config.GetFilters();
    const auto indexOf = [&](std::string_view svPath) -> std::optional<size_t> {
        const auto output = SplitFilterOutputPath(svPath);
        if (!output)
            return std::nullopt;
        const auto it = std::find_if(filters.begin(), filters.end(), [&](const auto& filter) {
            return filter.sName == output->svFilter;
        });
        return static_cast<size_t>(it - filters.begin());
    };
    for (size_t i = 0; i < filters.size(); ++i) {
        for (const auto& [sSlot, sInput] : filters[i].inputs) {
            if (const auto unFeeder = indexOf(sInput); unFeeder && *unFeeder >= i)
                std::abort();
        }
    }
    for (const ActionBinding_t& binding : config.GetBindings()) {
        for (const std::string& sSource : binding.sources) {
            if (const auto unFeeder = indexOf(sSource); unFeeder && *unFeeder >= filters.size())
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t unSize) {
    static const CWands s_wands;
    const auto parts = fuzz::SplitInput(fuzz::AsText(pData, unSize), "\n#binding\n");
    const auto binding = fuzz::SplitInput(parts.size() > 1 ? parts[1] : "", "\n#profile\n");

    CInputActionManifest manifest;
    if (!manifest.LoadFromJson(Parse(parts[0]), fuzz::Folders().TempPath(), "fr_FR", nullptr))
        return 0;
    const Json::Value profile = Parse(binding.size() > 1 ? binding[1] : k_pchWandProfile);
    for (const auto eHand :
         {vr::TrackedControllerRole_RightHand, vr::TrackedControllerRole_LeftHand}) {
        CActionBindingConfig config;
        if (config.ParseJson(Parse(binding[0]), profile, manifest, eHand, nullptr))
            CheckEvaluationOrder(config);
    }
    return 0;
}
