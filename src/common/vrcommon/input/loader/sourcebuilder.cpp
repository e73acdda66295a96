/*
 * Turns one controller source into the click, touch or position paths that an input can read. The
 * operations probe which components exist below the source, choose one, and add filters through
 * the loader where the raw component isn't enough; the output path of one filter can then be the
 * input of another. Filters that the input passes through are recorded in m_usedFilters, so
 * GetUsedFilters is complete only after the Build calls have run. An empty result means that no
 * suitable component was found, while malformed parameters can end the whole load.
 */
#include "vrcommon/input/loader/sourcebuilder.h"

#include "vrcommon/input/bindingparameters.h"
#include "vrcommon/input/inputprofile.h"
#include "vrcommon/input/loader/actionbindingconfigloader.h"
#include "vrcommon/input/loader/strictjson.h"
#include "vrcore/strings.h"

#include <cmath>
#include <limits>

// The two names are looked up in the source's parameters, but their values reach the filter as
// "activate_threshold" and "deactivate_threshold". A braced list with only the names leaves both
// defaults empty.
struct CSourceBuilder::Thresholds_t {
    const char* pchActivate;
    const char* pchDeactivate;
    /// Without these, and without the parameters, the filter's own defaults apply.
    std::optional<float> flActivate;
    std::optional<float> flDeactivate;
};

namespace {

/// Unlike other parameters, an amplitude whose text is no number fails the load.
float GetAmplitude(const Json::Value& parameters, const char* pchName, float flDefault) {
    const Json::Value& value = JsonMember(parameters, pchName);
    if (!value.isString())
        return JsonAsFloat(value, flDefault);
    const std::optional<double> flNumber = ParseLeadingDouble(value.asString());
    if (!flNumber)
        FailLoad("invalid stof argument");
    // The check is made while the number is still a double, because converting one beyond float's
    // range is undefined. A text of 1e39 fails here, since a float ends near 3.4e38.
    if (std::abs(*flNumber) > std::numeric_limits<float>::max())
        FailLoad("stof argument out of range");
    return float(*flNumber);
}

} // namespace

std::string CSourceBuilder::GetSourceType() const {
    return GetInputSourceType(m_loader.GetInputProfile(), m_source.sComponentPath);
}

bool CSourceBuilder::HasBoolean(const char* pchLeaf) const {
    return IsInputComponentOfType(PathOf(pchLeaf), vr::InputValueType_Boolean);
}

bool CSourceBuilder::HasScalar(const char* pchLeaf) const {
    return IsInputComponentOfType(PathOf(pchLeaf), vr::InputValueType_Scalar);
}

// The code acts on "position", "click", "touch" and "force". Other text still counts as forced,
// which rules out the unforced position click in ChooseClickThreshold.
std::string CSourceBuilder::GetForcedInput() const {
    return GetSourceParameterString(m_source.parameters, "force_input");
}

// On entry sName holds only the prefix. ShareFilter joins prefix and source name in the same
// order, so the two must change together.
std::string CSourceBuilder::AddFilter(BindingFilter_t filter) {
    filter.sName += m_source.sName;
    return AddNamedFilter(std::move(filter));
}

// Records the name that the loader returns, not the one passed in. Inserting a name twice is
// harmless: insert then yields the existing element.
std::string CSourceBuilder::AddNamedFilter(BindingFilter_t filter) {
    return *m_usedFilters.insert(m_loader.AddFilter(m_source.sActionSet, std::move(filter))).first;
}

std::optional<std::string> CSourceBuilder::ShareFilter(const char* pchPrefix) {
    const std::string sName = pchPrefix + m_source.sName;
    if (!m_loader.FilterExists(sName))
        return std::nullopt;
    // Another builder added the filter, but this input passes through it too, so it must be in
    // this builder's set as well.
    m_usedFilters.insert(sName);
    return sName;
}

