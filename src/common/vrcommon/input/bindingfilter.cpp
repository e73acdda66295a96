#include "vrcommon/input/bindingfilter.h"

#include "vrcommon/input/nametable.h"

#include <algorithm>
#include <utility>

namespace {

constexpr NamedValue_t<EBindingFilterType> k_filterTypes[] = {
    {FilterType_BooleanThreshold, "boolean_threshold"},
    {FilterType_BooleanLatch, "boolean_latch"},
    {FilterType_BooleanToggle, "boolean_toggle"},
    {FilterType_BooleanAnd, "boolean_and"},
    {FilterType_ButtonPressState, "boolean_button_press_state"},
    {FilterType_StaticBool, "static_bool"},
    {FilterType_ScalarConstant, "scalar_constant"},
    {FilterType_ScaleAndOffset, "scalar_scaleandoffset"},
    {FilterType_JoystickSettings, "joystick_settings"},
    {FilterType_Deadzone, "deadzone"},
    {FilterType_Exponent, "exponent"},
    {FilterType_Dpad, "dpad"},
    {FilterType_TrackpadScroll, "trackpad_scroll"},
    {FilterType_Grab, "grab_value_and_force"},
    {FilterType_TriggerHaptic, "trigger_haptic"},
    {FilterType_PoseOffset, "pose_offset"},
};
static_assert(std::size(k_filterTypes) == FilterType_Count);

constexpr std::string_view k_svFiltersRoot = "/filters/";
constexpr int k_nMaxSortRounds = 100;

using Names = std::set<std::string, std::less<>>;

bool ReadsOnly(const BindingFilter_t& filter, const Names& knownFilters) {
    return std::ranges::all_of(filter.inputs, [&](const auto& input) {
        const auto output = SplitFilterOutputPath(input.second);
        return !output || knownFilters.contains(output->svFilter);
    });
}

} // namespace

const char* GetFilterTypeName(EBindingFilterType eType) {
    return NameOfValue(k_filterTypes, eType, "unknown");
}

std::string MakeFilterOutputPath(std::string_view svFilter, std::string_view svOutput) {
    return std::string(k_svFiltersRoot).append(svFilter).append("/").append(svOutput);
}

std::optional<FilterOutputPath_t> SplitFilterOutputPath(std::string_view svPath) {
    if (!svPath.starts_with(k_svFiltersRoot))
        return std::nullopt;
    svPath.remove_prefix(k_svFiltersRoot.size());
    const size_t unSlash = svPath.rfind('/');
    if (unSlash == std::string_view::npos)
        return FilterOutputPath_t{svPath, {}};
    return FilterOutputPath_t{svPath.substr(0, unSlash), svPath.substr(unSlash + 1)};
}

void SortFilters(std::vector<BindingFilter_t>& filters) {
    std::vector<BindingFilter_t> waiting = std::exchange(filters, {});
    Names placed;
    const auto placeThoseThatReadOnly = [&](const Names& known) {
        for (BindingFilter_t& filter : std::exchange(waiting, {})) {
            if (!ReadsOnly(filter, known)) {
                waiting.push_back(std::move(filter));
                continue;
            }
            placed.insert(filter.sName);
            filters.push_back(std::move(filter));
        }
    };

    placeThoseThatReadOnly({});
    for (int nRound = 0; nRound < k_nMaxSortRounds && !waiting.empty(); ++nRound)
        placeThoseThatReadOnly(placed);
    if (!waiting.empty()) {
        LogInfo("Filter list was too gnarly. Not sorting the last %d filters\n",
                int(waiting.size()));
        std::ranges::move(waiting, std::back_inserter(filters));
    }
}
