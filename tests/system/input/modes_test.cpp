/*
 * Runs a table of binding modes, and a test of set priorities, against the simulated controllers.
 * Load joins the binding sections into one manifest and one binding file, Move sends component
 * changes, and WaitForActions keeps updating until the text from Read equals the expected one.
 * Results are compared as text, so the scripts must follow Read's order and number format exactly.
 */
#include "system/input/inputapplication.h"
#include "vrcore/strings.h"

#include <algorithm>
#include <map>

using namespace vr;
using support::WaitFor;

namespace {

/// Every set has these actions, in this order.
struct ActionName_t {
    const char* pchName;
    const char* pchType;
};
// Read reports in this order, so a script has to say "a v2=0,-1" and not "v2=0,-1 a".
constexpr ActionName_t k_actions[] = {{"a", "boolean"},  {"b", "boolean"},  {"c", "boolean"},
                                      {"v1", "vector1"}, {"w1", "vector1"}, {"v2", "vector2"}};

/// A path without a hand is on the right one; "L/" puts it on the left. "@a" is action "a" of the
/// set that the source is in.
std::string ComponentPath(const std::string& sPath) {
    // "L/a" becomes "/user/hand/left/input/a" and "a" becomes "/user/hand/right/input/a".
    return sPath.starts_with("L/") ? "/user/hand/left/input/" + sPath.substr(2)
                                   : "/user/hand/right/input/" + sPath;
}

/// "click=@a touch=@b" become the inputs of a source.
std::string Source(const std::string& sPath, const std::string& sMode, const std::string& sInputs,
                   const std::string& sParameters = "") {
    std::vector<std::string> inputs;
    // Each word needs an "=", since both sides are used unchecked. "click=@a" becomes "click":
    // {"output": "@a"}, and the "@" stays until Load replaces it.
    for (const std::string& sInput : SplitString(sInputs, ' ')) {
        const std::vector<std::string> sides = SplitString(sInput, '=');
        inputs.push_back(
            FormatString(R"("%s": {"output": "%s"})", sides[0].c_str(), sides[1].c_str()));
    }
    // The parameters are pasted in as JSON members, so they come with their own quotes but without
    // braces; an empty text gives an empty object.
    return FormatString(R"({"path": "%s", "mode": "%s", "inputs": {%s}, "parameters": {%s}})",
                        ComponentPath(sPath).c_str(), sMode.c_str(),
                        JoinStrings(inputs, ", ").c_str(), sParameters.c_str());
}

struct Case_t {
    // Must be unique: it is the key under which the test collects the sections, and a duplicate
    // would overwrite the earlier binding.
    const char* pchSet;
    std::string sBinding; ///< The members of the set's section.
    /// Steps apart by "|": the components that change, then the actions that are not 0 once
    /// the application has seen the change.
    const char* pchScript;
};

/// Every case has an action set of its own, so that one binding file serves them all.
const std::vector<Case_t>& GetCases() {
    // Components keep their values between steps and the cases share the controllers, so each
    // script ends with everything back at 0. "held" has a long double press delay, so that the
    // second press still counts as a double one after the waits between steps. In "toggle",
    // releasing leaves "a" on and only the second press clears it. In "chord", "c" needs both
    // buttons and goes off as soon as one is released.
    static const std::vector<Case_t> s_cases = {
        {"held",
         R"("sources": [)" +
             Source("a", "button", "held=@a double=@b", R"("double_press_delay": 5)") + "]",
         "a/click=1 > a | a/click=0 > | a/click=1 > a b | a/click=0 >"},
        {"long",
         R"("sources": [)" +
             Source("b", "button", "long=@c held=@a", R"("long_press_delay": 0.05)") + "]",
         "b/click=1 > a c | b/click=0 >"},
        {"toggle", R"("sources": [)" + Source("b", "toggle_button", "click=@a") + "]",
         "b/click=1 > a | b/click=0 > a | b/click=1 > | b/click=0 >"},
        {"trigger", R"("sources": [)" + Source("trigger", "trigger", "pull=@v1 click=@a") + "]",
         "trigger/value=0.5 > v1=0.5 | trigger/value=1 trigger/click=1 > a v1=1 | "
         "trigger/value=0 trigger/click=0 >"},
        {"joystick",
         R"("sources": [)" + Source("thumbstick", "joystick", "position=@v2 click=@a") + "]",
         "thumbstick/x=1 > v2=1,0 | thumbstick/x=0 thumbstick/y=-1 thumbstick/click=1 > a v2=0,-1 "
         "| thumbstick/y=0 thumbstick/click=0 >"},
        {"trackpad",
         R"("sources": [)" + Source("L/thumbstick", "trackpad", "position=@v2 touch=@a click=@b") +
             "]",
         "L/thumbstick/touch=1 L/thumbstick/x=-1 > a v2=-1,0 | L/thumbstick/click=1 > a b v2=-1,0 "
         "| L/thumbstick/click=0 L/thumbstick/touch=0 L/thumbstick/x=0 >"},
        // Two inputs of one source that both feed a number.
        {"dpad",
         R"("sources": [)" + Source("thumbstick", "dpad", "north=@v1 south=@w1 east=@a") + "]",
         "thumbstick/y=1 > v1=1 | thumbstick/y=-1 > w1=1 | thumbstick/y=0 thumbstick/x=1 > a | "
         "thumbstick/x=0 >"},
        {"scroll",
         R"("sources": [)" +
             Source("thumbstick", "scroll", "scroll=@v2", R"("scroll_mode": "discrete")") + "]",
         "thumbstick/y=-0.6 > v2=0,-1 | thumbstick/y=0 >"},
        {"chord",
         R"("sources": [)" + Source("a", "button", "click=@a") + "," +
             Source("L/a", "button", "click=@b") +
             R"(], "chords": [{"output": "@c", "inputs": [["/user/hand/right/input/a", "click"],
                                                          ["/user/hand/left/input/a", "click"]]}])",
         "a/click=1 > a | L/a/click=1 > a b c | a/click=0 > b | L/a/click=0 >"},
    };
    return s_cases;
}

