/*
 * Plays short scripts of controller input through a CBindingEngine and compares the actions and
 * haptic ticks of each frame with the expected ones. Build makes an engine from binding text, Move
 * writes component values into the path container, and Frame advances the clock, runs the engine
 * once and turns the outcome into a line of text, which Play checks for a whole script. Clock,
 * paths and active sets belong to the fixture and outlive an engine, so a test can build several
 * in turn over the same input.
 */
#include "appcore/input/engine/bindingengine.h"

#include "common/vrcommon/input/wandfixture.h"
#include "vrcore/paths.h"
#include "vrcore/timer.h"

#include <gmock/gmock.h>

using namespace vr;
using namespace testing;

namespace {

// The second set has an action of its own, so that two sets can compete for one source.
constexpr char k_pchManifest[] = R"({'actions': [
  {'name': '/actions/m/in/a', 'type': 'boolean'}, {'name': '/actions/m/in/b', 'type': 'boolean'},
  {'name': '/actions/m/in/c', 'type': 'boolean'}, {'name': '/actions/m/in/d', 'type': 'boolean'},
  {'name': '/actions/m/in/v1', 'type': 'vector1'}, {'name': '/actions/m/in/v2', 'type': 'vector2'},
  {'name': '/actions/m/in/v3', 'type': 'vector3'}, {'name': '/actions/menu/in/n', 'type': 'boolean'}]})";

/// Frames are a tenth of a second apart.
class BindingEngine : public WandFixture {
protected:
    BindingEngine() : WandFixture(k_pchManifest) {}

    void Build(const std::string& sMembers) {
        // ASSERT_TRUE leaves just this function, so after a failed parse the caller goes on with
        // the engine it had before, if any.
        ASSERT_TRUE(Parse(sMembers)) << m_sError;
        m_pEngine = std::make_unique<CBindingEngine>(
            m_manifest, std::span(&m_config, 1), m_pathManager, m_propertyManager,
            [this](auto&, auto&) { return m_flStickDeadzone; });
    }

    /// As "a/click=1 L/pad/x=0.5"; the right hand unless it says otherwise.
    void Move(const std::string& sChanges,
              EInputValueVisibility eVisibility = InputValueVisibility_Public) {
        // Changes are separated by blanks, and each has to name a component that the paths already
        // hold, since its type and other fields are kept.
        for (const std::string& sChange : SplitString(TrimString(sChanges), ' ')) {
            const bool bLeft = sChange.starts_with("L/");
            const std::vector<std::string> pieces = SplitString(sChange.substr(bLeft ? 2 : 0), '=');
            const std::string sPath =
                (bLeft ? "/user/hand/left/input/" : "/user/hand/right/input/") + pieces[0];
            auto value = m_paths.TryGet<InputValue_t>(k_ulRootPathContainer, sPath).value();
            value.eVisibility = eVisibility;
            // Input is stamped 0.02 s before the current time of the clock, as if it had arrived
            // shortly before the frame.
            value.nTimeTicks = m_conditions.nTicks - SecondsToTicks(0.02);
            if (value.eType == InputValueType_Boolean)
                value.unBoolean = pieces[1] == "1";
            else
                value.flScalar = static_cast<float>(StringToDouble(pieces[1]));
            m_paths.Set(k_ulRootPathContainer, sPath, value);
            // Remembered together with its hand, so that Rest() can put it back to zero.
            m_moved.insert((bLeft ? "L/" : "") + pieces[0]);
        }
    }

