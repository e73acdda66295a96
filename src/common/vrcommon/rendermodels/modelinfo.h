#pragma once

#include "tandril/propertyaccessor.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Json {
class Value;
}

enum class EComponentMotion {
    None,
    Rotate,
    Translate,
    Trackpad,
    TrackpadTouch,
    Joystick,
    PoseComponent,
    Dpad,
};

/// What moves a component in a controller state record.
enum class EComponentSource { None, Button, Axis };

/// The order of a d-pad's arrays.
enum EDpadDirection { Dpad_Up, Dpad_Down, Dpad_Left, Dpad_Right, Dpad_Count };

/// The values at the two ends of an input's travel.
using ValueRange_t = std::array<float, 2>;

/// A part of a model that moves, or a named place on it. Lengths are in metres.
struct ComponentInfo_t {
    std::string sName;
    std::string sFileName;
    std::string sModelPath; ///< Absolute; empty without a file.
    EComponentMotion eMotion = EComponentMotion::None;

    EComponentSource eSource = EComponentSource::None;
    int nAxis = 0;
    int nAxisComponent = 0; ///< 0 is x, 1 is y.
    int nButton = 0;
    std::array<int, Dpad_Count> dpadButtons{};

    vr::PathHandle_t ulComponentPath = 0;
    vr::PathHandle_t ulTouchedPath = 0;
    vr::PathHandle_t ulPressedPath = 0;
    vr::PathHandle_t ulXPath = 0;
    vr::PathHandle_t ulYPath = 0;
    vr::PathHandle_t ulPosePath = 0;
    std::array<vr::PathHandle_t, Dpad_Count> dpadPaths{};

    ValueRange_t valueMapping{}; ///< Degrees for a rotation, else a length.
    std::optional<float> pressedValueOverride;
    vr::HmdVector3_t pivot{};
    vr::HmdVector3_t axis{};

    /// The frame in which a pad or stick tilts and slides; its y is up.
    vr::HmdVector3_t center{};
    vr::HmdVector3_t frameRadians{};
    ValueRange_t pressDegreesX{}, pressDegreesY{};
    ValueRange_t touchTranslateX{}, touchTranslateY{};
    ValueRange_t joystickDegreesX{}, joystickDegreesY{};
    vr::HmdVector3_t pressTranslate{};

    bool bVisibleByDefault = true;
    bool bVisibleOnTouch = true;
    bool bVisibleOnPress = true;
    bool bVisibleOnScroll = true;

    vr::HmdVector3_t localOrigin{};
    vr::HmdVector3_t localRadians{};
    int nMatchPriority = 0;

    /// Its bit in the masks of a controller state, or 0.
    uint64_t GetButtonMask() const;
    bool UsesSource(vr::PathHandle_t ulSource) const;
};

/// What the JSON file beside a model says of it.
struct ModelInfo_t {
    std::string sName;
    std::string sThumbnail;
    std::vector<ComponentInfo_t> components; ///< By name, and then those that the runtime adds.
    uint32_t unSkinsVersion = 0;             ///< The change count of the section "modelskins".

    const ComponentInfo_t* FindComponentByName(std::string_view svName) const;
    const ComponentInfo_t* FindFirstComponent(std::initializer_list<const char*> names) const;

    /// Of those that use the source, the first with the highest match priority.
    const ComponentInfo_t* FindComponentBySource(vr::PathHandle_t ulSource) const;
};

/// False when "components" is no object.
bool ParseModelInfo(const Json::Value& root, const std::string& sJsonPath,
                    const vr::CPathAccessor& paths, ModelInfo_t& info);