/// The test's process as an application with many action sets, all bound in one file.
class ActionModes : public InputApplication {
protected:
    void SetUp() override {
        InputApplication::SetUp();
        Become(VRApplication_Scene);
    }

    /// Writes the manifest and the binding, and returns when the first action is bound.
    void Load(const std::map<std::string, std::string>& sections) {
        std::vector<std::string> sets, actions, bindings;
        for (const auto& [sSet, sBinding] : sections) {
            const std::string sPrefix = "/actions/" + sSet;
            sets.push_back(FormatString(R"({"name": "%s"})", sPrefix.c_str()));
            // Every set declares all six actions, bound or not, so that Read can ask for each of
            // them in any set.
            for (const auto& [pchName, pchType] : k_actions)
                actions.push_back(FormatString(R"({"name": "%s/in/%s", "type": "%s"})",
                                               sPrefix.c_str(), pchName, pchType));
            // In the set "chord", "@c" becomes "/actions/chord/in/c". Each "@" is replaced, so a
            // section cannot use that character for anything else.
            bindings.push_back(
                FormatString(R"("%s": {%s})", sPrefix.c_str(),
                             StringReplaceAll(sBinding, "@", sPrefix + "/in/").c_str()));
        }
        support::WriteFile(TempPath("modes.json"),
                           FormatString(R"({"controller_type": "lumetra_controller",
                                            "bindings": {%s}})",
                                        JoinStrings(bindings, ", ").c_str()));
        support::WriteFile(
            TempPath("actions.json"),
            FormatString(R"({"default_bindings": [{"controller_type": "lumetra_controller",
                                                   "binding_url": "modes.json"}],
                             "action_sets": [%s], "actions": [%s]})",
                         JoinStrings(sets, ", ").c_str(), JoinStrings(actions, ", ").c_str()));
        ASSERT_EQ(Input().SetActionManifestPath(TempPath("actions.json").c_str()),
                  VRInputError_None);
        // The map is sorted, so this is the first set by name: "chord" for the table, "low" for
        // the priority test. That set must bind "a", or the wait below runs out, and the map must
        // not be empty.
        const std::string sFirst = "/actions/" + sections.begin()->first + "/in/a";
        ASSERT_TRUE(WaitFor([&] {
            // The set has to be activated in each try, because the action data only changes with
            // an update.
            Activate({{sections.begin()->first, 0}});
            return Digital(sFirst).bActive;
        })) << "no binding for "
            << sFirst;
    }

    /// Each set with its priority.
    static void Activate(const std::vector<std::pair<std::string, int32_t>>& sets) {
        std::vector<ActiveActionSet_t> active;
        for (const auto& [sSet, nPriority] : sets)
            active.push_back({.ulActionSet = Handle("/actions/" + sSet), .nPriority = nPriority});
        // The size is that of one element; the number of sets goes separately.
        ASSERT_EQ(Input().UpdateActionState(active.data(), sizeof(ActiveActionSet_t),
                                            uint32_t(active.size())),
                  VRInputError_None);
    }

    /// "a/click=1 L/thumbstick/x=0.5", each hand's changes in one request.
    void Move(const std::string& sChanges) {
        std::map<TrackedDeviceIndex_t, std::string> requests;
        for (const std::string& sChange : SplitString(TrimString(sChanges), ' ')) {
            const bool bLeft = sChange.starts_with("L/");
            // "L/a/click=1" loses its "L/" and splits into "a/click" and "1".
            const std::vector<std::string> sides = SplitString(sChange.substr(bLeft ? 2 : 0), '=');
            // The first change for a hand creates an empty request, which is how the next
            // statement knows to begin with "input". "thumbstick/y=0 thumbstick/x=1" ends up as
            // "input /input/thumbstick/y 0 /input/thumbstick/x 1".
            std::string& sRequest = requests[bLeft ? k_unLeftHand : k_unRightHand];
            sRequest +=
                (sRequest.empty() ? "input" : "") + (" /input/" + sides[0]) + " " + sides[1];
        }
        for (const auto& [unDevice, sRequest] : requests)
            ASSERT_EQ(DebugRequest(unDevice, sRequest), "ok") << sRequest;
    }

    /// The actions of the set that are not 0: "a v2=0.5,0".
    static std::string Read(const std::string& sSet) {
        std::vector<std::string> words;
        for (const auto& [pchName, pchType] : k_actions) {
            const PathHandle_t ulAction = Handle("/actions/" + sSet + "/in/" + pchName);
            if (std::string_view(pchType) == "boolean") {
                if (Digital("/actions/" + sSet + "/in/" + pchName).bState)
                    words.push_back(pchName);
                continue;
            }
            // Zeroed first, so that a component which the call does not fill in reads as 0.
            AnalogActionData_t data{};
            EXPECT_EQ(Input().GetAnalogActionData(ulAction, &data, sizeof(data), 0),
                      VRInputError_None);
            if (data.x == 0 && data.y == 0)
                continue;
            // Adding 0.0f turns a negative zero into a plain one, which would otherwise print as
            // "-0" and fail the comparison. Two significant digits hide small rounding errors.
            std::string sValue = FormatString("%s=%.2g", pchName, data.x + 0.0f);
            if (std::string_view(pchType) == "vector2")
                sValue += FormatString(",%.2g", data.y + 0.0f);
            words.push_back(sValue);
        }
        return JoinStrings(words, " ");
    }

    /// Updates until the set's actions are as expected, or the deadline passes.
    static std::string WaitForActions(const std::vector<std::pair<std::string, int32_t>>& sets,
                                      const std::string& sExpected) {
        // Lives outside the lambda so that after a timeout the caller gets the last text seen, and
        // its comparison shows what was wrong. That is also why the result of the wait is dropped.
        std::string sSeen;
        (void)WaitFor([&] {
            Activate(sets);
            sSeen.clear();
            // With two sets the texts are joined by " ; ", so "b ; a" means "b" in the first set
            // and "a" in the second.
            for (const auto& [sSet, nPriority] : sets)
                sSeen += (sSeen.empty() ? "" : " ; ") + Read(sSet);
            return sSeen == sExpected;
        });
        return sSeen;
    }
};