    /// Lists the actions that are not 0, and then any vibration: "a v2=0.5,0 buzz=1".
    std::string Frame(const std::string& sChanges = "") {
        // The clock moves on before the input is written; otherwise the input would be stamped as
        // older than the previous frame.
        m_conditions.nTicks += SecondsToTicks(0.1);
        Move(sChanges);
        m_pEngine->BeginFrame();
        // Sets are activated anew in each frame, between its beginning and its end, so a change to
        // m_sets takes effect with the next frame.
        for (const ActiveActionSet_t& set : m_sets)
            m_pEngine->ActivateSet(set);
        m_pEngine->EndFrame(m_conditions);

        std::vector<std::string> words;
        for (const BoundAction_t& action : m_pEngine->GetActions()) {
            // Just the last part of the path is kept, "a" for "/actions/m/in/a", so action names
            // must differ across the sets too.
            const std::string sName = GetFileName(action.definition.sName);
            const AnalogActionData_t data = m_pEngine->GetAnalog(action, 0);
            if (action.IsDigital() && m_pEngine->GetDigital(action, 0).bState)
                words.push_back(sName);
            // An analog action is listed when x or y is not 0, so a script that expects a vector3
            // needs one of these set.
            if (action.IsAnalog() && (data.x != 0 || data.y != 0)) {
                std::vector<std::string> axes;
                for (const float flAxis : {data.x, data.y, data.z})
                    axes.push_back(FormatString("%.2g", flAxis + 0.0f));
                // The vector types follow the boolean one in order of size, so the difference is
                // the number of axes: 1 for a vector1, 3 for a vector3.
                axes.resize(action.definition.eType - InputActionType_Boolean);
                words.push_back(sName + "=" + JoinStrings(axes, ","));
            }
        }
        // Sorting makes the text independent of the order in which the engine lists its actions.
        // Vibrations are added afterwards and so stay at the end.
        std::ranges::sort(words);
        for (const FilterVibration_t& tick : m_pEngine->GetVibrations())
            words.push_back(FormatString("buzz=%.2g", tick.vibration.flAmplitude));
        return JoinStrings(words, " ");
    }

    /// Frames are separated by "|", and each is "changes > expected".
    void Play(const std::string& sScript) {
        // Nothing after the ">" means that no action is on and nothing vibrates.
        for (const std::string& sFrame : SplitString(sScript, '|')) {
            const std::vector<std::string> sides = SplitString(sFrame, '>');
            // Stops at the first mismatch, since later frames build on the state that earlier ones
            // left.
            ASSERT_EQ(Frame(sides[0]), TrimString(sides[1]))
                << "at \"" << sFrame << "\" of " << sScript;
        }
    }

    // Writes zeros, which also release booleans, but runs no frame. It walks a copy because Move()
    // inserts into m_moved.
    void Rest() {
        for (const std::string& sComponent : std::set(m_moved))
            Move(sComponent + "=0");
    }

    // The action has to exist in the current engine, as the result is dereferenced unchecked.
    const BoundAction_t& Action(const std::string& sPath) {
        return *m_pEngine->FindAction(m_paths.ToHandle("/actions/" + sPath));
    }

    const PathHandle_t m_ulMain = m_paths.ToHandle("/actions/m");
    const PathHandle_t m_ulMenu = m_paths.ToHandle("/actions/menu");
    const PathHandle_t m_ulLeft = m_paths.ToHandle("/user/hand/left");
    std::vector<ActiveActionSet_t> m_sets = {{m_ulMain}};
    // Starts one second in, so that stamps slightly before the first frame are still positive.
    FrameConditions_t m_conditions{.nTicks = GetTicksPerSecond()};
    float m_flStickDeadzone = 0;
    std::unique_ptr<CBindingEngine> m_pEngine;

private:
    std::set<std::string> m_moved;
};

