/*
 * Turns one input of a source into the paths it is read at, adding filters where the mode needs
 * them. ProcessSourceInput finds the mode's row in k_modes, takes the first rule that lists the
 * input, checks the action type and calls the rule's build function. The build functions keep no
 * state of their own: they look at the source and its device through CSourceBuilder and hand their
 * filters to it. An empty SourcePaths_t means that the input stays unbound, and the load goes on.
 * The same table tells which inputs of a mode a chord may use.
 */
#include "vrcommon/input/loader/bindingmodes.h"

#include "vrcommon/input/bindingparameters.h"
#include "vrcommon/input/inputprofile.h"
#include "vrcommon/input/loader/actionbindingconfigloader.h"
#include "vrcommon/input/loader/sourcebuilder.h"
#include "vrcore/json.h"
#include "vrcore/log.h"

#include <algorithm>
#include <span>

namespace {

using Names = std::span<const std::string_view>;
using ActionTypes = std::span<const vr::EInputActionType>;

// The rule and mode tables below refer to these lists through spans, so the lists need static
// storage.
constexpr std::string_view k_click[] = {"click"};
constexpr std::string_view k_touch[] = {"touch"};
constexpr std::string_view k_clickOrTouch[] = {"click", "touch"};
// "click" is an input here although the filter has no output of that name; BuildPress reads
// "single" for it. In turn "progress" in k_pressOutputs is no input: it feeds the progress icon.
constexpr std::string_view k_presses[] = {"click", "single", "double", "held", "long"};
constexpr std::string_view k_pressesOrTouch[] = {"click", "single", "double",
                                                 "held",  "long",   "touch"};
constexpr std::string_view k_pressOutputs[] = {"single", "double", "held", "long", "progress"};
// These are input names, chord inputs and outputs of the dpad filter at once, which lets
// BuildDirection use the input's name as the output's.
constexpr std::string_view k_directions[] = {"north", "south", "east", "west", "center"};
constexpr std::string_view k_position[] = {"position"};
constexpr std::string_view k_positionAxes[] = {"position_x", "position_y"};
constexpr std::string_view k_scroll[] = {"scroll"};
constexpr std::string_view k_pull[] = {"pull"};
constexpr std::string_view k_force[] = {"force"};
constexpr std::string_view k_grab[] = {"grab"};
constexpr std::string_view k_value[] = {"value"};
constexpr std::string_view k_constant[] = {"constant"};
// The order counts, because callers take the first entries as the axes of a vector: two for
// scroll, one to three for a scalar constant.
constexpr std::string_view k_axes[] = {"x", "y", "z"};

// A switch may drive a vector1 action too; AsSwitch marks its path as a boolean that has to become
// a number.
constexpr vr::EInputActionType k_switchActions[] = {vr::InputActionType_Boolean,
                                                    vr::InputActionType_Vector1};
constexpr vr::EInputActionType k_vector1[] = {vr::InputActionType_Vector1};
constexpr vr::EInputActionType k_vector2[] = {vr::InputActionType_Vector2};
/// By their number of axes.
constexpr vr::EInputActionType k_vectors[] = {
    vr::InputActionType_Vector1, vr::InputActionType_Vector2, vr::InputActionType_Vector3};

// T is deduced from the list alone, so a std::string can be looked up in a list of string views.
template <class T>
bool Contains(std::span<const T> list, const std::type_identity_t<T>& item) {
    return std::ranges::find(list, item) != list.end();
}

// Maps each name to itself, so an output is known outside the filter by the filter's own name for
// it.
BindingFilter_t::Slots MakeOutputs(Names names) {
    BindingFilter_t::Slots outputs;
    for (const std::string_view svName : names)
        outputs.emplace(svName, svName);
    return outputs;
}

// No path gives an empty result, so a failed build passes through as "cannot be bound" without a
// check in the caller.
SourcePaths_t AsSwitch(const std::optional<std::string>& sPath) {
    return sPath ? SourcePaths_t{.paths = {*sPath}, .bSwitch = true} : SourcePaths_t{};
}

// Gives one path per axis in the order of the list, as a vector action needs them.
SourcePaths_t AsAxes(const std::string& sFilter, Names axes) {
    SourcePaths_t result;
    for (const std::string_view svAxis : axes)
        result.paths.push_back(MakeFilterOutputPath(sFilter, svAxis));
    return result;
}

SourcePaths_t BuildClick(CSourceBuilder& builder) {
    return AsSwitch(builder.BuildClickSource());
}

SourcePaths_t BuildTouch(CSourceBuilder& builder) {
    return AsSwitch(builder.BuildTouchSource());
}

// "position" yields both axes for a vector2 action. "position_x" and "position_y" yield one path
// for a vector1 action; the rules in k_padRules let no other name through, so anything but
// "position_x" can be read as y.
SourcePaths_t BuildPosition(CSourceBuilder& builder) {
    const auto axes = builder.BuildPositionSources();
    if (!axes)
        return {};
    const std::string& sInput = builder.GetInput().sName;
    if (sInput == "position")
        return {.paths = {axes->sX, axes->sY}};
    return {.paths = {sInput == "position_x" ? axes->sX : axes->sY}};
}

// The order of the leaves is the order of preference. An empty leaf stands for the source path
// itself.
SourcePaths_t FirstScalar(const CSourceBuilder& builder,
                          std::initializer_list<const char*> leaves) {
    for (const char* pchLeaf : leaves) {
        if (builder.HasScalar(pchLeaf))
            return {.paths = {builder.PathOf(pchLeaf)}};
    }
    return {};
}

// Prefers a "/value" component and falls back to a source that is a scalar itself.
SourcePaths_t BuildPull(CSourceBuilder& builder) {
    return FirstScalar(builder, {"/value", ""});
}

SourcePaths_t BuildForce(CSourceBuilder& builder) {
    return FirstScalar(builder, {"/force"});
}

// A filter that the builder can share is used before a new one is made, so the presses of one
// button need not each have their own detector. Nothing is returned when no click can be had, and
// BuildPress then leaves the input unbound.
std::optional<std::string> AddPressFilter(CSourceBuilder& builder) {
    constexpr char k_pchPrefix[] = "complex_button";
    if (auto sShared = builder.ShareFilter(k_pchPrefix))
        return sShared;

    const std::optional<std::string> sClick = builder.BuildClickSource();
    if (!sClick) {
        LogInfo("Unable to create click handler for complex button %s, %s\n",
                builder.GetInput().sName.c_str(), builder.GetSource().sPath.c_str());
        return std::nullopt;
    }
    // All five outputs are declared whichever input is being built, so the filter can also serve
    // another press of the same source.
    return builder.AddFilter({.sName = k_pchPrefix,
                              .eType = FilterType_ButtonPressState,
                              .inputs = {{k_pchDefaultSlot, *sClick}},
                              .outputs = MakeOutputs(k_pressOutputs),
                              .parameters = builder.GetSource().parameters});
}

SourcePaths_t BuildPress(CSourceBuilder& builder) {
    const Json::Value& parameters = builder.GetSource().parameters;
    // "force_input" set to "touch" asks for a touch component; any other value, or none, asks for
    // a click component. Without that component nothing is built.
    const bool bByTouch = GetSourceParameterString(parameters, "force_input") == "touch";
    if (!builder.HasBoolean(bByTouch ? "/touch" : "/click"))
        return {};
    const std::optional<std::string> sFilter = AddPressFilter(builder);
    if (!sFilter)
        return {};

    const InputBinding_t& input = builder.GetInput();
    // Only a long press has an icon. It reads the "progress" output of the same filter and is tied
    // to the action that the press drives.
    if (input.sName == "long") {
        builder.GetLoader().AddProgressIcon({GetSourceParameterString(parameters, "progress_icon"),
                                             MakeFilterOutputPath(*sFilter, "progress"),
                                             input.sActionPath});
    }
    // For example, "click" is read at the "single" output, while "held" is read at "held".
    return AsSwitch(
        MakeFilterOutputPath(*sFilter, input.sName == "click" ? "single" : input.sName));
}

// Needs both axes. Touch is an extra input that is wired only when the device has it.
SourcePaths_t BuildScroll(CSourceBuilder& builder) {
    if (!builder.HasXY())
        return {};
    BindingFilter_t filter{.sName = "trackpad_scroll_",
                           .eType = FilterType_TrackpadScroll,
                           .inputs = {{"x", builder.PathOf("/x")}, {"y", builder.PathOf("/y")}},
                           .outputs = {{"x", "x"}, {"y", "y"}, {"haptic", "haptic"}},
                           .parameters = builder.GetSource().parameters};
    if (builder.HasBoolean("/touch"))
        filter.inputs["touch"] = builder.PathOf("/touch");
    // Set after the file's parameters are copied in, so the type of the real source replaces any
    // "source_type" written there. The parameters may be null, which the assignment turns into an
    // object.
    filter.parameters["source_type"] = builder.GetSourceType();

    const std::string sFilter = builder.AddFilter(std::move(filter));
    // The haptic output exists only once the filter has its final name, so this has to follow
    // AddFilter.
    builder.AddHapticFilter(MakeFilterOutputPath(sFilter, "haptic"), 1);
    return AsAxes(sFilter, Names(k_axes).first(2));
}

/// "dpad_click" or "dpad_touch", unless the file names nonsense.
std::string GetDpadMode(const BindingSource_t& source, bool bStick, bool bClickable) {
    // "dpad_click" and "dpad_touch" written as modes pass unchanged; only plain "dpad" looks at
    // "sub_mode". For example, "dpad" with sub_mode "touch" gives "dpad_touch". An unknown word
    // gives a mode that AddDpadFilter matches to neither kind, so nothing is bound.
    if (source.sMode != "dpad")
        return source.sMode;
    const std::string sSubMode = GetSourceParameterString(source.parameters, "sub_mode", "none");
    if (sSubMode != "none")
        return "dpad_" + sSubMode;
    // A stick is pushed in a direction, a pad is pressed there if it can be.
    return bClickable && !bStick ? "dpad_click" : "dpad_touch";
}

// Builds the filter that splits two axes into four directions and a center. Nothing is returned
// when the device lacks the axes or what the chosen mode needs.
std::optional<std::string> AddDpadFilter(CSourceBuilder& builder) {
    constexpr char k_pchPrefix[] = "dpad";
    if (auto sShared = builder.ShareFilter(k_pchPrefix))
        return sShared;

    const bool bStick = builder.GetSourceType() == "joystick";
    const bool bClick = builder.HasBoolean("/click");
    // A force sensor counts as clickable because BuildClickSource can be asked to make a click of
    // it.
    const bool bClickable = bClick || builder.HasScalar("/force");
    const std::string sMode = GetDpadMode(builder.GetSource(), bStick, bClickable);
    const bool bByClick = sMode == "dpad_click" && bClickable;
    // A stick passes without a touch component, since its deflection alone picks the direction. A
    // pad must have one.
    const bool bByTouch = sMode == "dpad_touch" && (bStick || builder.HasBoolean("/touch"));
    if (!(bByClick || bByTouch) || !builder.HasXY())
        return std::nullopt;

    CSourceBuilder::Axes_t axes = builder.GetRawAxes();
    // Stick settings go in front of the dpad, so the dpad sees the adjusted axes. A pad feeds its
    // raw axes.
    if (bStick)
        axes = builder.AddStickSettings("thumbstick_settings", axes);
    BindingFilter_t filter{.sName = k_pchPrefix,
                           .eType = FilterType_Dpad,
                           .inputs = {{"x", axes.sX}, {"y", axes.sY}},
                           .outputs = MakeOutputs(k_directions),
                           .parameters = builder.GetSource().parameters};
    if (bByClick) {
        // A real click component is read directly; BuildClickSource is needed only for a source
        // that has force and no click.
        const auto sClick = bClick ? builder.PathOf("/click") : builder.BuildClickSource();
        if (!sClick) {
            const InputBinding_t& input = builder.GetInput();
            LogInfo(
                "Unable to turn force into click for input binding, input type %s, input mode %s, "
                "action type %d on path %s\n",
                input.sName.c_str(), builder.GetSource().sMode.c_str(), input.eActionType,
                builder.GetSource().sPath.c_str());
            return std::nullopt;
        }
        filter.inputs["enable"] = *sClick;
    } else if (!bStick) {
        // The "enable" slot gates the directions. A stick in touch mode leaves it out, whereas in
        // click mode it is filled for sticks and pads alike.
        filter.inputs["enable"] = builder.PathOf("/touch");
    }
    return builder.AddFilter(std::move(filter));
}

// The directions of a source differ only in the output read, so "north" and "south" can come from
// the same filter.
SourcePaths_t BuildDirection(CSourceBuilder& builder) {
    const std::optional<std::string> sFilter = AddDpadFilter(builder);
    return sFilter ? AsSwitch(MakeFilterOutputPath(*sFilter, builder.GetInput().sName))
                   : SourcePaths_t{};
}

// The rules admit only "click" and "touch", so whatever is not "click" is a touch.
SourcePaths_t BuildToggle(CSourceBuilder& builder) {
    const bool bClick = builder.GetInput().sName == "click";
    const auto sSwitch = bClick ? builder.BuildClickSource() : builder.BuildTouchSource();
    if (!sSwitch)
        return {};

    BindingFilter_t filter{.sName = "button_toggle",
                           .eType = FilterType_BooleanToggle,
                           .inputs = {{k_pchDefaultSlot, *sSwitch}}};
    const Json::Value& parameters = builder.GetSource().parameters;
    // Click and touch have separate keys in the file, but the filter knows one "initial_state". It
    // is passed only if the file has the key, which leaves the choice to the filter otherwise.
    const char* pchInitialState = bClick ? "click_initial_state" : "touch_initial_state";
    if (JsonHasMember(parameters, pchInitialState))
        filter.parameters["initial_state"] = GetSourceParameterString(parameters, pchInitialState);
    return AsSwitch(MakeFilterOutputPath(builder.AddFilter(std::move(filter))));
}

/// A pinch has no components of its own: its profile entry names the sources that sense it.
BindingFilter_t::Slots FindPinchInputs(const CSourceBuilder& builder) {
    struct Sensor_t {
        const char* pchSlot;
        const char* pchSourceKey;
        const char* pchLeaf;
        vr::EInputValueType eType;
    };
    // Two slots come from "force_source": its "/force" scalar and its "/touch" boolean. The value
    // of a profile key is joined between device and leaf: device "/user/hand/left", source
    // "/input/grip" and leaf "/force" give "/user/hand/left/input/grip/force".
    constexpr Sensor_t k_sensors[] = {
        {"capsense", "capsense_source", "", vr::InputValueType_Scalar},
        {"value", "value_source", "/value", vr::InputValueType_Scalar},
        {"force", "force_source", "/force", vr::InputValueType_Scalar},
        {"enable", "force_source", "/touch", vr::InputValueType_Boolean},
    };

    const Json::Value& profile = builder.GetLoader().GetInputProfile();
    // The source must have an entry in the input profile, since the result is dereferenced.
    // BuildGrab comes here only for the type "pinch".
    const Json::Value& pinch = *GetInputSourceInfo(profile, builder.GetSource().sComponentPath);
    BindingFilter_t::Slots inputs;
    for (const Sensor_t& sensor : k_sensors) {
        const std::string sSource = JsonGetString(pinch, sensor.pchSourceKey);
        const std::string sPath = builder.GetSource().sDevicePath + sSource + sensor.pchLeaf;
        // It is all four sensors or none: one that is missing or of the wrong type gives an empty
        // result, which BuildGrab takes as "cannot be bound".
        if (!GetInputSourceInfo(profile, sSource) || !IsInputComponentOfType(sPath, sensor.eType))
            return {};
        inputs[sensor.pchSlot] = sPath;
    }
    return inputs;
}

// Supports a trigger with both value and force, or a pinch. For any other source the inputs stay
// empty and no filter is added.
SourcePaths_t BuildGrab(CSourceBuilder& builder) {
    BindingFilter_t filter{.eType = FilterType_Grab, .parameters = builder.GetSource().parameters};
    const std::string sType = builder.GetSourceType();
    if (sType == "trigger" && builder.HasScalar("/value") && builder.HasScalar("/force")) {
        filter.sName = "grab";
        filter.inputs = {{"value", builder.PathOf("/value")}, {"force", builder.PathOf("/force")}};
    } else if (sType == "pinch") {
        filter.sName = "pinchgrab";
        filter.inputs = FindPinchInputs(builder);
    }
    if (filter.inputs.empty())
        return {};

    const std::string sResult = MakeFilterOutputPath(builder.AddFilter(std::move(filter)));
    // The grab result itself drives the haptics here, while scroll has an output of its own for
    // them.
    builder.AddHapticFilter(sResult, 0);
    return AsSwitch(sResult);
}

// Gives a vector of constants that is enabled by a click, with as many axes as the action takes.
SourcePaths_t BuildScalarConstant(CSourceBuilder& builder) {
    const std::optional<std::string> sClick = builder.BuildClickSource();
    if (!sClick)
        return {};
    // The position in k_vectors gives the number of axes: a vector2 action is at index 1, so 1 + 1
    // = 2 axes, x and y. The search cannot fail, as the rule for "value" admits only the types in
    // that list.
    const auto itType = std::ranges::find(k_vectors, builder.GetInput().eActionType);
    const Names axes = Names(k_axes).first(itType - std::begin(k_vectors) + 1);
    return AsAxes(builder.AddFilter({.sName = "scalar_constant",
                                     .eType = FilterType_ScalarConstant,
                                     .inputs = {{"enable", *sClick}},
                                     .outputs = MakeOutputs(axes),
                                     .parameters = builder.GetSource().parameters}),
                  axes);
}

// The filter needs some input, so it is given the raw pose of the device, whatever control the
// source names. The "value" parameter is false if the file does not set it.
SourcePaths_t BuildStaticBool(CSourceBuilder& builder) {
    const BindingSource_t& source = builder.GetSource();
    BindingFilter_t filter{.sName = "static_bool",
                           .eType = FilterType_StaticBool,
                           .inputs = {{k_pchDefaultSlot, source.sDevicePath + "/pose/raw"}}};
    filter.parameters["value"] = GetSourceParameterBool(source.parameters, "value", false);
    return {.paths = {MakeFilterOutputPath(builder.AddFilter(std::move(filter)))}};
}

void LogUnknownPress(const char* pchInput, const char* pchPath) {
    LogInfo("Incorrect input type for input binding, input type %s, path %s\n", pchInput, pchPath);
}

void LogUnknownInput(const char* pchInput, const char* pchPath) {
    LogInfo("Incorrect input type for input binding, input type %s on path %s\n", pchInput,
            pchPath);
}

// Ignores its arguments; they are there to fit Mode_t::pfnLogUnknownInput.
void LogRemovedMode(const char*, const char*) {
    LogInfo("trackpad_scroll has been removed. Please use scroll instead\n");
}

/// Inputs of a mode that are built alike. An empty list takes anything.
struct InputRule_t {
    Names inputs;
    ActionTypes actionTypes;
    // Called only after the input name and the action type have passed, so a build function may
    // rely on both.
    SourcePaths_t (*pfnBuild)(CSourceBuilder&);
};

constexpr InputRule_t k_clickRule = {k_click, k_switchActions, BuildClick};
constexpr InputRule_t k_touchRule = {k_touch, k_switchActions, BuildTouch};

// The second rule takes every name but "touch", so "single" on a plain button acts as a click. It
// has to stay last, or it would swallow "touch" as well.
constexpr InputRule_t k_buttonRules[] = {k_touchRule, {{}, k_switchActions, BuildClick}};
constexpr InputRule_t k_complexButtonRules[] = {k_touchRule,
                                                {k_presses, k_switchActions, BuildPress}};
constexpr InputRule_t k_triggerRules[] = {k_clickRule, k_touchRule, {k_pull, k_vector1, BuildPull}};
// The two position rules are apart because of their action types: "position" must drive a vector2,
// a single axis a vector1.
constexpr InputRule_t k_padRules[] = {k_clickRule,
                                      k_touchRule,
                                      {k_position, k_vector2, BuildPosition},
                                      {k_positionAxes, k_vector1, BuildPosition}};
// Shared by the three dpad modes; GetDpadMode tells them apart later.
constexpr InputRule_t k_dpadRules[] = {{k_directions, k_switchActions, BuildDirection}};
constexpr InputRule_t k_scrollRules[] = {{k_scroll, k_vector2, BuildScroll}};
constexpr InputRule_t k_forceRules[] = {{k_force, k_vector1, BuildForce}};
constexpr InputRule_t k_toggleRules[] = {{k_clickOrTouch, k_switchActions, BuildToggle}};
// With no action types listed, any type passes the check.
constexpr InputRule_t k_grabRules[] = {{k_grab, {}, BuildGrab}};
constexpr InputRule_t k_scalarConstantRules[] = {{k_value, k_vectors, BuildScalarConstant}};
constexpr InputRule_t k_staticBoolRules[] = {{k_constant, {}, BuildStaticBool}};

// A mode without chordInputs cannot feed a chord. Without a log function, an input that no rule
// takes is dropped silently.
struct Mode_t {
    std::string_view svName;
    std::span<const InputRule_t> rules; ///< The first that has the input holds.
    Names chordInputs;
    void (*pfnLogUnknownInput)(const char* pchInput, const char* pchPath) = nullptr;
};

// "complex_button" is reached by that name or through "button" with a sub_mode. "trackpad_scroll"
// keeps a row without rules so that each of its inputs ends in the log function.
constexpr Mode_t k_modes[] = {
    {"button", k_buttonRules, k_pressesOrTouch},
    {"complex_button", k_complexButtonRules, k_pressesOrTouch, LogUnknownPress},
    {"toggle_button", k_toggleRules, k_clickOrTouch},
    {"trigger", k_triggerRules, k_clickOrTouch},
    {"trackpad", k_padRules, k_clickOrTouch},
    {"joystick", k_padRules, k_clickOrTouch},
    {"dpad", k_dpadRules, k_directions, LogUnknownInput},
    {"dpad_click", k_dpadRules, k_directions, LogUnknownInput},
    {"dpad_touch", k_dpadRules, k_directions, LogUnknownInput},
    {"scroll", k_scrollRules, {}, LogUnknownInput},
    {"trackpad_scroll", {}, {}, LogRemovedMode},
    {"force_sensor", k_forceRules},
    {"grab", k_grabRules, k_grab},
    {"scalar_constant", k_scalarConstantRules},
    {"static_bool", k_staticBoolRules},
};

// The name must match exactly. Null means an unknown mode, which both callers treat as nothing to
// bind.
const Mode_t* FindMode(std::string_view svName) {
    const auto it = std::ranges::find(k_modes, svName, &Mode_t::svName);
    return it != std::end(k_modes) ? it : nullptr;
}

// A mismatch is logged and costs only this input, not the load.
bool CheckActionTypeForInput(const InputRule_t& rule, const BindingSource_t& source,
                             const InputBinding_t& input) {
    if (rule.actionTypes.empty() || Contains(rule.actionTypes, input.eActionType))
        return true;
    LogInfo("Incorrect action type for input binding, input type %s, input mode %s, action type %d "
            "on path %s\n",
            input.sName.c_str(), source.sMode.c_str(), input.eActionType, source.sPath.c_str());
    return false;
}

} // namespace

