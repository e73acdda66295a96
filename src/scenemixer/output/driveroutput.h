#pragma once

#include "scenemixer/output/headsetoutput.h"

/// An output whose display belongs to a driver. Its refresh rates are those that the headset
/// announces, and the driver follows the headset's frequency property.
class CDriverOutput : public IHeadsetOutput {
public:
    bool SupportsRuntimeFramerateChange() const final;
    vr::EVRInitError SetDisplayMode(float flRefreshRate) final;

protected:
    explicit CDriverOutput(const OutputSetup_t& setup) : m_setup(setup) {
        m_traits.bRenderWait = false;
    }

    const OutputSetup_t m_setup;
};
