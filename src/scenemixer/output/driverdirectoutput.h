#pragma once

#include "scenemixer/output/driveroutput.h"

namespace vr {
class IVRDriverDirectInternal;
}

/// A driver that takes the frame's layers, and distorts and presents them itself.
class CDriverDirectOutput final : public CDriverOutput {
public:
    CDriverDirectOutput(const OutputSetup_t& setup, vr::IVRDriverDirectInternal& driver)
        : CDriverOutput(setup), m_driver(driver) {
        m_traits.bWaitsForVsync = false;
    }

    vr::EVRInitError Init() override { return vr::VRInitError_None; }
    IVRRenderer::Texture* GetBackBuffer() const override { return nullptr; }
    bool Present(const OutputFrame_t& frame) override;
    /// The frame loop waits for the driver itself.
    void WaitForPresent() override {}

private:
    vr::IVRDriverDirectInternal& m_driver;
};
