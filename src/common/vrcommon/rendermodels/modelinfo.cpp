/*
 * Turns the parsed JSON of a model's information file into a ModelInfo_t and answers lookups on
 * it. ParseModelInfo hands each member of "components" to ParseComponent, which passes a "motion"
 * object to ReadMotion and so to the readers of source, geometry and paths. These readers fill the
 * same ComponentInfo_t in a fixed order. A component that fails is left out, while a "components"
 * entry of the wrong kind fails the whole parse. The lookups return pointers into the components
 * vector, so a result lasts only as long as the record and must not be kept across a change to
 * that vector.
 */
#include "vrcommon/rendermodels/modelinfo.h"

#include "tandril/controllerstate.h"
#include "vrcommon/math/scalar.h"
#include "vrcommon/math/vector.h"
#include "vrcommon/rendermodels/synthesizedcomponents.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

namespace {

// The spellings accepted for a motion's "type". The comparison is exact, so "Rotate" is not found
// and the component that names it is dropped.
constexpr std::pair<std::string_view, EComponentMotion> k_motions[] = {
    {"none", EComponentMotion::None},
    {"rotate", EComponentMotion::Rotate},
    {"translate", EComponentMotion::Translate},
    {"trackpad", EComponentMotion::Trackpad},
    {"trackpad_touch", EComponentMotion::TrackpadTouch},
    {"joystick", EComponentMotion::Joystick},
    {"pose_component", EComponentMotion::PoseComponent},
    {"dpad", EComponentMotion::Dpad},
};

// The rows follow EDpadDirection, because the row number is also the index into dpadButtons and
// dpadPaths. Row 2 has to be left, for example.
constexpr struct {
    const char* pchPathKey;
    const char* pchButtonKey;
} k_dpadKeys[Dpad_Count] = {
    {"dpad_up_path", "controller_button_dpad_up"},
    {"dpad_down_path", "controller_button_dpad_down"},
    {"dpad_left_path", "controller_button_dpad_left"},
    {"dpad_right_path", "controller_button_dpad_right"},
};

// The file gives degrees and the records hold radians, so 90 becomes about 1.57.
vr::HmdVector3_t ReadAngles(const Json::Value& object) {
    vr::HmdVector3_t degrees{};
    JsonToFloats(JsonMember(object, "rotate_xyz"), degrees.v);
    return degrees * DegreesToRadians(1.0f);
}

void ReadLegacySource(const Json::Value& motion, ComponentInfo_t& component) {
    // An axis wins over a button when a motion names both, as one component has only one eSource.
    if (JsonHasMember(motion, "controller_axis")) {
        component.eSource = EComponentSource::Axis;
        component.nAxis = JsonGetInt32(motion, "controller_axis");
        component.nAxisComponent = JsonGetInt32(motion, "controller_axis_component");
    } else if (JsonHasMember(motion, "controller_button")) {
        component.eSource = EComponentSource::Button;
        component.nButton = JsonGetInt32(motion, "controller_button");
    }
    // The four d-pad buttons are read whatever eSource became, since they are stored apart from
    // it.
    for (int nDirection = 0; nDirection < Dpad_Count; ++nDirection)
        component.dpadButtons[nDirection] =
            JsonGetInt32(motion, k_dpadKeys[nDirection].pchButtonKey);
}

void ReadGeometry(const Json::Value& motion, ComponentInfo_t& component) {
    // Each span views the component's own storage, so the loop below writes straight into the
    // fields. Its length, 2 for a range and 3 for a vector, tells JsonToFloats how many numbers
    // there is room for.
    const std::pair<const char*, std::span<float>> arrays[] = {
        {"value_mapping", component.valueMapping},
        {"pivot", component.pivot.v},
        {"axis", component.axis.v},
        {"center", component.center.v},
        {"press_rotation_x", component.pressDegreesX},
        {"press_rotation_y", component.pressDegreesY},
        {"press_translate", component.pressTranslate.v},
        {"touch_translate_x", component.touchTranslateX},
        {"touch_translate_y", component.touchTranslateY},
        {"joystick_rotation_x", component.joystickDegreesX},
        {"joystick_rotation_y", component.joystickDegreesY},
    };
    for (const auto& [pchKey, values] : arrays)
        JsonToFloats(JsonMember(motion, pchKey), values);
    component.frameRadians = ReadAngles(motion);
    // Set only when the key is there, so that an override of 0 can be told from no override.
    if (JsonHasMember(motion, "pressed_value_override"))
        component.pressedValueOverride = JsonGetFloat(motion, "pressed_value_override");
}

/// A button's path also names its source, where nothing else has.
void ReadComponentPath(const std::string& sPath, const vr::CPathAccessor& paths,
                       ComponentInfo_t& component, vr::PathHandle_t& ulTarget) {
    // Leaves the target as it is, so a path that ReadPaths derived from "component_path" or
    // "trigger_path" survives.
    if (sPath.empty())
        return;
    // With "/input/a/click", the component path becomes the one for "/input/a". The first path to
    // get here with such a suffix decides, and a component path that is already set stays.
    for (const std::string_view svSuffix : {"/click", "/touch", "/force"}) {
        if (!component.ulComponentPath && StringHasSuffix(sPath, svSuffix))
            component.ulComponentPath = paths.ToHandle(StripFilename(sPath));
    }
    ulTarget = paths.ToHandle(sPath);
}

/// A later key overrides what an earlier one implied.
void ReadPaths(const Json::Value& motion, const vr::CPathAccessor& paths,
               ComponentInfo_t& component) {
    // An absent or empty key changes nothing, which is what lets the calls below be layered over
    // one another.
    const auto read = [&](const char* pchKey, const char* pchSuffix, vr::PathHandle_t& ulTarget) {
        if (const std::string sPath = JsonGetString(motion, pchKey); !sPath.empty())
            ulTarget = paths.ToHandle(sPath + pchSuffix);
    };
    // With "component_path" P and "trigger_path" T, x is first P/x and then T/value, while y stays
    // P/y because a trigger implies no y.
    read("component_path", "/x", component.ulXPath);
    read("component_path", "/y", component.ulYPath);
    read("trigger_path", "/value", component.ulXPath);
    // The trigger comes second, so with both keys present the component, touched and pressed paths
    // are the trigger's.
    for (const char* pchKey : {"component_path", "trigger_path"}) {
        read(pchKey, "", component.ulComponentPath);
        read(pchKey, "/touch", component.ulTouchedPath);
        read(pchKey, "/click", component.ulPressedPath);
    }
    read("pose_path", "", component.ulPosePath);
    for (int nDirection = 0; nDirection < Dpad_Count; ++nDirection)
        read(k_dpadKeys[nDirection].pchPathKey, "", component.dpadPaths[nDirection]);

    // The explicit keys are read last to replace the implied paths. "pressed_path" precedes
    // "touched_path", so it has the first say in naming the component path.
    for (const auto& [pchKey, pulTarget] : {std::pair{"pressed_path", &component.ulPressedPath},
                                            {"touched_path", &component.ulTouchedPath},
                                            {"x_path", &component.ulXPath},
                                            {"y_path", &component.ulYPath}})
        ReadComponentPath(JsonGetString(motion, pchKey), paths, component, *pulTarget);
}

bool ReadMotion(const Json::Value& motion, const vr::CPathAccessor& paths,
                ComponentInfo_t& component) {
    const std::string sType = JsonGetString(motion, "type");
    const auto known =
        std::ranges::find_if(k_motions, [&](const auto& each) { return each.first == sType; });
    // A false result travels through ParseComponent to ParseModelInfo, which then leaves out this
    // one component and goes on with the next.
    if (known == std::end(k_motions)) {
        LogInfo("RendermodelManager: unsupported motion type: %s. { allowed: none, rotate, "
                "translate, trackpad }\n",
                sType.c_str());
        return false;
    }
    component.eMotion = known->second;
    ReadLegacySource(motion, component);
    ReadGeometry(motion, component);
    ReadPaths(motion, paths, component);
    return true;
}

bool ParseComponent(const Json::Value& object, const std::string& sFolder,
                    const vr::CPathAccessor& paths, ComponentInfo_t& component) {
    component.sFileName = JsonGetString(object, "filename");
    // The path is filled in only with a file name, so that an empty sModelPath tells callers that
    // the component has no mesh of its own.
    if (!component.sFileName.empty())
        component.sModelPath = FixPathSlashes(JoinPath(sFolder, component.sFileName));
    // A component without "motion" is kept with EComponentMotion::None, for instance as a mere
    // place on the model.
    if (JsonHasMember(object, "motion") &&
        !ReadMotion(JsonMember(object, "motion"), paths, component))
        return false;

    const Json::Value& visibility = JsonMember(object, "visibility");
    // The default also stands in for the three states that the file leaves out. With "default"
    // false and "press" true, the component is hidden on touch and scroll and visible on press.
    const bool bVisible = component.bVisibleByDefault = JsonGetBool(visibility, "default", true);
    component.bVisibleOnTouch = JsonGetBool(visibility, "touch", bVisible);
    component.bVisibleOnPress = JsonGetBool(visibility, "press", bVisible);
    component.bVisibleOnScroll = JsonGetBool(visibility, "scroll", bVisible);

    const Json::Value& local = JsonMember(object, "component_local");
    JsonToFloats(JsonMember(local, "origin"), component.localOrigin.v);
    component.localRadians = ReadAngles(local);
    component.nMatchPriority = JsonGetInt32(object, "match_priority");
    return true;
}

} // namespace

