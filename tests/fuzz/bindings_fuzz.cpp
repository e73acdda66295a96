// An application's action manifest and a binding file for it, as an application or the user's
// folder gives them, parsed against two connected wands. The input is the manifest, then after a
// line "#binding" the binding file, then after a line "#profile" the wand's input profile if the
// input brings its own.

#include "fuzz/support/fuzzinput.h"
#include "fuzz/support/serverinterfaces.h"
#include "support/wand/wand.h"
#include "vrcommon/input/actionbindingconfig.h"
#include "vrcommon/input/inputactionmanifest.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <cstdlib>

namespace {

/// The server's paths and properties, with the components of a wand in each hand.
class CWands : public fuzz::CServerInterfaces {
public:
    CWands() {
        for (const auto& [unDevice, pchHand] :
             {std::pair{1u, "/user/hand/left"}, {2u, "/user/hand/right"}})
            support::AddWand(m_propertyAccessor, m_pathManager, m_paths, AddDevice(unDevice),
                             pchHand);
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
    const Json::Value profile = Parse(binding.size() > 1 ? binding[1] : support::k_pchWandProfile);
    for (const auto eHand :
         {vr::TrackedControllerRole_RightHand, vr::TrackedControllerRole_LeftHand}) {
        CActionBindingConfig config;
        if (config.ParseJson(Parse(binding[0]), profile, manifest, eHand, nullptr))
            CheckEvaluationOrder(config);
    }
    return 0;
}