// Each row binds one control of the right hand in one mode and plays a script on it. Some rows
// repeat a value to show that its effect depends on what came before: a trigger at 0.48 does not
// start a click, but keeps one that 0.6 has started, and 0.4 ends it.
TEST_F(BindingEngine, EveryModeTurnsComponentsIntoActions) {
    struct Case_t {
        const char *pchControl, *pchMode, *pchInputs, *pchParameters, *pchScript;
    };
    // In the row with four presses on b, the single press comes two frames after the release,
    // since 0.1 s is within the double press delay of 0.15 and 0.2 s is not. The long press comes
    // three frames after the press, 0.3 s against 0.25. In the joystick row with a deadzone, '20'
    // counts as 20 percent and 0.8 as 80. The stick at 0.3,-0.4 has length 0.5, which becomes (0.5
    // - 0.2) / (0.8 - 0.2) = 0.5, squared 0.25, and in the same direction that is 0.15,-0.2.
    constexpr Case_t k_cases[] = {
        {"a", "button", "click=@a touch=@v1", "",
         "> | a/touch=1 > v1=1 | a/click=1 > a v1=1 | a/click=0 a/touch=0 >"},
        {"a", "button", "click=@a", "'touchy_click': true",
         "a/touch=1 > | a/click=1 > a | a/click=0 > a | a/touch=0 >"},
        {"trigger", "button", "click=@a", "'off_haptic_amplitude': 0.25",
         "trigger/value=0.48 > | trigger/value=0.6 > a buzz=1 | trigger/value=0.48 > a | "
         "trigger/value=0.4 > buzz=0.25"},
        {"grip", "button", "click=@a",
         "'click_activate_threshold': '1', 'click_deactivate_threshold': 0.2, 'haptic_amplitude': "
         "0",
         "grip/value=0.99 > | grip/value=1 > a | grip/value=0.3 > a | grip/value=0.1 >"},
        {"b", "button", "single=@a double=@b long=@c held=@d",
         "'long_press_delay': 0.25, 'double_press_delay': 0.15",
         "b/click=1 > d | b/click=0 > | > | > a | > |"
         "b/click=1 > d | b/click=0 > | b/click=1 > b d | b/click=0 > | > | > |"
         "b/click=1 > d | > d | > d | > c d | b/click=0 > | > | >"},
        {"b", "button", "click=@a long=@c", "", "b/click=1 > | b/click=0 > a | >"},
        {"a", "toggle_button", "click=@a touch=@b", "'touch_initial_state': 'true'",
         "> b | a/click=1 > a b | > a b | a/click=0 > a b | a/click=1 a/touch=1 >"},
        {"trigger", "trigger", "pull=@v1 click=@a touch=@b", "",
         "trigger/value=0.05 > v1=0.05 | trigger/value=0.9 > b v1=0.9 | trigger/click=1 > a b "
         "v1=0.9"},
        {"stick", "joystick", "position=@v2 position_y=@v1", "'invert': 'y'",
         "stick/x=0.5 stick/y=0.25 > v1=-0.25 v2=0.5,-0.25"},
        {"stick", "joystick", "position=@v2",
         "'deadzone_pct': '20', 'maxzone_pct': 0.8, 'exponent': 2",
         "stick/x=0.19 > | stick/x=0.3 stick/y=-0.4 > v2=0.15,-0.2 | stick/x=0 stick/y=0.9 > "
         "v2=0,1"},
        {"stick", "joystick", "click=@a", "'sticky_click': true",
         "stick/x=1 > | stick/click=1 > a | stick/click=0 > a | stick/x=0.2 >"},
        {"pad", "trackpad", "position=@v2 touch=@a click=@b", "'haptic_amplitude': 0",
         "pad/touch=1 pad/x=-1 > a v2=-1,0 | pad/force=0.8 > a b v2=-1,0"},
        {"ball", "button", "click=@a", "'haptic_amplitude': 0", "ball/x=-0.3 > | ball/y=-0.45 > a"},
        {"stick", "dpad", "north=@a east=@b west=@c center=@d", "",
         "> | stick/y=0.9 stick/x=0.8 > a | stick/y=0.1 > b | stick/x=0.46 > b | stick/x=0.3 > | "
         "stick/x=-1 > c"},
        {"pad", "dpad_touch", "south=@a east=@b center=@d", "'overlap_pct': 50",
         "pad/y=-1 > | pad/touch=1 > a | pad/x=0.6 > a b | pad/x=0 pad/y=0 > d | pad/touch=0 >"},
        {"stick", "dpad_click", "north=@a south=@b", "'sticky': true",
         "stick/y=1 > | stick/click=1 > a | stick/y=-1 > a | stick/click=0 > | stick/click=1 > b"},
        {"pad", "scroll", "scroll=@v2", "",
         "pad/y=0.5 pad/touch=1 > | pad/y=0.625 > v2=0,0.5 | pad/y=0.75 > v2=0,0.5 buzz=1 | "
         "pad/touch=0 pad/y=0 >"},
        {"stick", "scroll", "scroll=@v2", "'scroll_mode': 'discrete'",
         "stick/y=0.1 > | stick/y=-0.6 > v2=0,-1 | > | > v2=0,-1 | stick/y=0 >"},
        {"grip", "force_sensor", "force=@v1", "", "grip/force=0.3 > v1=0.3"},
        {"grip", "grab", "grab=@a", "",
         "grip/value=1 > | grip/force=0.2 > a | grip/force=0 > a | grip/value=0.3 >"},
        {"pinch", "grab", "grab=@a", "",
         "finger=0.9 pad/force=0.5 > | pad/touch=1 > a | pad/touch=0 >"},
        {"b", "scalar_constant", "value=@v3", "'on/x': 0.5, 'on/z': '-1'",
         "> | b/click=1 > v3=0.5,0,-1"},
        {"b", "static_bool", "constant=@a", "'value': true", "> a"},
    };
    // The fixture's poses are hidden, like all its components until they move.
    m_paths.Set(
        k_ulRootPathContainer, "/user/hand/right/pose/raw",
        InputValue_t{.eType = InputValueType_Pose, .eVisibility = InputValueVisibility_Public});
    for (const Case_t& test : k_cases) {
        // Without this, a component left pressed by the previous row would already be pressed in
        // the first frame of the next engine.
        Rest();
        Build(InSet("'sources': [" +
                    Source(std::string("R/input/") + test.pchControl, test.pchMode, test.pchInputs,
                           test.pchParameters) +
                    "]"));
        // Frames of a script share one engine. In the first scroll row the touch at 0.5 only sets
        // the starting point, and each further 0.125 then scrolls by 0.5.
        Play(test.pchScript);
    }
}

