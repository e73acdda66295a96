#include "appcore/core/liquidvr.h"

#include "vrcommon/displays/vendorhelpers.h"

bool CVRLiquidVR::TakeLiquidVRSignal() {
    return LiquidVR_TakeSignal();
}
