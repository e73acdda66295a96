#pragma once

#include "tandril/virtualdisplay.h"

#include <vector>

/// The virtual displays of the drivers' compositor plug-ins, as one. The calls run on the caller's
/// thread, which the watchdog leaves alone meanwhile.
class CVirtualDisplayPlugins final : public vr::IVRVirtualDisplay {
public:
    /// Takes one entry for each driver, null where it offers none, and makes this the process's
    /// virtual display. The displays must last until Cleanup.
    void Register(std::vector<vr::IVRVirtualDisplay*> displays);
    void Cleanup() { m_displays.clear(); }

    void Present(const vr::VirtualDisplayPresent_t* pPresent, uint32_t unPresentSize) override;
    void WaitForPresent() override;
    /// The answer of the first that has one.
    bool GetTimeSinceLastVsync(float* pflSeconds, uint64_t* pulFrameCounter) override;

private:
    std::vector<vr::IVRVirtualDisplay*> m_displays;
};