// The rows also show what stands in for missing or unusable values. An off duration that is not
// set follows the on duration, 0.01 s in the second row; the frequency falls back to 200 and the
// amplitude to 1; a duration of zero or less comes out as 0.005 s.
TEST_F(BindingEngine, EachEdgeOfAClickTicksWithItsOwnHaptic) {
    struct Case_t {
        const char* pchParameters;
        Vibration_t on, off;
    };
    // What an application's analog threshold writes, and a hand-written binding that sets less.
    const Case_t k_cases[] = {
        {"'haptic_amplitude': 0.5, 'haptic_duration': 0.02, 'haptic_frequency': 150, "
         "'off_haptic_amplitude': 0.25, 'off_haptic_duration': 0.04, 'off_haptic_frequency': 90",
         {0.02f, 150, 0.5f},
         {0.04f, 90, 0.25f}},
        {"'haptic_duration': 0.01, 'off_haptic_amplitude': 0.75",
         {0.01f, 200, 1},
         {0.01f, 200, 0.75f}},
        {"'haptic_duration': -1e-9, 'haptic_frequency': 0, 'off_haptic_amplitude': 0.5, "
         "'off_haptic_duration': 0, 'off_haptic_frequency': 0",
         {0.005f, 200, 1},
         {0.005f, 200, 0.5f}},
    };
    // Expects exactly one tick in the frame. Where there is none it returns an empty vibration, so
    // that the span is not read past its end and the test goes on.
    const auto Tick = [&](const std::string& sChange) {
        Frame(sChange);
        const std::span<const FilterVibration_t> ticks = m_pEngine->GetVibrations();
        EXPECT_EQ(ticks.size(), 1u) << sChange;
        return ticks.empty() ? Vibration_t{} : ticks[0].vibration;
    };
    for (const Case_t& test : k_cases) {
        Rest();
        Build(InSet("'sources': [" +
                    Source("R/input/trigger", "button", "click=@a", test.pchParameters) + "]"));
        // Lets the engine see the trigger released first, so that 0.9 is a press and the return to
        // 0.1 a release.
        Frame("trigger/value=0.1");
        for (const auto& [pchChange, expected] :
             {std::pair("trigger/value=0.9", test.on), {"trigger/value=0.1", test.off}}) {
            const Vibration_t tick = Tick(pchChange);
            // FieldsAre goes by position, so the fields of Vibration_t must stay in the order
            // duration, frequency, amplitude.
            EXPECT_THAT(tick,
                        FieldsAre(FloatEq(expected.flDurationSeconds),
                                  FloatEq(expected.flFrequency), FloatEq(expected.flAmplitude)))
                << test.pchParameters << " at " << pchChange;
        }
    }
}

