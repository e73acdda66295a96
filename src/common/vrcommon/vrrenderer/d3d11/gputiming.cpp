/*
 * Times the stretches between marked points of a frame with GPU timestamp queries. BeginFrame,
 * MarkEvent and EndFrame record into the set that the frame number picks, and GetDeltas later
 * reads that set and frees it. A set goes from Free to Recording to Ended and back, so a frame
 * that finds its set not yet freed is counted but not measured. Reads may block up to a time
 * limit, and their time-outs share one throttled counter.
 */
#include "vrcommon/vrrenderer/d3d11/gputiming.h"

#include "os/clock.h"
#include "vrcore/threadwatchdog.h"
#include "vrcore/timer.h"
#include "vrcore/tracing.h"

#include <algorithm>

namespace {

constexpr std::chrono::milliseconds k_queryTimeout{100};
constexpr double k_flSecondsBetweenReports = 10.0;

// Other failures do not count as time-outs: for an event, ReadDeltas merely leaves a gap.
bool IsLate(gpu::EResult eResult) {
    return eResult == gpu::EResult::NotReady || eResult == gpu::EResult::Timeout;
}

} // namespace

void CGpuTiming::Init(gpu::IDevice* pDevice, uint32_t unEvents, std::string sName) {
    // The upper bound keeps each event's bit within the 32 bits of unMarkedEvents.
    if (IsInitialized() || !pDevice || unEvents < 1 || unEvents > k_unMaxEvents)
        return;

    m_sName = std::move(sName);
    for (QuerySet_t& set : m_sets) {
        set.pDisjoint = pDevice->CreateQuery(gpu::EQueryType::TimestampDisjoint);
        for (uint32_t i = 0; i < unEvents; ++i)
            set.timestamps.push_back(pDevice->CreateQuery(gpu::EQueryType::Timestamp));
        // One missing query drops them all, because IsInitialized looks only at the first set.
        if (!set.pDisjoint || !std::ranges::all_of(set.timestamps, &gpu::CRef<gpu::IQuery>::Get))
            return Shutdown();
    }
}

void CGpuTiming::Shutdown() {
    m_sets = {};
    m_pContext = nullptr;
}

void CGpuTiming::BeginFrame(gpu::IContext* pContext) {
    if (m_pContext || !pContext)
        return;
    // Kept even when the frame will not be measured, since EndFrame advances the count only if
    // there is a context.
    m_pContext = pContext;

    QuerySet_t& set = GetSet(m_unFrame);
    if (!IsInitialized() || set.eState != QuerySet_t::Free)
        return;
    set.eState = QuerySet_t::Recording;
    if (!m_sName.empty())
        EtwWriteStringF("[%s] Begin Frame Timing: %d", m_sName.c_str(), m_unFrame);
}

void CGpuTiming::MarkEvent(uint32_t unEvent, const char* pchEventName) {
    QuerySet_t& set = GetSet(m_unFrame);
    if (set.eState != QuerySet_t::Recording || unEvent >= set.timestamps.size() ||
        set.IsMarked(unEvent))
        return;

    m_pContext->IssueQuery(*set.timestamps[unEvent]);
    set.unMarkedEvents |= 1u << unEvent;
    if (!m_sName.empty())
        EtwWriteStringF("[%s] Mark Timing Event: %s(%d)", m_sName.c_str(), pchEventName, unEvent);
}

uint32_t CGpuTiming::EndFrame() {
    const CThreadWatchdogLocation location("CGpuTiming::EndFrame");
    if (!m_pContext)
        return m_unFrame;

    if (QuerySet_t& set = GetSet(m_unFrame); set.eState == QuerySet_t::Recording) {
        m_pContext->IssueQuery(*set.pDisjoint);
        set.eState = QuerySet_t::Ended;
        if (!m_sName.empty())
            EtwWriteStringF("[%s] End Frame Timing: %d", m_sName.c_str(), m_unFrame);
    }
    m_pContext = nullptr;
    return ++m_unFrame;
}

