/*
 * Feeds small invented controller layouts to CRemappingParser and checks how AutoRemapBinding
 * turns a binding made for the type 'old' into one for 'new'. The fixture loads the automap
 * templates and the global rules, SetLayouts parses a test's layouts into m_type, and
 * AutoRemapBinding is handed that m_type and changes the binding in place, so SetLayouts has to
 * come first. One test walks a table of action sets before and after, the other looks at what is
 * left of partly faulty layouts.
 */
#include "support/paths/pathsystem.h"
#include "trackhub/input/devices/controllertypes.h"
#include "trackhub/input/remapping/autoremap.h"
#include "vrcommon/resources/vrresources.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"

namespace {

/// Takes ' for ", and @ for the start of the paths of the left hand's inputs.
Json::Value Parse(const std::string& sText) {
    Json::Value value;
    // '@x' becomes "/user/hand/left/input/x". Both marks are replaced wherever they stand, so a
    // test's JSON cannot hold either as itself.
    const std::string sJson =
        StringReplaceAll(StringReplaceAll(sText, "'", "\""), "@", "/user/hand/left/input/");
    EXPECT_EQ(Json_ParseString(sJson, value), JsonResult_Ok) << sText;
    return value;
}

class Remapping : public support::PathSystem {
protected:
    Remapping() {
        // Both loads are handed m_resources, so its path is set before them.
        m_resources.SetSystemResourcePath(support::RuntimePath("resources"));
        m_parser.LoadAutomapTemplates(m_resources);
        m_parser.LoadGlobalRemappings(m_resources);
    }

    // Takes the layouts as the inside of a JSON array, separated by commas. False means that some
    // part was faulty, though other layouts may still be in m_type. The table test calls this for
    // each case on one m_type and counts on a new call replacing the last one's layouts.
    bool SetLayouts(const std::string& sLayouts) {
        m_type.inputProfile = Parse(R"({'input_source': {
            '/input/a': {'type': 'button'}, '/input/b': {'type': 'button'},
            '/input/grip': {'type': 'trigger'}, '/input/thumbstick': {'type': 'joystick'},
            '/pose/tip': {}}, 'remapping': {'to_controller_type': 'new', 'layouts': [)" +
                                    sLayouts + "]}}");
        const Json::Value profiles = Parse(R"({'old': {'input_source': {
            '/input/x': {'type': 'button'}, '/input/grip': {'type': 'trigger', 'force': true}}}})");
        // A type that is not in profiles gets a null profile, as the const operator[] adds no
        // member.
        return m_parser.ParseRemappingData(
            m_type, [&](const std::string& sType) { return profiles[sType]; }, true);
    }

    CVRResourcesLatest m_resources;
    CRemappingParser m_parser;
    ControllerTypeInfo_t m_type{.sControllerType = "new"};
};