TEST_F(BindingEngine, AChordTakesThePressesThatItIsMadeOf) {
    // The right b takes part in the chord and also has a single and a long press of its own.
    Build(InSet("'chords': [{'output': '@c', 'inputs': [['R/input/b', 'held'], ['L/input/a', "
                "'click']]}], 'sources': [" +
                Source("R/input/b", "button", "single=@a long=@b") + "," +
                Source("L/input/a", "button", "touch=@d") + "]"));
    // Releasing b after the chord gives no single press, because the chord has used that press up.
    // The next press and release, without the left hand, gives a.
    Play("b/click=1 > | L/a/click=1 > c | L/a/click=0 > | b/click=0 > | b/click=1 > | b/click=0 > "
         "a");

    // With the set restricted to the right hand the left click is not heard, so the chord stays
    // incomplete.
    m_sets[0].ulRestrictToDevice = m_paths.ToHandle("/user/hand/right");
    Play("b/click=1 L/a/click=1 >");
}

TEST_F(BindingEngine, TheHighestSetGetsASource) {
    Build("'bindings': {'/actions/m': {'sources': [" + Source("R/input/a", "button", "click=@a") +
          "," + Source("L/input/a", "toggle_button", "click=@c") + "," +
          Source("R/input/b", "button", "click=@b") + "]}, '/actions/menu': {'sources': [" +
          Source("R/input/a", "button", "touch=/actions/menu/in/n") + "," +
          Source("L/input/a", "button", "touch=/actions/menu/in/n") + "]}}");
    // No frame is run here; the input simply stays pressed through all the calls of With() below.
    Move("a/click=1 a/touch=1 b/click=1");
    const auto With = [&](const std::vector<ActiveActionSet_t>& sets) {
        m_sets = sets;
        return Frame();
    };
    // With equal priority both sets get the right a button, one for its click and the other for
    // its touch.
    EXPECT_EQ(With({{m_ulMain}, {m_ulMenu}}), "a b n");
    // The last value is the priority: at -1 the menu loses the shared button to the main set.
    EXPECT_EQ(With({{m_ulMain}, {m_ulMenu, 0, 0, 0, -1}}), "a b");
    // The higher priority counts just for the left hand here, so the right a button stays with the
    // main set.
    EXPECT_EQ(With({{m_ulMain}, {m_ulMenu, m_ulLeft, 0, 0, 1}}), "a b");
    // The main set is restricted to the left hand and falls silent on the right, while the set
    // given as third value is still heard there.
    EXPECT_EQ(With({{m_ulMain, m_ulLeft, m_ulMenu}}), "n");
    // The menu takes the whole a button, including the click that it does not bind itself, but
    // leaves b alone.
    EXPECT_EQ(With({{m_ulMain}, {m_ulMenu, 0, 0, 0, 1}}), "b n");
    EXPECT_FALSE(m_pEngine->GetDigital(Action("m/in/a"), 0).bActive);

    // What was pressed for the menu neither toggles nor counts as a press when the menu closes.
    Frame("L/a/click=1");
    EXPECT_EQ(With({{m_ulMain}}), "a b");
    EXPECT_FALSE(m_pEngine->GetDigital(Action("m/in/a"), 0).bChanged);
}