// Tries the source itself as a boolean, then a threshold on an analog component, then a physical
// switch. The first that fits wins.
std::optional<std::string> CSourceBuilder::BuildClickSource() {
    if (HasBoolean(""))
        return FinishClickSource(m_source.sPath, 0);
    if (std::optional<BindingFilter_t> threshold = ChooseClickThreshold()) {
        // There is no switch to feel, so that the click vibrates unless the binding says otherwise.
        return FinishClickSource(
            AddThreshold(std::move(*threshold),
                         {"click_activate_threshold", "click_deactivate_threshold"}),
            1);
    }
    const std::optional<std::string> sSwitch = BuildSwitch();
    return sSwitch ? std::optional(FinishClickSource(*sSwitch, 0)) : std::nullopt;
}

// Only describes the filter; the caller names and adds it. An empty result sends the caller on to
// BuildSwitch.
std::optional<BindingFilter_t> CSourceBuilder::ChooseClickThreshold() const {
    if (HasScalar(""))
        return MakeThresholdFilter1D("");

    const bool bValue = HasScalar("/value");
    const bool bForce = HasScalar("/force");
    const bool bClick = HasBoolean("/click");
    const std::string sForced = GetForcedInput();

    // A pad with nothing but axes can still act as a button: being moved far enough from the
    // centre counts as the click.
    const bool bOnlyPosition =
        sForced.empty() && m_source.sMode == "button" && !bValue && !bForce && !bClick;
    if ((sForced == "position" || bOnlyPosition) && HasXY())
        return MakeThresholdFilter2D();

    // A source with /value and /click uses the switch in mode "trigger" but a threshold on /value
    // in mode "button", unless force_input is "click". If the switch is wanted but absent, the
    // analog component serves instead.
    const bool bSwitchWanted = sForced == "click" || m_source.sMode == "trigger";
    if ((bClick && bSwitchWanted) || (!bValue && !bForce))
        return std::nullopt;
    // At least one of the two exists here. With both, /value wins unless force_input is "force";
    // with one, that one is used whatever was forced.
    return MakeThresholdFilter1D(bForce && (sForced == "force" || !bValue) ? "/force" : "/value");
}

std::optional<std::string> CSourceBuilder::BuildSwitch() {
    const bool bTouch = HasBoolean("/touch");
    if (!bTouch && !HasBoolean("/click"))
        return std::nullopt;

    const std::string sSwitch = PathOf(bTouch && GetForcedInput() == "touch" ? "/touch" : "/click");
    if (!GetSourceParameterBool(m_source.parameters, "sticky_click", false))
        return sSwitch;
    // Unlike the click thresholds, these have defaults, so 0.4 and 0.3 are written even if the
    // source gives neither. The suffix keeps the name apart from an ordinary threshold of the same
    // input, mode and source.
    const std::string sOffCentre = AddThreshold(
        MakeThresholdFilter2D(),
        {"sticky_activate_threshold", "sticky_deactivate_threshold", 0.4f, 0.3f}, "_stickyclick");
    return AddLatch("sticky_latch", sSwitch, sOffCentre);
}

std::string CSourceBuilder::FinishClickSource(const std::string& sClickPath,
                                              float flDefaultAmplitude) {
    // The haptic filter reads the click before the touch latch is applied, so the vibration
    // follows the click and not the latched result.
    AddHapticFilter(sClickPath, flDefaultAmplitude);
    if (GetSourceParameterBool(m_source.parameters, "touchy_click", false) && HasBoolean("/touch"))
        return AddLatch("touchy_latch", sClickPath, PathOf("/touch"));
    return sClickPath;
}