// The casts to unsigned turn a negative number into a huge one, so one comparison rejects both
// ends of the range. This keeps the shifts below 64, beyond which they would be undefined. Axis 2
// gives the bit of axis 0 moved up by two, and button 33 gives bit 33, which needs the 64-bit one.
uint64_t ComponentInfo_t::GetButtonMask() const {
    if (eSource == EComponentSource::Axis &&
        static_cast<uint32_t>(nAxis) < vr::k_unControllerStateAxisCount)
        return vr::ButtonMask(vr::k_EButton_Axis0) << nAxis;
    if (eSource == EComponentSource::Button && static_cast<uint32_t>(nButton) < 64)
        return uint64_t{1} << nButton;
    return 0;
}

// Compares the component path and the d-pad paths, not those for touch, press, x or y. The invalid
// handle is turned away first, so it cannot match a path that was never set.
bool ComponentInfo_t::UsesSource(vr::PathHandle_t ulSource) const {
    return ulSource != vr::k_ulInvalidPathHandle &&
           (ulComponentPath == ulSource || std::ranges::count(dpadPaths, ulSource) > 0);
}

const ComponentInfo_t* ModelInfo_t::FindComponentByName(std::string_view svName) const {
    const auto found = std::ranges::find(components, svName, &ComponentInfo_t::sName);
    return found == components.end() ? nullptr : &*found;
}

