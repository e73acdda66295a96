// What another maker's replacement of the runtime adds to its copy, "VirtualDesktop.LibOVRRT64_1":
// a hook that the driver calls with each frame's throttling, and that the stand-in counts.

#include "libovr/haldenruntime.h"
#include "tandril/driverdevice.h"

extern "C" __attribute__((visibility("default"))) void
UpdateThrottling(const vr::DriverDirectThrottling_t* pThrottling) {
    CHaldenRuntime::Get().WithControl([pThrottling](HaldenControl_t& control) {
        ++control.unThrottlingUpdates;
        control.unLastFramesToThrottle = pThrottling ? pThrottling->unFramesToThrottle : 0;
    });
}
