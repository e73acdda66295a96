#pragma once

#include <json/value.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

/// What a filter computes. Each comment gives the input slots, the output slots, and the parameters
/// that the loader sets. "-" is the default slot, [ ] marks what may be absent, and "source's"
/// means a copy of all parameters of the source in the binding file.
enum EBindingFilterType {
    FilterType_BooleanThreshold, ///< - or x, y -> result. [activate_threshold,
                                 ///< deactivate_threshold]
    FilterType_BooleanLatch,     ///< input, latch -> result.
    FilterType_BooleanToggle,    ///< - -> result. [initial_state], a text.
    FilterType_BooleanAnd,       ///< 1, 2, ... -> result.
    FilterType_ButtonPressState, ///< - -> single, double, long, held, progress. Source's.
    FilterType_StaticBool,       ///< - (the device's raw pose) -> result. value
    FilterType_ScalarConstant,   ///< enable -> x, [y, z]. [on/x, on/y], or source's.
    FilterType_ScaleAndOffset,   ///< - -> result. scale
    FilterType_JoystickSettings, ///< x, y -> x, y. device_path, controller_type
    FilterType_Deadzone,         ///< x, y -> x, y. Source's: deadzone_pct, maxzone_pct
    FilterType_Exponent,         ///< x, y -> x, y. Source's: exponent
    FilterType_Dpad,             ///< x, y, [enable] -> north, south, east, west, center. Source's.
    FilterType_TrackpadScroll,   ///< x, y, [touch] -> x, y, haptic. source_type and source's.
    FilterType_Grab,             ///< value, force, [capsense, enable] -> result. Source's.
    FilterType_TriggerHaptic,    ///< - -> a haptic component. haptic_amplitude and source's.
    FilterType_PoseOffset,       ///< - -> result. offset_position, offset_rotation, or null.
    FilterType_Count,
};

/// As in "boolean_threshold".
const char* GetFilterTypeName(EBindingFilterType eType);

inline constexpr char k_pchDefaultSlot[] = "";
/// The name of the default slot's output.
inline constexpr char k_pchResultOutput[] = "result";

/// A small computation between components and actions. The client evaluates it in every frame.
struct BindingFilter_t {
    using Slots = std::map<std::string, std::string>;

    std::string sName; ///< Unique in its configuration. A pose offset's has slashes.
    EBindingFilterType eType = FilterType_Count;
    /// By slot: the full path of a component, or the output path of another filter.
    Slots inputs;
    /// By slot: the output's name, or for a haptic filter the full path of the component it drives.
    Slots outputs = {{k_pchDefaultSlot, k_pchResultOutput}};
    Json::Value parameters;           ///< Null or an object; read it with bindingparameters.h.
    std::set<std::string> actionSets; ///< As the binding file spells them.

    bool operator==(const BindingFilter_t&) const = default;
};

/// "/filters/<name>/<output>".
std::string MakeFilterOutputPath(std::string_view svFilter,
                                 std::string_view svOutput = k_pchResultOutput);

struct FilterOutputPath_t {
    std::string_view svFilter;
    std::string_view svOutput;
};

/// Nothing for the path of a component.
std::optional<FilterOutputPath_t> SplitFilterOutputPath(std::string_view svPath);

/// Puts every filter after those that it reads. Those that cannot be placed are logged and go last.
void SortFilters(std::vector<BindingFilter_t>& filters);
