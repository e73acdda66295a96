/*
 * Reads properties of the display redirects and turns them into settings for mura correction. One
 * path clears a flag in the output controls for a driver that does the correction itself. The
 * other collects the feather edges of the first redirect into one result, which is either complete
 * or not enabled.
 */
#include "scenemixer/frameloop/displayredirect.h"

#include "scenemixer/output/deviceproperties.h"
#include "tandril/system.h"
#include "vrcore/log.h"

using namespace vr;

namespace {

constexpr int32_t k_nMuraCorrectionByDriver = 1;

// GetMuraFeather walks this table, so an edge left out of it would keep its default in a result
// that is still marked enabled.
constexpr std::pair<ETrackedDeviceProperty, int32_t MuraFeather_t::*> k_featherEdges[] = {
    {Prop_DriverRequestedMuraFeather_InnerLeft_Int32, &MuraFeather_t::nInnerLeft},
    {Prop_DriverRequestedMuraFeather_InnerRight_Int32, &MuraFeather_t::nInnerRight},
    {Prop_DriverRequestedMuraFeather_InnerTop_Int32, &MuraFeather_t::nInnerTop},
    {Prop_DriverRequestedMuraFeather_InnerBottom_Int32, &MuraFeather_t::nInnerBottom},
    {Prop_DriverRequestedMuraFeather_OuterLeft_Int32, &MuraFeather_t::nOuterLeft},
    {Prop_DriverRequestedMuraFeather_OuterRight_Int32, &MuraFeather_t::nOuterRight},
    {Prop_DriverRequestedMuraFeather_OuterTop_Int32, &MuraFeather_t::nOuterTop},
    {Prop_DriverRequestedMuraFeather_OuterBottom_Int32, &MuraFeather_t::nOuterBottom},
};

} // namespace

void LeaveMuraCorrectionToDisplayRedirect(OutputControls_t& controls) {
    for (const TrackedDeviceIndex_t unDevice : GetDisplayRedirects()) {
        // A property that cannot be read gives an empty optional, which never equals 1. The flag
        // is only ever cleared here, so one such redirect among several is enough.
        if (ReadDeviceProperty<int32_t>(Prop_DriverRequestedMuraCorrectionMode_Int32, unDevice) ==
            k_nMuraCorrectionByDriver) {
            controls.bMuraCorrection = false;
            LogInfo("Forcing mura correction off because virtual display driver '%s' will apply it "
                    "instead.\n",
                    GetModelNumber(unDevice).c_str());
        }
    }
}

MuraFeather_t GetMuraFeather() {
    auto redirects = GetDisplayRedirects();
    if (redirects.empty())
        return {};

    MuraFeather_t feather{.bEnabled = true};
    for (const auto& [eProperty, pEdge] : k_featherEdges) {
        const std::optional<int32_t> nEdge =
            ReadDeviceProperty<int32_t>(eProperty, redirects.front());
        // One missing edge discards those already read, so no caller sees an enabled result with
        // partial edges.
        if (!nEdge)
            return {};
        feather.*pEdge = *nEdge;
    }
    LogInfo("Feathering mura correction for %s\n - Inner(l=%d, r=%d, t=%d, b=%d)\n"
            " - Outer(l=%d, r=%d, t=%d, b=%d)\n",
            GetModelNumber(redirects.front()).c_str(), feather.nInnerLeft, feather.nInnerRight,
            feather.nInnerTop, feather.nInnerBottom, feather.nOuterLeft, feather.nOuterRight,
            feather.nOuterTop, feather.nOuterBottom);
    return feather;
}
