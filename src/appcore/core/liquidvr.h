#pragma once

#include "tandril/liquidvr.h"

/// The tie to the second GPU maker's display library, as applications see it.
class CVRLiquidVR final : public vr::ILiquidVR {
public:
    bool TakeLiquidVRSignal() override;
};
