/*
 * Checks how a JSON binding file turns into bindings and the filters that feed them. A test puts
 * the file together with Source and InSet, has Parse load it into m_config, and compares the text
 * that Describe makes by following every binding back through its filters to the controller's
 * components. ParametersOf shows the filter settings that this text leaves out. Failures are read
 * from m_sError, and inputs that were dropped from a captured log. The last test sorts a few
 * handmade filters without any file.
 */
#include "vrcommon/input/actionbindingconfig.h"

#include "support/logcapture.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"
#include "wandfixture.h"

namespace {

// The types matter to the expected texts: a click bound to the boolean b is passed straight on,
// while the same click bound to v1 has to go through a scalar_constant. The options and action
// sets serve the tests of conditional loading and mirroring.
constexpr char k_pchManifest[] = R"({
  'options': [{'name': 'Extra', 'type': 'bool'}, {'name': 'mirror_actions', 'type': 'bool'}],
  'action_sets': [{'name': '/actions/with', 'required_options': ['Extra']},
                  {'name': '/actions/without', 'forbidden_options': ['Extra']},
                  {'name': '/actions/legacy_mirrored'}, {'name': '/actions/n'}],
  'actions': [{'name': '/actions/m/in/b', 'type': 'boolean'}, {'name': '/actions/m/in/v1', 'type': 'vector1'},
              {'name': '/actions/m/in/v2', 'type': 'vector2'}, {'name': '/actions/m/in/v3', 'type': 'vector3'},
              {'name': '/actions/legacy/in/b', 'type': 'boolean'}]})";

class BindingConfig : public WandFixture {
protected:
    BindingConfig() : WandFixture(k_pchManifest) {}

    /// Every binding as an expression down to the components, and then every haptic filter.
    std::string Describe() const {
        std::vector<std::string> lines;
        const auto& filters = m_config.GetFilters();
        for (const ActionBinding_t& binding : m_config.GetBindings()) {
            std::string sLine = GetFileName(binding.sAction) + " =";
            for (const std::string& sSource : binding.sources)
                sLine += " " + Expand(sSource, filters);
            lines.push_back(sLine);
        }
        // No binding reads a haptic filter, so it would go unnoticed without a line of its own.
        // Its output is a device path rather than a filter output, which is why it is expanded
        // against an empty list.
        for (const BindingFilter_t& filter : filters) {
            if (filter.eType == FilterType_TriggerHaptic)
                lines.push_back(Expand(filter.outputs.at(""), {}) + " = " +
                                Expand(filter.inputs.at(""), filters));
        }
        return JoinStrings(lines, "; ");
    }

    // Finds the first filter of the type, so with several of them the order in the config counts.
    // If there is none, the shared null value is returned; looking up a member of it gives null
    // again, and the expectation fails without a crash.
    const Json::Value& ParametersOf(EBindingFilterType eType) const {
        const auto it = std::ranges::find(m_config.GetFilters(), eType, &BindingFilter_t::eType);
        return it != m_config.GetFilters().end() ? it->parameters : Json::Value::nullSingleton();
    }

private:
    /// A filter may only read those before it, and only outputs that they declare.
    static std::string Expand(const std::string& sPath, std::span<const BindingFilter_t> filters) {
        const auto output = SplitFilterOutputPath(sPath);
        if (!output) {
            // Anything that is not a filter output is a device path.
            // "/user/hand/left/input/b/click" becomes "L/b/click" and
            // "/user/hand/right/input/a/click" becomes "a/click", so a path without a prefix
            // belongs to the right hand.
            const std::string sShort =
                StringReplaceAll(StringReplaceAll(sPath, "/input/", "/"), "/user/hand/left", "L");
            return StringReplaceAll(sShort, "/user/hand/right/", "");
        }
        const auto it = std::ranges::find(filters, output->svFilter, &BindingFilter_t::sName);
        const std::string sOutput(output->svOutput);
        // A path calls the main output "result", but the filter keeps it under an empty key. An
        // unknown filter or output turns into MISSING in the text, so that a broken link shows up
        // in the comparison.
        if (it == filters.end() || !it->outputs.contains(sOutput == "result" ? "" : sOutput))
            return "MISSING " + sPath;
        std::vector<std::string> inputs;
        // The span ends just before the current filter. Each step therefore sees fewer filters,
        // the recursion ends even if filters read each other in a circle, and a filter that reads
        // a later one is reported as MISSING.
        for (const auto& [sSlot, sInput] : it->inputs)
            inputs.push_back(Expand(sInput, {filters.begin(), it}));
        return GetFilterTypeName(it->eType) + ("(" + JoinStrings(inputs, ",") + ")") +
               (sOutput == "result" ? "" : "." + sOutput);
    }
};

