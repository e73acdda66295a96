/*
 * Reads a filter's parameters with defaults and limits while the filter is constructed, tells it
 * which of its outputs are read, and finds the table entry from which a filter type is made.
 */
#include "appcore/input/engine/filter.h"

#include "vrcommon/input/bindingparameters.h"

#include <algorithm>
#include <cmath>

float FilterSetup_t::GetFloat(const char* pchParameter, float flDefault) const {
    const float flValue = GetSourceParameterFloat(definition.parameters, pchParameter, flDefault);
    return std::isfinite(flValue) ? flValue : flDefault;
}

float FilterSetup_t::GetFraction(const char* pchParameter, float flDefault) const {
    const float flValue = GetFloat(pchParameter, flDefault);
    // 0.25 stays as it is, 25 becomes 0.25, 150 ends at 1 and -3 at 0. Exactly 1 counts as the
    // whole, not as one percent.
    return std::clamp(flValue > 1 ? flValue / 100 : flValue, 0.0f, 1.0f);
}

bool FilterSetup_t::GetBool(const char* pchParameter) const {
    return GetSourceParameterBool(definition.parameters, pchParameter, false);
}

std::string FilterSetup_t::GetString(const char* pchParameter) const {
    return GetSourceParameterString(definition.parameters, pchParameter);
}

bool FilterSetup_t::IsOutputRead(const char* pchOutput) const {
    return readPaths.contains(MakeFilterOutputPath(definition.sName, pchOutput));
}

const FilterKind_t* FindFilterKind(EBindingFilterType eType) {
    for (const std::span kinds : {GetSwitchFilterKinds(), GetAxisFilterKinds()}) {
        if (const auto found = std::ranges::find(kinds, eType, &FilterKind_t::eType);
            found != kinds.end())
            return &*found;
    }
    return nullptr;
}
