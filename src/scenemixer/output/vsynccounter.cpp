/*
 * Measures how many vsyncs pass from one call to the next, and can sleep until a new one arrives.
 * Restart and Advance both go through Query, which has the output publish before it reads. The
 * counter last seen is the state they share, so Restart belongs before the first Advance, which
 * would otherwise count from 0.
 */
#include "scenemixer/output/vsynccounter.h"

#include "os/clock.h"
#include "scenemixer/output/headsetoutput.h"
#include "tandril/system.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

#include <algorithm>
#include <cinttypes>

namespace {

constexpr double k_flMaxWaitSeconds = 1.0;

// Sleeping up to the vsync and polling from there leaves the core to a software GPU.
constexpr float k_flWakeEarlySeconds = 0.0005f;
constexpr float k_flPollSeconds = 0.0001f;

} // namespace

std::optional<CVsyncCounter::Vsync_t> CVsyncCounter::Query() {
    const CThreadWatchdogLocation location("CGraphicsDevice::GetTimeSinceLastVsync");
    Vsync_t vsync;
    if (m_output.PublishVsync() &&
        vr_internal::VRSystem()->GetTimeSinceLastVsync(&vsync.flSecondsSince, &vsync.ulCounter)) {
        return vsync;
    }
    return std::nullopt;
}

float CVsyncCounter::GetSecondsToNext(const std::optional<Vsync_t>& vsync) const {
    return vsync ? std::max(m_timing.flFramePeriod - vsync->flSecondsSince, 0.0f) : 0.0f;
}

void CVsyncCounter::Restart() {
    if (const std::optional<Vsync_t> vsync = Query())
        m_unLastVsyncCounter = vsync->ulCounter;
}

uint32_t CVsyncCounter::Advance(bool bWaitForNext) {
    const double flStartTime = GetSecondsSinceStart();
    while (const std::optional<Vsync_t> vsync = Query()) {
        const uint64_t ulCounter = vsync->ulCounter;
        const float flMsSince = vsync->flSecondsSince * 1000.0f;
        // A counter of 0 also ends the wait, since it gives nothing to compare with.
        if (!bWaitForNext || ulCounter == 0 || ulCounter != m_unLastVsyncCounter) {
            EtwWriteStringF("[Compositor] TimeSinceLastVSync: %f(%" PRIu64 ")", flMsSince,
                            ulCounter);
            // From 100 to 103 gives 3. A counter that went back gives 0 and becomes the new base.
            const uint64_t ulLast = std::exchange(m_unLastVsyncCounter, ulCounter);
            return ulCounter > ulLast ? static_cast<uint32_t>(ulCounter - ulLast) : 0;
        }

        if (const double flWaited = GetSecondsSinceStart() - flStartTime;
            flWaited > k_flMaxWaitSeconds) {
            LogInfo("Error: Aborting WaitForPresent after %f seconds! TimeSinceLastVSync: "
                    "%f(%" PRIu64 ")\n",
                    flWaited, flMsSince, ulCounter);
            // The last counter stays as it was, so a vsync that comes later is still counted by
            // the next call.
            break;
        }
        // With a period of 11.1 ms and 4 ms gone, 7.1 ms remain and the sleep is 6.6 ms. An
        // overdue vsync is polled every 0.1 ms.
        const float flToNext = std::min(GetSecondsToNext(vsync), m_timing.flFramePeriod.load());
        os::SleepFor(os::Duration(
            SecondsToTicks(std::max(flToNext - k_flWakeEarlySeconds, k_flPollSeconds))));
    }
    return 0;
}