TEST_F(BindingConfig, EveryModeIsBuiltFromTheComponentsThatExist) {
    struct Case_t {
        // The inputs are pairs of input and output separated by spaces, and the expected text is
        // what Describe returns. An empty expected text means that nothing may be bound, and
        // switches on the check of the log.
        const char *pchControl, *pchMode, *pchInputs, *pchParameters, *pchExpected;
    };
    // The first rows show how a button picks its component. The trigger is read through a
    // threshold on its value and gets a haptic filter; 'force_input' set to 'click' takes the
    // plain click instead, and a 'haptic_amplitude' of 0 drops the haptic. A 'touchy_click'
    // latches click with touch on a, but b falls back to its click. Parameters may be JSON values
    // or text, as 'TRUE', '0.5' and 1 show. Filters can also be chained: for the pad, a deadzone
    // of '10' and an exponent of 2 put the deadzone before the exponent.
    constexpr Case_t k_cases[] = {
        {"a", "button", "click=@b touch=@v1", "", "b = a/click; v1 = scalar_constant(a/touch).x"},
        {"a", "button", "click=@b", "'force_input': 'touch', 'haptic_amplitude': '0.5'",
         "b = a/touch; output/haptic = a/touch"},
        {"a", "button", "click=@b", "'touchy_click': 'TRUE'", "b = boolean_latch(a/click,a/touch)"},
        {"b", "button", "click=@b", "'touchy_click': true", "b = b/click"},
        {"a", "button", "click=@b long=@b", "",
         "b = boolean_button_press_state(a/click).single; b = "
         "boolean_button_press_state(a/click).long"},
        {"trigger", "button", "click=@b", "",
         "b = boolean_threshold(trigger/value); output/haptic = boolean_threshold(trigger/value)"},
        {"trigger", "button", "click=@b", "'force_input': 'click'", "b = trigger/click"},
        {"grip", "button", "click=@b", "'force_input': 'force', 'haptic_amplitude': 0",
         "b = boolean_threshold(grip/force)"},
        {"ball", "button", "click=@b", "'haptic_amplitude': 0",
         "b = boolean_threshold(ball/x,ball/y)"},
        {"trigger", "trigger", "click=@b pull=@v1 touch=@b", "",
         "b = trigger/click; v1 = trigger/value; b = boolean_threshold(trigger/value)"},
        {"finger", "trigger", "pull=@v1", "", "v1 = finger"},
        {"grip", "force_sensor", "force=@v1", "", "v1 = grip/force"},
        {"a", "toggle_button", "click=@v1 touch=@b", "",
         "v1 = scalar_constant(boolean_toggle(a/click)).x; b = boolean_toggle(a/touch)"},
        {"stick", "joystick", "click=@b", "'sticky_click': 1",
         "b = boolean_latch(stick/click,boolean_threshold(stick/x,stick/y))"},
        {"stick", "joystick", "position_y=@v1", "'maxzone_pct': 1, 'exponent': 1.0",
         "v1 = joystick_settings(stick/x,stick/y).y"},
        {"pad", "trackpad", "position=@v2", "'invert': 'y'",
         "v2 = pad/x scalar_scaleandoffset(pad/y)"},
        {"pad", "trackpad", "position_x=@v1", "'deadzone_pct': '10', 'exponent': 2",
         "v1 = exponent(deadzone(pad/x,pad/y).x,deadzone(pad/x,pad/y).y).x"},
        {"pad", "dpad_touch", "north=@v1 south=@v1", "",
         "v1 = scalar_constant(dpad(pad/touch,pad/x,pad/y).north).x; v1 = "
         "scalar_constant(dpad(pad/touch,pad/x,pad/y).south).x"},
        {"pad", "dpad", "east=@b", "'haptic_amplitude': 0",
         "b = dpad(boolean_threshold(pad/force),pad/x,pad/y).east"},
        {"stick", "dpad", "west=@b", "",
         "b = "
         "dpad(joystick_settings(stick/x,stick/y).x,joystick_settings(stick/x,stick/y).y).west"},
        {"ball", "scroll", "scroll=@v2", "",
         "v2 = trackpad_scroll(ball/x,ball/y).x trackpad_scroll(ball/x,ball/y).y; output/haptic = "
         "trackpad_scroll(ball/x,ball/y).haptic"},
        {"grip", "grab", "grab=@b", "", "b = grab_value_and_force(grip/force,grip/value)"},
        {"pinch", "grab", "grab=@b", "",
         "b = grab_value_and_force(finger,pad/touch,pad/force,trigger/value)"},
        {"b", "scalar_constant", "value=@v3", "",
         "v3 = scalar_constant(b/click).x scalar_constant(b/click).y scalar_constant(b/click).z"},
        {"b", "static_bool", "constant=@b", "", "b = static_bool(pose/raw)"},
        // What cannot be bound is left out.
        {"pad", "trackpad", "position=@v1 click=@v2 pull=@v1 touch=@none", "", ""},
        {"ball", "dpad_click", "north=@b click=@b", "", ""},
        {"pad", "trackpad_scroll", "scroll=@v2", "", ""},
        {"a", "grab", "grab=@b", "", ""},
        {"missing", "button", "click=@b", "", ""},
    };
    for (const Case_t& test : k_cases) {
        const std::string sSource = Source(std::string("R/input/") + test.pchControl, test.pchMode,
                                           test.pchInputs, test.pchParameters);
        // Made anew for every case, so that the count below starts at zero and a message from an
        // earlier row cannot satisfy it.
        const support::CLogCapture log;
        ASSERT_TRUE(Parse(InSet("'sources': [" + sSource + "]"))) << sSource << m_sError;
        EXPECT_EQ(Describe(), test.pchExpected) << sSource;
        if (*test.pchExpected)
            continue;
        // Each input that is left out says so once; one bound to no action is no input's fault.
        for (const std::string& sInput : SplitString(test.pchInputs, ' ')) {
            if (sInput.ends_with("=@none"))
                continue;
            // For "position=@v1" this looks for the word "position". In the same row, position
            // fails because two axes do not fit a vector1, and click because a boolean does not
            // fit a vector2.
            const std::string sLine =
                "Invalid input type " + sInput.substr(0, sInput.find('=')) + " for controller";
            EXPECT_EQ(log.Count(sLine), 1u) << sSource << ": " << sLine;
        }
    }
}

