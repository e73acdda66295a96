/*
 * Holds the values of a device's input components and passes changes on to the driver input
 * interface. Set stores one value and derives its siblings below the same source; Store limits
 * each value to its kind's range and marks real changes; Report sends what is marked. Values may
 * be set before Create, since Report passes over components without a handle and leaves their
 * marks in place.
 */
#include "driver_null/inputcomponents.h"

#include <algorithm>
#include <utility>

using namespace vr;

namespace {

constexpr float k_flClickPoint = 0.9f;

} // namespace

CInputComponents::CInputComponents(IVRDriverInput& input, std::span<const ComponentSpec_t> specs)
    : m_input(input) {
    for (const ComponentSpec_t& spec : specs)
        m_components.emplace(spec.pchPath, Component_t{spec, spec.flRestValue});
}

void CInputComponents::Create(PropertyContainerHandle_t ulContainer) {
    for (auto& [sPath, component] : m_components) {
        const EComponentKind eKind = component.spec.eKind;
        if (eKind == EComponentKind::Switch) {
            m_input.CreateBooleanComponent(ulContainer, sPath.c_str(), &component.ulHandle);
            continue;
        }
        m_input.CreateScalarComponent(
            ulContainer, sPath.c_str(), &component.ulHandle, VRScalarType_Absolute,
            eKind == EComponentKind::Axis ? VRScalarUnits_NormalizedTwoSided
                                          : VRScalarUnits_NormalizedOneSided);
    }
}

float CInputComponents::Get(const std::string& sPath) const {
    const auto component = m_components.find(sPath);
    return component == m_components.end() ? 0 : component->second.flValue;
}

// With "/input/trigger/value" at 0.95, click becomes 1, as the click point is 0.9, and touch
// becomes 1. At 0.5 click is 0 and touch stays 1. A click set directly drives the value to 0 or 1
// in turn.
void CInputComponents::Set(const std::string& sPath, float flValue) {
    Store(sPath, flValue);
    const std::string sSource = sPath.substr(0, sPath.rfind('/'));
    // A touch moves nothing else, so a finger can rest on a part without pressing it.
    if (sPath.ends_with("/touch"))
        return;
    if (sPath.ends_with("/value"))
        Store(sSource + "/click", flValue >= k_flClickPoint);
    else if (sPath.ends_with("/click"))
        Store(sSource + "/value", Get(sPath));

    // Looks at all siblings, not just the one that was set: a stick whose x returns to 0 is still
    // touched while y is not 0.
    const bool bMoved =
        std::ranges::any_of(std::initializer_list<const char*>{"/click", "/value", "/x", "/y"},
                            [&](const char* pchLeaf) { return Get(sSource + pchLeaf) != 0; });
    Store(sSource + "/touch", bMoved);
}

void CInputComponents::ReturnToRest() {
    // Uses Store, not Set, so that each component gets its own rest value and not one derived from
    // a sibling.
    for (const auto& [sPath, component] : m_components)
        Store(sPath, component.spec.flRestValue);
}

void CInputComponents::Report(bool bAll) {
    for (auto& [sPath, component] : m_components) {
        // The exchange stands before bAll so that the mark is cleared in a full report too;
        // otherwise the next one would send the value again.
        if (!component.ulHandle || !(std::exchange(component.bChanged, false) || bAll))
            continue;
        if (component.spec.eKind == EComponentKind::Switch)
            m_input.UpdateBooleanComponent(component.ulHandle, component.flValue != 0, 0);
        else
            m_input.UpdateScalarComponent(component.ulHandle, component.flValue, 0);
    }
}

void CInputComponents::Store(const std::string& sPath, float flValue) {
    const auto found = m_components.find(sPath);
    // Set relies on this: it derives click, value and touch without asking whether the device has
    // them.
    if (found == m_components.end())
        return;
    Component_t& component = found->second;
    const EComponentKind eKind = component.spec.eKind;
    flValue = eKind == EComponentKind::Switch
                  ? flValue != 0
                  : std::clamp(flValue, eKind == EComponentKind::Axis ? -1.0f : 0.0f, 1.0f);
    // Compared after clamping, so 1.5 following 1 is no change. An earlier change that is still
    // unsent keeps its mark.
    component.bChanged |= flValue != component.flValue;
    component.flValue = flValue;
}