SourcePaths_t ProcessSourceInput(CSourceBuilder& builder) {
    const BindingSource_t& source = builder.GetSource();
    const InputBinding_t& input = builder.GetInput();
    // The sub-mode is resolved before the lookup, so "button" with sub_mode "complex" uses the
    // press rules and not the catch-all of a plain button.
    const bool bComplex = source.sMode == "button" &&
                          GetSourceParameterString(source.parameters, "sub_mode") == "complex";
    const Mode_t* pMode = FindMode(bComplex ? "complex_button" : source.sMode);
    if (!pMode)
        return {};

    // The first rule that has the input decides. If its action type check fails, later rules are
    // not tried.
    for (const InputRule_t& rule : pMode->rules) {
        if (rule.inputs.empty() || Contains(rule.inputs, input.sName))
            return CheckActionTypeForInput(rule, source, input) ? rule.pfnBuild(builder)
                                                                : SourcePaths_t{};
    }
    if (pMode->pfnLogUnknownInput)
        pMode->pfnLogUnknownInput(input.sName.c_str(), source.sPath.c_str());
    return {};
}

// Takes the mode as the file writes it, without the sub-mode. That is why the row of "button"
// lists the presses of a complex button too.
bool IsValidChordInputForMode(std::string_view svMode, std::string_view svInput) {
    const Mode_t* pMode = FindMode(svMode);
    return pMode && Contains(pMode->chordInputs, svInput);
}