TEST_F(BindingEngine, SeveralBindingsMakeOneValue) {
    Build(InSet("'sources': [" + Source("R/input/trigger", "trigger", "click=@a pull=@v1") + "," +
                Source("L/input/trigger", "trigger", "click=@a pull=@v1") + "]"));
    const PathHandle_t ulLeftTrigger = m_paths.ToHandle("/user/hand/left/input/trigger");
    const auto Digital = [&](PathHandle_t ulDevice = 0) {
        return m_pEngine->GetDigital(Action("m/in/a"), ulDevice);
    };

    Frame("trigger/click=1 trigger/value=0.25");
    EXPECT_TRUE(Digital().bChanged);
    EXPECT_FALSE(Digital(m_ulLeft).bState);

    Frame("L/trigger/click=1 L/trigger/value=0.75");
    // The action was already on through the right trigger, so it changes for the left hand but not
    // as a whole.
    EXPECT_FALSE(Digital().bChanged);
    EXPECT_TRUE(Digital(m_ulLeft).bChanged);
    // The larger pull wins, 0.75 over 0.25. The delta of 0.5 is measured from the action's
    // previous value, whichever trigger gave that.
    const AnalogActionData_t pull = m_pEngine->GetAnalog(Action("m/in/v1"), 0);
    EXPECT_EQ(std::tuple(pull.x, pull.flDeltaX, pull.ulActiveOrigin),
              std::tuple(0.75f, 0.5f, ulLeftTrigger));

    // The action stays on until the last trigger lets go, and that one is then named as its
    // origin.
    Play("trigger/click=0 > a v1=0.75 | L/trigger/click=0 > v1=0.75");
    EXPECT_TRUE(Digital().bChanged);
    EXPECT_EQ(Digital().ulActiveOrigin, ulLeftTrigger);
    Frame();
    // The release was stamped 0.02 s before its frame, and one more frame of 0.1 s has passed
    // since.
    EXPECT_NEAR(Digital().flUpdateTime, -0.12, 1e-4);
}

TEST_F(BindingEngine, TheSystemKeepsItsOwnButtons) {
    Build(InSet("'sources': [" + Source("R/input/a", "button", "click=@a") + "]"));
    Move("a/click=1", InputValueVisibility_LumetraInternal);
    // A frame without changes leaves the component's visibility as Move() has set it.
    EXPECT_EQ(Frame(), "");
    m_conditions.bSeeInternal = true;
    EXPECT_EQ(Frame(), "a");
}

TEST_F(BindingEngine, NewBindingsGoOnWhereTheOldOnesWere) {
    const std::string sBindings =
        InSet("'sources': [" + Source("R/input/a", "toggle_button", "click=@a") + "," +
              Source("R/input/stick", "joystick", "position=@v2") + "]");
    Build(sBindings);
    Play("a/click=1 stick/x=0.25 > a v2=0.25,0 | a/click=0 > a v2=0.25,0");

    // The old engine is kept alive, since Build() replaces m_pEngine and ContinueFrom() still
    // needs the old state.
    const auto pOld = std::move(m_pEngine);
    m_flStickDeadzone = 0.3f;
    Build(sBindings);
    m_pEngine->ContinueFrom(*pOld);
    // The toggle stays on, while the stick at 0.25 now lies within the new deadzone of 0.3 and
    // drops out.
    EXPECT_EQ(Frame(), "a");
    EXPECT_FALSE(m_pEngine->GetDigital(Action("m/in/a"), 0).bChanged);
}

} // namespace