TEST_F(Remapping, RulesRewriteAnActionSet) {
    const struct {
        // pchLayout goes inside a layout object, pchBefore and pchAfter inside an action set, so
        // none has outer braces of its own.
        const char *pchWhat, *pchLayout, *pchBefore, *pchAfter;
    } cases[] = {
        {"a click rule takes single with its action, and the other inputs stay together",
         R"('remappings': [{'from': {'path': '@x', 'mode': 'button', 'input': 'click'},
                            'to': {'path': '@a', 'mode': 'button', 'input': 'touch'}}])",
         "'sources': [{'path': '@x', 'mode': 'button', 'inputs': {'held': 1, 'long': 2, 'single': "
         "{'output': 'o'}}}, 7]",
         R"('sources': [{'path': '@x', 'mode': 'button', 'inputs': {'held': 1, 'long': 2}},
             {'path': '@a', 'mode': 'button', 'parameters': {}, 'inputs': {'touch': {'output': 'o'}}}])"},
        {"thresholds are scaled within their limits",
         R"('remappings': [{'from': {'path': '@x', 'mode': 'button'}, 'to': {'path': '@a', 'mode': 'trigger',
             'parameters_mode': 'copy', 'parameters_modification': 'double_thresholds'}}])",
         R"('sources': [{'path': '@x', 'mode': 'button', 'inputs': {}, 'parameters': {'other': 1,
             'click_activate_threshold': 0.8, 'click_deactivate_threshold': '0.2'}}])",
         R"('sources': [{'path': '@a', 'mode': 'trigger', 'inputs': {}, 'parameters': {'other': 1,
             'click_activate_threshold': '0.990', 'click_deactivate_threshold': '0.400'}}])"},
        {"a template takes its variables from the entry, then from the defaults",
         "'autoremappings': [{'from': '@grip', 'to': '@grip', 'parameters': "
         "{'click_activate_threshold': '0.9'}}]",
         "'sources': [{'path': '@grip', 'mode': 'grab', 'inputs': {'grab': {'output': 'o'}}}]",
         R"('sources': [{'path': '@grip', 'mode': 'button', 'inputs': {'click': {'output': 'o'}},
             'parameters': {'click_activate_threshold': '0.9', 'click_deactivate_threshold': '0.55'}}])"},
        {"two targets give two sources and two whole chords",
         "'autoremappings': [{'from': '@x', 'to': ['@a', '@b']}]",
         "'sources': [{'path': '@x', 'inputs': {}}], 'chords': [{'inputs': [['@x', 'held'], ['@y', "
         "'click']]}]",
         R"('sources': [{'path': '@a', 'inputs': {}}, {'path': '@b', 'inputs': {}}], 'chords': [
             {'inputs': [['@a', 'held'], ['@y', 'click']]}, {'inputs': [['@b', 'held'], ['@y', 'click']]}])"},
        {"a deleted input takes its chord along, on both hands",
         "'remappings': [{'remapping_mode': 'delete', 'from': {'path': "
         "'/user/hand/right/input/x'}}]",
         "'sources': [{'path': '@x', 'inputs': {}}], 'chords': [{'inputs': [['@x', 'held'], ['@y', "
         "'click']]}, {'inputs': [3]}]",
         "'sources': [], 'chords': []"},
        {"global rules apply where the target lacks the component, and OpenXR poses fall back",
         "'include_global_remappings': true",
         "'sources': [{'path': '@joystick', 'inputs': {}}, {'path': '@thumbstick', 'inputs': {}}], "
         "'poses': [{'path': '/h/pose/openxr_aim'}]",
         "'sources': [{'path': '@thumbstick', 'inputs': {}}, {'path': '@thumbstick', 'inputs': "
         "{}}], 'poses': [{'path': '/h/pose/tip'}]"},
    };
    for (const auto& [pchWhat, pchLayout, pchBefore, pchAfter] : cases) {
        SCOPED_TRACE(pchWhat);
        ASSERT_TRUE(SetLayouts(FormatString("{'from_controller_type': 'old', %s}", pchLayout)));
        Json::Value binding =
            Parse(FormatString("{'category': 'openxr', 'bindings': {'set': {%s}}}", pchBefore));
        ASSERT_TRUE(AutoRemapBinding("old", m_type, binding));
        // Equality covers the order of arrays and the type of values. In the thresholds case 0.8
        // doubles to 1.6 and is held to the string '0.990', while '0.2' gives '0.400'.
        EXPECT_EQ(binding["bindings"]["set"], Parse(FormatString("{%s}", pchAfter)));
    }
}

TEST_F(Remapping, AFaultyLayoutCostsOnlyItself) {
    // The result is false, yet three of the four layouts stay. 'unknown' has no profile and goes;
    // of the three rules of 'old', one has a number as its 'from' and one aims at an input that
    // 'new' lacks, which leaves 1.
    EXPECT_FALSE(SetLayouts(R"(
        {'from_controller_type': 'low', 'priority': 5},
        {'from_controller_type': 'unknown', 'autoremappings': [{'from': '@x', 'to': '@a'}]},
        {'from_controller_type': 'old', 'priority': 10, 'remappings': [{'from': 1}],
         'autoremappings': [{'from': '@x', 'to': '@none'}, {'from': '@x', 'to': '@a', 'mirror': false}]},
        {'from_controller_type': 'first', 'priority': -1})"));
    std::string sOrder;
    for (const RemappingLayout_t& layout : m_type.remappingLayouts)
        sOrder +=
            FormatString("%s:%zu ", layout.sFromControllerType.c_str(), layout.remappings.size());
    // Priority -1 comes before 10, and 10 before 5.
    EXPECT_EQ(sOrder, "first:0 old:1 low:0 ");

    // A layout from 'old' is in place, so the refusal comes from the bindings being an array
    // instead of an object of action sets.
    Json::Value binding = Parse("{'bindings': []}");
    EXPECT_FALSE(AutoRemapBinding("old", m_type, binding));
}

} // namespace