TEST_F(BindingConfig, ParametersReachTheirFilters) {
    ASSERT_TRUE(Parse(InSet(
        "'sources': [" +
        Source("R/input/trigger", "trigger", "touch=@b", "'touch_activate_threshold': '0.5'") +
        "," + Source("R/input/a", "button", "long=@b", "'progress_icon': 'clock'") + "]")));
    // The trigger mode has its own parameter name, which reaches the threshold filter without the
    // "touch_" in front, and the text '0.5' arrives as a number. The file gives no deactivation
    // threshold, so 0.04 is filled in.
    EXPECT_EQ(ParametersOf(FilterType_BooleanThreshold)["activate_threshold"].asFloat(), 0.5f);
    EXPECT_EQ(ParametersOf(FilterType_BooleanThreshold)["deactivate_threshold"].asFloat(), 0.04f);
    ASSERT_EQ(m_config.GetProgressIcons().size(), 1u);
    EXPECT_EQ(m_config.GetProgressIcons()[0].sIcon, "clock");
    // The path is made from the last part of the set's name and the path of the input, with
    // slashes turned into underscores. It is compared in full, so a change in how filters are
    // named shows up here.
    EXPECT_EQ(m_config.GetProgressIcons()[0].sProgressPath,
              "/filters/complex_button_actions_m_2_user_hand_right_input_a/progress");
}