TEST_F(ActionModes, EachModeTurnsComponentsIntoActionsInTheApplication) {
    std::map<std::string, std::string> sections;
    for (const Case_t& test : GetCases())
        sections[test.pchSet] = test.sBinding;
    Load(sections);

    for (const Case_t& test : GetCases()) {
        for (const std::string& sStep : SplitString(test.pchScript, '|')) {
            const std::vector<std::string> sides = SplitString(sStep, '>');
            // Sent once per step and not from within the polling, since modes such as "toggle" and
            // "held" depend on the number of presses.
            Move(sides[0]);
            // A step such as "a/click=0 >" expects no action at all, and may have nothing after
            // the ">".
            const std::string sExpected(TrimString(sides.size() > 1 ? sides[1] : ""));
            EXPECT_EQ(WaitForActions({{test.pchSet, 0}}, sExpected), sExpected)
                << "at \"" << sStep << "\" of " << test.pchSet;
        }
    }
}

TEST_F(ActionModes, AHigherSetTakesTheInputsOfALowerOne) {
    // Both sets bind the right hand's "a" button, but only "low" binds "b", so "b" must get
    // through whichever set has priority.
    const std::string sButtons = R"("sources": [)" + Source("a", "button", "click=@a") + "," +
                                 Source("b", "button", "click=@b") + "]";
    Load(
        {{"low", sButtons}, {"menu", R"("sources": [)" + Source("a", "button", "click=@a") + "]"}});
    Move("a/click=1 b/click=1");
    // "menu" is higher and takes the "a" button, which leaves "low" with "b" alone.
    EXPECT_EQ(WaitForActions({{"low", 0}, {"menu", 1}}, "b ; a"), "b ; a");
    // With the priorities swapped "low" gets both buttons and "menu" nothing, hence the text that
    // ends after the separator.
    EXPECT_EQ(WaitForActions({{"low", 1}, {"menu", 0}}, "a b ; "), "a b ; ");
    EXPECT_EQ(WaitForActions({{"low", 0}}, "a b"), "a b");
    Move("a/click=0 b/click=0");
}

} // namespace
