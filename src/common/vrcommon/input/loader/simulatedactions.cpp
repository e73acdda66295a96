/*
 * Lets a plain button stand in for an analog legacy input. Create builds the right kind of action
 * from its JSON entry and parses it, AddSource collects the bindings that drive it, and Build then
 * turns them into constant filters and ordinary bindings on the loader. Build must therefore come
 * after the sources have been added. Errors in an entry end the load, while a missing output or a
 * source from another action set is logged and skipped.
 */
#include "vrcommon/input/loader/simulatedactions.h"

#include "vrcommon/input/loader/actionbindingconfigloader.h"
#include "vrcommon/input/loader/strictjson.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <utility>

namespace {

// Takes the binding by value: the copy keeps the other settings of the source, such as its action
// set, and gets a new action and new inputs.
void Rebind(CActionBindingConfigLoader& loader, ActionBinding_t binding, std::string sAction,
            std::vector<std::string> sources) {
    binding.sAction = std::move(sAction);
    binding.sources = std::move(sources);
    loader.AddBinding(std::move(binding));
}

/// Touches and presses the legacy trackpad at a fixed position.
class CSimulatedTrackpadClick final : public CSimulatedActionBase {
public:
    void Build(CActionBindingConfigLoader& loader) override {
        // The mirrored set has one axis without a hand in its name, so an output hand is required
        // just for the other set.
        const bool bMirrored = m_sActionSet == k_pchLegacyMirroredActionSet;
        if (!bMirrored && m_sOutputHand.empty()) {
            LogInfo("Skipping simulated trackpad action %s(%d) because it doesn't have an output "
                    "hand\n",
                    m_sName.c_str(), m_unId);
            return;
        }

        // For the hand "left" this gives "<set>/in/left_axis0", and for the mirrored set
        // "<set>/in/axis0". The suffixes for value, press and touch are added below.
        const std::string sAxis =
            m_sActionSet + "/in/" + (bMirrored ? "" : m_sOutputHand + "_") + "axis0";
        // Taking the list out of the member leaves it empty, so a second call to Build does not
        // add the same bindings again.
        for (const ActionBinding_t& source : std::exchange(m_sources, {})) {
            const std::string sFilter = AddConstantFilter(loader, "fake_trackpad_click_", source,
                                                          {{"x", "x"}, {"y", "y"}}, m_position);
            // Only the position comes from the filter. Press and touch follow the physical source
            // directly.
            Rebind(loader, source, sAxis + "_value",
                   {MakeFilterOutputPath(sFilter, "x"), MakeFilterOutputPath(sFilter, "y")});
            Rebind(loader, source, sAxis + "_press", source.sources);
            Rebind(loader, source, sAxis + "_touch", source.sources);
        }
    }

private:
    bool Parse(const Json::Value& entry, const CActionBindingConfigLoader& loader,
               std::string& sError) override {
        // The base goes first and its failure ends the parse, so its message is not replaced by a
        // later one.
        if (!CSimulatedActionBase::Parse(entry, loader, sError))
            return false;
        m_sOutputHand = JsonGetString(entry, "output");
        if (!m_sOutputHand.empty() && m_sOutputHand != "left" && m_sOutputHand != "right") {
            sError = "Invalid output hand " + m_sOutputHand;
            return false;
        }
        m_position["on/x"] = JsonGetFloat(entry, "position_x");
        m_position["on/y"] = JsonGetFloat(entry, "position_y");
        // The choice depends on a loader option, so the options must be known before the action is
        // parsed. AddSource later compares against this set.
        m_sActionSet = loader.GetOptionBool(k_pchMirrorActionsOption) ? k_pchLegacyMirroredActionSet
                                                                      : k_pchLegacyActionSet;
        return true;
    }