bool CGpuTiming::GetDeltas(gpu::IContext* pImmediateContext, std::span<float> deltas,
                           bool bLastFrame) {
    std::ranges::fill(deltas, 0.0f);
    if (!pImmediateContext)
        return false;

    // With frames 0 and 1 ended, m_unFrame is 2, and this picks frame 1 or else frame 0. Frame 0
    // shares its set with frame 2, so it has to be read before BeginFrame if frame 2 is to be
    // measured.
    const uint32_t unFrame = m_unFrame - (bLastFrame ? 1 : 2);
    QuerySet_t& set = GetSet(unFrame);
    if (set.eState != QuerySet_t::Ended)
        return true;

    const bool bInTime = ReadDeltas(*pImmediateContext, set, deltas);
    // Freed after a time-out too: that frame's remaining times are lost, but the set can record
    // again.
    set.eState = QuerySet_t::Free;
    set.unMarkedEvents = 0;
    if (!m_sName.empty())
        EtwWriteStringF("[%s] End Reading Timestamps: %d", m_sName.c_str(), unFrame);
    return bInTime;
}

bool CGpuTiming::ReadDeltas(gpu::IContext& context, const QuerySet_t& set,
                            std::span<float> deltas) {
    // One deadline covers all the queries, so a slow GPU holds the caller for about 100 ms in
    // total, not for each event.
    const os::CDeadline deadline(k_queryTimeout);

    gpu::QueryData_t clock;
    if (IsLate(context.GetQueryData(*set.pDisjoint, &clock, deadline.Remaining()))) {
        if (const uint32_t unCount = CountTimeout())
            LogWithLevel(LogLevel_Error, "Aborting GetDeltas(%s) disjoint! (n=%d)\n",
                         m_sName.c_str(), unCount);
        return false;
    }
    if (clock.bDisjoint || clock.ulFrequency == 0)
        return true;

    std::optional<uint64_t> ulPrevious;
    // n deltas need n + 1 events, hence the <=. With events 0, 1 and 3 marked and three deltas,
    // only deltas[0] is filled: event 2 resets ulPrevious, so event 3 has nothing to be measured
    // from.
    for (uint32_t unEvent = 0; unEvent <= deltas.size(); ++unEvent) {
        gpu::QueryData_t data;
        const gpu::EResult eResult =
            set.IsMarked(unEvent)
                ? context.GetQueryData(*set.timestamps[unEvent], &data, deadline.Remaining())
                : gpu::EResult::NotFound;
        if (IsLate(eResult)) {
            if (const uint32_t unCount = CountTimeout())
                LogWithLevel(LogLevel_Error, "Aborting GetDeltas(%s) event[%d]! (n=%d)\n",
                             m_sName.c_str(), unEvent, unCount);
            return false;
        }
        if (eResult != gpu::EResult::Ok) {
            ulPrevious.reset();
            continue;
        }
        // The comparison keeps the unsigned difference from wrapping. At 10 MHz, 25,000 ticks give
        // 2.5 ms.
        if (ulPrevious && data.ulTimestamp > *ulPrevious)
            deltas[unEvent - 1] = 1000.0 * (data.ulTimestamp - *ulPrevious) / clock.ulFrequency;
        ulPrevious = data.ulTimestamp;
    }
    return true;
}

bool CGpuTiming::WaitEvent(gpu::IContext* pImmediateContext, uint32_t unEvent, bool bPrevious) {
    const CThreadWatchdogLocation location("CGpuTiming::WaitEvent");
    const QuerySet_t& set = GetSet(m_unFrame - (bPrevious ? 1 : 0));
    if (!pImmediateContext || !set.IsMarked(unEvent))
        return false;

    const gpu::EResult eResult =
        pImmediateContext->GetQueryData(*set.timestamps[unEvent], nullptr, k_queryTimeout);
    if (const uint32_t unCount = IsLate(eResult) ? CountTimeout() : 0)
        LogWithLevel(LogLevel_Error, "Aborting WaitEvent(%s)! (n=%d)\n", m_sName.c_str(), unCount);
    return eResult == gpu::EResult::Ok;
}

uint32_t CGpuTiming::CountTimeout() {
    ++m_unTimeouts;
    const double flNow = GetSecondsSinceStart();
    // The first time-out is reported at once. If five more follow within 10 seconds they give 0,
    // and the next one after that gives 6, itself included.
    if (flNow - m_flLastTimeoutReport < k_flSecondsBetweenReports)
        return 0;
    m_flLastTimeoutReport = flNow;
    return std::exchange(m_unTimeouts, 0);
}