TEST_F(BindingConfig, ChordsTakeTheirInputsFromTheSourcesOfTheirSet) {
    const auto chord = [](const std::string& sInputs) {
        return "{'output': '@b', 'inputs': [" + sInputs + "]}";
    };
    // The first two chords can be resolved. The empty one, the one on the grip, which is no source
    // of this set, and the one on a gamepad are dropped without making the parse fail.
    ASSERT_TRUE(Parse(InSet("'chords': [" + chord("['R/input/a', 'long'], ['L/input/b', 'click']") +
                            "," + chord("['R/input/a', 'touch']") + "," + chord("") + "," +
                            chord("['R/input/grip', 'click']") + "," +
                            chord("['/user/gamepad/input/a', 'click']") + "], 'sources': [" +
                            Source("R/input/a", "button", "") + "," +
                            Source("L/input/b", "button", "click=@v1") + "]")));
    // Bindings of sources precede those of chords, although the chords stand first in the file.
    // The source for a binds no input itself, yet its long press is still available to the chord.
    // The boolean_and lists its inputs in a different order than the file does.
    EXPECT_EQ(Describe(), "v1 = scalar_constant(L/b/click).x; "
                          "b = boolean_and(L/b/click,boolean_button_press_state(a/click).long); "
                          "b = boolean_and(a/touch)");
    // Two filters stand behind this binding, the boolean_and and the button press state that it
    // reads, but just one is counted as feeding it.
    EXPECT_EQ(m_config.GetBindings().at(1).feedingFilters.size(), 1u);

    // The names of these two sets differ only in the character that a chord's name ignores.
    const auto set = [&](const std::string& sPath) {
        return "{'chords': [" + chord("['" + sPath + "', 'click']") + "], 'sources': [" +
               Source(sPath, "button", "") + "]}";
    };
    ASSERT_TRUE(Parse("'bindings': {'/actions/m': " + set("R/input/a") +
                      ", '/actions/n': " + set("R/input/b") + "}"));
    // If both chords gave their filter the same name, Expand would find the first one twice and
    // the text would show a/click for both bindings.
    EXPECT_EQ(Describe(), "b = boolean_and(a/click); b = boolean_and(b/click)");
}

TEST_F(BindingConfig, LeftHandersGetButtonsAndHapticsFlippedButNotPoses) {
    ASSERT_TRUE(Parse(InSet("'sources': [" + Source("R/input/a", "button", "click=@b") + "," +
                            Source("L/input/trigger", "trigger", "pull=@v1") + R"(],
        'poses': [{'path': 'R/pose/tip', 'output': '@p', 'parameters': {'offset_position': [0, 1, 0]}}],
        'skeleton': [{'path': 'R/input/skeleton/right', 'output': '@s'}, {'path': 'R/pose/raw', 'output': '@s'}],
        'haptics': [{'path': 'R/output/haptic', 'output': '/actions/legacy_mirrored/in/haptic'}],
        'eyetracking': [{'path': 'R/eyetracking', 'output': '@e'}])"),
                      vr::TrackedControllerRole_LeftHand));
    // Flipping swaps the hand and may change the control too: a on the right becomes b on the
    // left, and the left trigger becomes the right one. The haptic output moves to the left hand,
    // while eye tracking, skeleton and pose keep their paths. The skeleton entry that names
    // pose/raw is dropped, so s appears once. The tip pose is expressed as an offset from the raw
    // pose.
    EXPECT_EQ(Describe(),
              "b = L/b/click; v1 = trigger/value; e = eyetracking; haptic = L/output/haptic; "
              "s = skeleton/right; p = pose_offset(pose/raw)");
    const ActionBinding_t& haptic = m_config.GetBindings().at(3);
    // The file writes the haptic action under /in/, and loading moves it to /out/.
    EXPECT_EQ(haptic.sAction, "/actions/legacy_mirrored/out/haptic");
    EXPECT_EQ(haptic.sDevicePath, "/user/hand/left");
    EXPECT_EQ(ParametersOf(FilterType_PoseOffset)["offset_position"][1], 1);
}