    std::string m_sOutputHand;
    Json::Value m_position; ///< As the parameters of a constant filter.
};

/// Pulls a scalar action all the way.
class CSimulatedTriggerPull final : public CSimulatedActionBase {
public:
    void Build(CActionBindingConfigLoader& loader) override {
        if (m_sOutput.empty()) {
            LogInfo("Skipping simulated trigger action %s(%d) because it doesn't have an output "
                    "action\n",
                    m_sName.c_str(), m_unId);
            return;
        }
        for (const ActionBinding_t& source : std::exchange(m_sources, {})) {
            const std::string sFilter =
                AddConstantFilter(loader, "fake_trigger_", source, {{"x", "x"}}, {});
            Rebind(loader, source, m_sOutput, {MakeFilterOutputPath(sFilter, "x")});
        }
    }

private:
    bool Parse(const Json::Value& entry, const CActionBindingConfigLoader& loader,
               std::string& sError) override {
        m_sOutput = JsonGetString(entry, "output");
        // The set is the output path without its last two parts: "/actions/main/in/jump" gives
        // "/actions/main". It has to be known before AddSource is called.
        m_sActionSet = StripFilename(StripFilename(m_sOutput));
        return CSimulatedActionBase::Parse(entry, loader, sError);
    }

    std::string m_sOutput;
};

// Expects the type in lower case, as Create passes it. FailLoad does not return, so no value is
// needed after it.
std::unique_ptr<CSimulatedActionBase> MakeSimulatedAction(const std::string& sType) {
    if (sType.empty())
        FailLoad("simulated action does not have a type");
    if (sType == "fake_trigger")
        return std::make_unique<CSimulatedTriggerPull>();
    if (sType == "fake_trackpad_click")
        return std::make_unique<CSimulatedTrackpadClick>();
    FailLoad("simulated action had unknown type '%s'", sType.c_str());
}

} // namespace

// The caller owns the result, which is never null: the other ways out go through FailLoad.
std::unique_ptr<CSimulatedActionBase>
CSimulatedActionBase::Create(const Json::Value& entry, const CActionBindingConfigLoader& loader) {
    if (!entry.isObject())
        FailLoad("simulated action is not an object");
    auto pAction = MakeSimulatedAction(StringToLower(JsonGetString(entry, "type")));

    std::string sError;
    if (pAction->Parse(entry, loader, sError))
        return pAction;
    // The base reads the name before it checks the ID, so even a rejected action can usually be
    // named in the message.
    if (pAction->m_sName.empty())
        FailLoad("Unnamed simulated action failed to parse: %s", sError.c_str());
    FailLoad("Simulated action %s failed to parse: %s", pAction->m_sName.c_str(), sError.c_str());
}

// An ID of 0 counts as missing. The ID must be set because it goes into the path and the filter
// names.
bool CSimulatedActionBase::Parse(const Json::Value& entry, const CActionBindingConfigLoader&,
                                 std::string& sError) {
    m_sName = JsonGetString(entry, "name");
    m_unId = JsonGetUint32(entry, "id");
    if (m_unId == 0)
        sError = "ID not specified";
    return m_unId != 0;
}

std::string CSimulatedActionBase::GetPath() const {
    return "/simactions/" + std::to_string(m_unId);
}

void CSimulatedActionBase::AddSource(ActionBinding_t source) {
    // Exactly one source remains, so front() is valid here and in AddConstantFilter. Further
    // sources of the binding are dropped.
    source.sources.resize(1);
    // The filter is added to the action's own set, so a binding from another set cannot use it.
    if (source.sActionSet != m_sActionSet) {
        LogInfo("Refusing to add binding to %s from a sim action in %s and a mode in %s\n",
                source.sources.front().c_str(), m_sActionSet.c_str(), source.sActionSet.c_str());
        return;
    }
    m_sources.push_back(std::move(source));
}

// The source serves as the "enable" input, so the constant depends on the button. Its path is part
// of the filter name to keep several sources of one action apart: ID 7 with
// "/user/hand/left/input/a" gives "fake_trigger_7_user_hand_left_input_a". Callers build output
// paths from the name that the loader returns.
std::string CSimulatedActionBase::AddConstantFilter(CActionBindingConfigLoader& loader,
                                                    const char* pchPrefix,
                                                    const ActionBinding_t& source,
                                                    BindingFilter_t::Slots outputs,
                                                    Json::Value parameters) const {
    const std::string& sSwitch = source.sources.front();
    return loader.AddFilter(m_sActionSet, {.sName = pchPrefix + std::to_string(m_unId) +
                                                    StringReplaceAll(sSwitch, "/", "_"),
                                           .eType = FilterType_ScalarConstant,
                                           .inputs = {{"enable", sSwitch}},
                                           .outputs = std::move(outputs),
                                           .parameters = std::move(parameters)});
}