// A forced position comes first, then a real touch sensor, and last a light pull on /value.
std::optional<std::string> CSourceBuilder::BuildTouchSource() {
    Thresholds_t thresholds{"touch_activate_threshold", "touch_deactivate_threshold"};
    if (GetForcedInput() == "position" && HasXY())
        return AddThreshold(MakeThresholdFilter2D(), thresholds);
    if (HasBoolean("/touch"))
        return PathOf("/touch");
    if (!HasScalar("/value"))
        return std::nullopt;
    // Set only for the /value fallback, so a position threshold above keeps the filter's own
    // defaults. The gap between 0.06 and 0.04 keeps a value hovering near one of them from
    // switching back and forth.
    thresholds.flActivate = 0.06f;
    thresholds.flDeactivate = 0.04f;
    return AddThreshold(MakeThresholdFilter1D("/value"), thresholds);
}

std::optional<CSourceBuilder::Axes_t> CSourceBuilder::BuildPositionSources() {
    if (!HasXY())
        return std::nullopt;
    const Json::Value& parameters = m_source.parameters;

    Axes_t axes = GetRawAxes();
    if (GetSourceType() == "joystick")
        axes = AddStickSettings("thumbstick_settings_", axes);

    const std::string sInvert = GetSourceParameterString(parameters, "invert");
    if (sInvert == "x" || sInvert == "xy")
        axes.sX = AddAxisInversion("x");
    if (sInvert == "y" || sInvert == "xy")
        axes.sY = AddAxisInversion("y");

    // The defaults 0 and 1 leave the full range in use, so no filter is added for them. A
    // deadzone_pct of 0.1 or a maxzone_pct of 0.9 is enough to add one.
    if (GetSourceParameterFloat(parameters, "deadzone_pct", 0) > 0 ||
        GetSourceParameterFloat(parameters, "maxzone_pct", 1) < 1)
        axes = AddAxesFilter("thumbstick_deadzone_", FilterType_Deadzone, axes, parameters);
    // JSON values are compared with their type, so an integer 1 also adds the filter, although its
    // exponent changes nothing.
    if (parameters.get("exponent", 1.0) != Json::Value(1.0))
        axes = AddAxesFilter("exponent_", FilterType_Exponent, axes, parameters);
    return axes;
}

CSourceBuilder::Axes_t CSourceBuilder::AddStickSettings(const char* pchPrefix, const Axes_t& axes) {
    // Starts as null and becomes an object with the first assignment. The filter gets only what
    // identifies the stick, none of the source's own parameters.
    Json::Value parameters;
    parameters["device_path"] = m_source.sDevicePath;
    parameters["controller_type"] = m_loader.GetControllerType();
    return AddAxesFilter(pchPrefix, FilterType_JoystickSettings, axes, parameters);
}

void CSourceBuilder::AddHapticFilter(const std::string& sPath, float flDefaultAmplitude) {
    const std::string sHaptic =
        GetHapticComponent(m_loader.GetInputProfile(), m_source.sComponentPath);
    if (sHaptic.empty())
        return;
    // Read before the braced initialiser below, because a malformed amplitude throws.
    const float flAmplitude =
        GetAmplitude(m_source.parameters, "haptic_amplitude", flDefaultAmplitude);
    // Either amplitude is enough. A threshold click defaults to 1 and vibrates, but with
    // haptic_amplitude set to 0 and no off_haptic_amplitude it gets no filter.
    const bool bFelt =
        flAmplitude > 0 || GetAmplitude(m_source.parameters, "off_haptic_amplitude", 0) > 0;
    if (!bFelt)
        return;

    BindingFilter_t filter{.sName = "haptic" + m_source.sName,
                           .eType = FilterType_TriggerHaptic,
                           .inputs = {{k_pchDefaultSlot, sPath}},
                           .outputs = {{k_pchDefaultSlot, m_source.sDevicePath + sHaptic}},
                           .parameters = m_source.parameters};
    // The copied parameters may lack the amplitude or hold it as text, so the number actually in
    // force is written back.
    filter.parameters["haptic_amplitude"] = flAmplitude;
    // Goes straight to the loader, past m_usedFilters: the input doesn't read this filter's
    // output, which drives the device's haptic component.
    m_loader.AddFilter(m_source.sActionSet, std::move(filter));
}

