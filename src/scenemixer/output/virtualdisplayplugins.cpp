/*
 * Presents several plug-in displays to the process as a single virtual display. Register stores
 * them and announces this object under the interface's version, after which each call is forwarded
 * in list order on the caller's thread, with the watchdog suspended.
 */
#include "scenemixer/output/virtualdisplayplugins.h"

#include "tandril/internal/scenemixersysteminternal.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/threadwatchdog.h"

#include <algorithm>

void CVirtualDisplayPlugins::Register(std::vector<vr::IVRVirtualDisplay*> displays) {
    m_displays = std::move(displays);
    // The loops below follow the pointers untested, so drivers without a display are dropped here.
    std::erase(m_displays, nullptr);
    // Without the internal system the displays are kept but not announced.
    if (vr::ISceneMixerSystemInternal* pSystem = vr_internal::SceneMixerSystemInternal()) {
        pSystem->RegisterInterface(vr::IVRVirtualDisplay_Version,
                                   static_cast<vr::IVRVirtualDisplay*>(this));
    }
}

void CVirtualDisplayPlugins::Present(const vr::VirtualDisplayPresent_t* pPresent,
                                     uint32_t unPresentSize) {
    // Lasts until the function returns, and so covers the calls to all the displays together.
    const CThreadWatchdogSuspension suspension;
    for (vr::IVRVirtualDisplay* pDisplay : m_displays)
        pDisplay->Present(pPresent, unPresentSize);
}

void CVirtualDisplayPlugins::WaitForPresent() {
    const CThreadWatchdogSuspension suspension;
    // The waits run one after another, so their times add up.
    for (vr::IVRVirtualDisplay* pDisplay : m_displays)
        pDisplay->WaitForPresent();
}

bool CVirtualDisplayPlugins::GetTimeSinceLastVsync(float* pflSeconds, uint64_t* pulFrameCounter) {
    const CThreadWatchdogSuspension suspension;
    // Stops at the first true, leaving later displays unasked. An empty list gives false.
    return std::ranges::any_of(m_displays, [&](vr::IVRVirtualDisplay* pDisplay) {
        return pDisplay->GetTimeSinceLastVsync(pflSeconds, pulFrameCounter);
    });
}
