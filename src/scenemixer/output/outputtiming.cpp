/*
 * Fills the shared timing values from device properties, with a fallback for each of the headset's
 * own and a search through the display redirects for the extra latency.
 */
#include "scenemixer/output/outputtiming.h"

#include "scenemixer/output/deviceproperties.h"
#include "vrcore/log.h"

void OutputTiming_t::RefreshSecondsFromVsyncToPhotons() {
    // Without the property a whole frame is assumed, about 0.0111 s at 90 Hz, so flFramePeriod has
    // to be set before this runs.
    flSecondsFromVsyncToPhotons =
        ReadDeviceProperty<float>(vr::Prop_SecondsFromVsyncToPhotons_Float).value_or(flFramePeriod);
}

void OutputTiming_t::ReadLatencies() {
    RefreshSecondsFromVsyncToPhotons();
    flSecondsFromPhotonsToVblank =
        ReadDeviceProperty<float>(vr::Prop_SecondsFromPhotonsToVblank_Float).value_or(0.0f);

    // The first redirect that reports a latency wins. If none does, the earlier value stays.
    for (const vr::TrackedDeviceIndex_t unDevice : GetDisplayRedirects()) {
        if (const auto flLatency =
                ReadDeviceProperty<float>(vr::Prop_SecondsFromVsyncToPhotons_Float, unDevice)) {
            LogInfo("Adding %fms latency to predicted poses for display redirect '%s'.\n",
                    *flLatency * 1000.0f, GetModelNumber(unDevice).c_str());
            flDisplayRedirectLatency = *flLatency;
            return;
        }
    }
}