TEST_F(BindingConfig, SimulatedActionsEmitEachSourceOfTheirOwnSetOnce) {
    // Inputs can point to a simulated action by its id instead of a real action. Here the click
    // feeds id 1 and the touch feeds id 2, in both sets alike, so an output emitted for each set
    // would show up twice in the text.
    const std::string sSources =
        "{'sources': [" + Source("R/input/a", "button", "click=/simactions/1 touch=/simactions/2") +
        "]}";
    const std::string sFile = R"('simulated_actions': [
        {'type': 'fake_trackpad_click', 'id': 1, 'output': 'left', 'position_x': 0.5},
        {'type': 'FAKE_TRIGGER', 'id': 2, 'output': '/actions/legacy/in/pull'}],
        'bindings': {'/actions/legacy': )" +
                              sSources + ", '/actions/legacy_mirrored': " + sSources + "}";
    const std::string sPosition =
        "axis0_value = scalar_constant(a/click).x scalar_constant(a/click).y; ";
    const std::string sPull = "pull = scalar_constant(a/touch).x";

    ASSERT_TRUE(Parse(sFile)) << m_sError;
    // One fake trackpad click expands into a position, a press and a touch, all driven by a/click.
    // The type of the other action is written in capitals and is still recognized.
    EXPECT_EQ(Describe(), "left_" + sPosition +
                              "left_axis0_press = a/click; left_axis0_touch = a/click; " + sPull);
    // Finds the first scalar_constant, which belongs to the trackpad position; the one for pull
    // comes later. The position_x of the file has become the x value for the "on" state.
    EXPECT_EQ(ParametersOf(FilterType_ScalarConstant)["on/x"], 0.5);

    ASSERT_TRUE(Parse(sFile + ", 'options': {'mirror_actions': true}"));
    // With mirroring on, the names lose their "left_" and the pull comes first, but every output
    // is still emitted once.
    EXPECT_EQ(Describe(),
              sPull + "; " + sPosition + "axis0_press = a/click; axis0_touch = a/click");
}

TEST_F(BindingConfig, OptionsAndControllerTypeDecideWhatIsLoaded) {
    // The unknown set holds a number where an object belongs. It has to be skipped because the
    // manifest does not list it, before its contents are looked at, or every parse below would
    // fail.
    const std::string sFile =
        "'bindings': {'/actions/with': {'sources': [" + Source("R/input/a", "button", "click=@b") +
        "]}, '/actions/without': {'sources': [" + Source("R/input/b", "button", "click=@b") +
        "]}, '/actions/unknown': 1}";
    // With no options given, Extra counts as off, so the set that forbids it is loaded. The type
    // 'generic' is accepted like a matching one, whereas 'other' loads no bindings but is still no
    // error.
    for (const auto& [pchMore, pchExpected] : {std::pair{"", "b = b/click"},
                                               {", 'options': {'Extra': true}", "b = a/click"},
                                               {", 'controller_type': 'generic'", "b = b/click"},
                                               {", 'controller_type': 'other'", ""}}) {
        ASSERT_TRUE(Parse(sFile + pchMore)) << m_sError;
        EXPECT_EQ(Describe(), pchExpected) << pchMore;
    }
}