// The boolean feeds the "enable" slot and the number comes out of "x". No parameters are given, so
// the filter's own constants apply.
std::string CSourceBuilder::AddScalarTranslation(const std::string& sPath) {
    return MakeFilterOutputPath(AddFilter({.sName = "scalar_translation",
                                           .eType = FilterType_ScalarConstant,
                                           .inputs = {{"enable", sPath}},
                                           .outputs = {{"x", "x"}}}),
                                "x");
}

// Leaves the name empty, for AddThreshold to fill in.
BindingFilter_t CSourceBuilder::MakeThresholdFilter1D(const char* pchLeaf) const {
    return {.eType = FilterType_BooleanThreshold, .inputs = {{k_pchDefaultSlot, PathOf(pchLeaf)}}};
}

BindingFilter_t CSourceBuilder::MakeThresholdFilter2D() const {
    return {.eType = FilterType_BooleanThreshold,
            .inputs = {{"x", PathOf("/x")}, {"y", PathOf("/y")}}};
}

std::string CSourceBuilder::AddThreshold(BindingFilter_t filter, const Thresholds_t& thresholds,
                                         const char* pchNameSuffix) {
    // Writes a parameter if the source has it or a default exists. Otherwise the key stays absent,
    // which is what lets the filter's own default apply.
    const auto copy = [&](const char* pchTo, const char* pchFrom, std::optional<float> flDefault) {
        if (flDefault || JsonHasMember(m_source.parameters, pchFrom))
            filter.parameters[pchTo] =
                GetSourceParameterFloat(m_source.parameters, pchFrom, flDefault.value_or(0));
    };
    copy("activate_threshold", thresholds.pchActivate, thresholds.flActivate);
    copy("deactivate_threshold", thresholds.pchDeactivate, thresholds.flDeactivate);
    // The source's name is already inside, as in "click_trigger" followed by that name for an
    // input called "click". AddFilter would append it a second time, hence AddNamedFilter.
    filter.sName = m_input.sName + "_" + m_source.sMode + m_source.sName + pchNameSuffix;
    return MakeFilterOutputPath(AddNamedFilter(std::move(filter)));
}

// A click can pass through both latches, the sticky one first, so their prefixes must differ.
std::string CSourceBuilder::AddLatch(const char* pchPrefix, const std::string& sInput,
                                     const std::string& sLatch) {
    return MakeFilterOutputPath(AddFilter({.sName = pchPrefix,
                                           .eType = FilterType_BooleanLatch,
                                           .inputs = {{"input", sInput}, {"latch", sLatch}}}));
}

std::string CSourceBuilder::AddAxisInversion(const char* pchAxis) {
    // Mode and axis are part of the prefix, so inverting both axes makes two separate filters.
    BindingFilter_t filter{.sName = "scale_sao_" + m_source.sMode + pchAxis,
                           .eType = FilterType_ScaleAndOffset,
                           .inputs = {{k_pchDefaultSlot, PathOf("/") + pchAxis}}};
    filter.parameters["scale"] = -1.0;
    return MakeFilterOutputPath(AddFilter(std::move(filter)));
}

CSourceBuilder::Axes_t CSourceBuilder::AddAxesFilter(const char* pchPrefix,
                                                     EBindingFilterType eType, const Axes_t& axes,
                                                     const Json::Value& parameters) {
    // One filter takes both axes, and its name then yields two output paths.
    const std::string sName = AddFilter({.sName = pchPrefix,
                                         .eType = eType,
                                         .inputs = {{"x", axes.sX}, {"y", axes.sY}},
                                         .outputs = {{"x", "x"}, {"y", "y"}},
                                         .parameters = parameters});
    return {MakeFilterOutputPath(sName, "x"), MakeFilterOutputPath(sName, "y")};
}
