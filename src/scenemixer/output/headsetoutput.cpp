/*
 * Passes an output's newest vsync on to the runtime, and does nothing when the runtime's interface
 * is not there.
 */
#include "scenemixer/output/headsetoutput.h"

#include "tandril/internal/scenemixersysteminternal.h"
#include "vrcommon/context/interfacecontext.h"

void ReportVsync(float flSecondsSinceVsync, uint64_t ulCounter) {
    if (vr::ISceneMixerSystemInternal* pSystem = vr_internal::SceneMixerSystemInternal())
        pSystem->SetVsyncTiming(flSecondsSinceVsync, ulCounter);
}