// The order of the names decides, not that of the components. With "tip" before "base", a model
// that has both yields "tip".
const ComponentInfo_t*
ModelInfo_t::FindFirstComponent(std::initializer_list<const char*> names) const {
    for (const char* pchName : names) {
        if (const ComponentInfo_t* pComponent = FindComponentByName(pchName))
            return pComponent;
    }
    return nullptr;
}

const ComponentInfo_t* ModelInfo_t::FindComponentBySource(vr::PathHandle_t ulSource) const {
    const ComponentInfo_t* pBest = nullptr;
    for (const ComponentInfo_t& component : components) {
        // The comparison is strict, so a tie keeps the earlier component. Of priorities 1, 3 and
        // 3, the second component is returned.
        if (component.UsesSource(ulSource) &&
            (!pBest || component.nMatchPriority > pBest->nMatchPriority))
            pBest = &component;
    }
    return pBest;
}

bool ParseModelInfo(const Json::Value& root, const std::string& sJsonPath,
                    const vr::CPathAccessor& paths, ModelInfo_t& info) {
    const std::string sFolder = StripFilename(sJsonPath);
    if (JsonHasMember(root, "thumbnail"))
        info.sThumbnail = MakeAbsoluteUrl(JsonGetString(root, "thumbnail"), sFolder);
    // A file without components is valid, but it returns here and so gets no synthesized ones
    // either.
    if (!JsonHasMember(root, "components"))
        return true;

    const Json::Value& components = JsonMember(root, "components");
    // Checked before getMemberNames, which needs an object. The thumbnail is already stored by
    // now, so info may be partly filled when this fails.
    if (!components.isObject()) {
        LogInfo("RendermodelManager: 'components' json entry must be key/value map\n");
        return false;
    }
    for (const std::string& sName : components.getMemberNames()) {
        ComponentInfo_t component{.sName = sName};
        if (!ParseComponent(components[sName], sFolder, paths, component))
            continue;
        LogInfo("RendermodelManager: name=%s inputRouting=%d filename=%s\n", sName.c_str(),
                static_cast<int>(component.eSource), component.sFileName.c_str());
        info.components.push_back(std::move(component));
    }
    // Runs after the loop, so that the file's own components are all in the list by then and keep
    // the lower indices.
    AddSynthesizedComponents(info, sJsonPath, paths);
    return true;
}
