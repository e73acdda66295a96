#include "scenemixer/output/outputtiming.h"

#include "scenemixer/output/deviceproperties.h"
#include "tandril/system.h"
#include "vrcore/log.h"

void OutputTiming_t::RefreshSecondsFromVsyncToPhotons() {
    flSecondsFromVsyncToPhotons =
        ReadDeviceProperty<float>(vr::Prop_SecondsFromVsyncToPhotons_Float).value_or(flFramePeriod);
}

void OutputTiming_t::ReadLatencies() {
    RefreshSecondsFromVsyncToPhotons();
    flSecondsFromPhotonsToVblank =
        ReadDeviceProperty<float>(vr::Prop_SecondsFromPhotonsToVblank_Float).value_or(0.0f);

    vr::IVRSystem& system = *vr_internal::VRSystem();
    for (vr::TrackedDeviceIndex_t unDevice = 0; unDevice < vr::k_unMaxTrackedDeviceCount;
         ++unDevice) {
        if (system.GetTrackedDeviceClass(unDevice) != vr::TrackedDeviceClass_DisplayRedirect)
            continue;
        const auto flLatency =
            ReadDeviceProperty<float>(vr::Prop_SecondsFromVsyncToPhotons_Float, unDevice);
        if (!flLatency)
            continue;

        char rchModel[256];
        vr::ETrackedPropertyError eError = vr::TrackedProp_Success;
        system.GetStringTrackedDeviceProperty(unDevice, vr::Prop_ModelNumber_String, rchModel,
                                              sizeof(rchModel), &eError);
        LogInfo("Adding %fms latency to predicted poses for display redirect '%s'.\n",
                *flLatency * 1000.0f, eError ? "<unknown>" : rchModel);
        flDisplayRedirectLatency = *flLatency;
        return;
    }
}