TEST_F(BindingConfig, TheCategoryIsNamedOrJudged) {
    const auto outputs = [](const char* pchInputs) {
        return InSet("'sources': [" + Source("R/input/a", "button", pchInputs) + "]");
    };
    // A named category is taken as it is. Otherwise the mere presence of mirror_actions means
    // legacy, even when it is false, and so do outputs that all lead to legacy actions. One other
    // output, such as touch=@b, is enough to make it LumetraInput, and so is a file without any
    // outputs.
    for (const auto& [sFile, eCategory] :
         {std::pair{InSet(""), ActionBindingCategory_LumetraInput},
          {InSet("") + ", 'category': 'OpenXR'", ActionBindingCategory_OpenXR},
          {InSet("") + ", 'options': {'mirror_actions': false}", ActionBindingCategory_Legacy},
          {outputs("click=/actions/legacy/in/b"), ActionBindingCategory_Legacy},
          {outputs("click=/actions/legacy/in/b touch=@b"), ActionBindingCategory_LumetraInput}}) {
        ASSERT_TRUE(Parse(sFile));
        EXPECT_EQ(m_config.GetCategory(), eCategory) << sFile;
    }
}

TEST_F(BindingConfig, SaysWhatIsWrongWithAFile) {
    // Every row breaks a single thing. An empty controller_type counts as missing, and an unknown
    // simulated type is reported in lower case because it is converted before it is compared.
    // Numbers given as text, such as the manifest version or the haptic amplitude, make the whole
    // file fail if they cannot be converted.
    const std::pair<std::string, const char*> cases[] = {
        {"'controller_type': ''", "Binding config missing required 'controller_type' member"},
        {"'name': 'x'", "Binding config missing required 'bindings' member"},
        {"'bindings': [1]", "'bindings' member is not an object"},
        {InSet("") + ", 'options': 1", "options field exists, but it is not an object"},
        {InSet("") + ", 'action_manifest_version': 'abc'", "invalid stoul argument"},
        {InSet("") + ", 'simulated_actions': [{'type': 'X'}]",
         "simulated action had unknown type 'x'"},
        {InSet("") + ", 'simulated_actions': [{'type': 'fake_trigger'}]",
         "Unnamed simulated action failed to parse: ID not specified"},
        {InSet("'sources': {}"), "\"sources\" member must be an array"},
        {InSet("'sources': [{'path': 'R/input/a', 'mode': 'button', 'inputs': {'click': 1}}]"),
         "Item in \"source\" array missing output parameter in input node"},
        {InSet("'sources': [" +
               Source("R/input/a", "button", "click=@b", "'haptic_amplitude': 'x'") + "]"),
         "invalid stof argument"},
        {InSet("'chords': [1]"), "Item in \"chords\" array is not an object"},
        {InSet("'chords': [{'output': '@b', 'inputs': [['a']]}]"),
         "Item in \"chords\" array missing correct number of inputs"},
        {InSet("'poses': [{}]"), "Item in \"pose\" array missing path or output"},
    };
    for (const auto& [sFile, pchError] : cases) {
        EXPECT_FALSE(Parse(sFile)) << sFile;
        // The message is compared in full, and m_sError is shared by all rows, so each failed
        // parse has to replace the text of the one before.
        EXPECT_EQ(m_sError, pchError);
    }
}

TEST(BindingFilters, FollowWhatTheyReadAndTheUnplaceableGoLast) {
    const auto reading = [](const char* pchName, const char* pchFilter) {
        return BindingFilter_t{.sName = pchName, .inputs = {{"", MakeFilterOutputPath(pchFilter)}}};
    };
    // The chain is given backwards: C reads B, B reads A, and A reads nothing. D reads itself, so
    // no position can come after its input; it is put last and counted in the message as the 1
    // filter left unsorted.
    std::vector<BindingFilter_t> filters = {
        reading("D", "D"), reading("C", "B"), reading("B", "A"), {.sName = "A"}};
    const support::CLogCapture log;
    SortFilters(filters);
    std::string sOrder;
    for (const BindingFilter_t& filter : filters)
        sOrder += filter.sName;
    EXPECT_EQ(sOrder, "ABCD");
    EXPECT_TRUE(log.Contains("Not sorting the last 1 filters"));
}

} // namespace
