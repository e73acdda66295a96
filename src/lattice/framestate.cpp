/*
 * Takes a client's frame through its stages and copies it into the state shared with the host.
 * Advance guards each operation: it moves m_eStage on only from the expected stage, so a call out
 * of turn changes nothing. Wait paces the frame by the host's timing, layers gather in the private
 * m_frame, and Submit alone writes them to the client's slot, under the mutex. The frame count and
 * the last waited refresh live in the client, so several frame states share them.
 */
#include "lattice/framestate.h"

#include "lattice/fail.h"

#include <algorithm>

namespace lattice {

bool CCompositionClient::CFrameState::Advance(EStage eFrom, EStage eTo, const char* pchOperation) {
    constexpr const char* k_names[] = {"ended",     "idle",     "waited",
                                       "rendering", "rendered", "submitted"};
    if (m_eStage != eFrom) {
        LogWithLevel(LogLevel_Error, "%s: invalid frame stage: %s", pchOperation,
                     k_names[size_t(m_eStage)]);
        return false;
    }
    m_eStage = eTo;
    return true;
}

bool CCompositionClient::CFrameState::Start() {
    if (!Advance(EStage::Ended, EStage::Idle, __func__))
        return false;
    m_frame.ulIndex = ++m_client.m_ulLastClientFrame;
    m_frame.unLayerCount = 0;
    return true;
}

bool CCompositionClient::CFrameState::Wait(FramePrediction_t& prediction,
                                           IFramerateGovernor* pGovernor) {
    if (!Advance(EStage::Idle, EStage::Waited, __func__))
        return false;
    // Copied in one statement, so the mutex is free again before the sleep. A failure below leaves
    // the stage at waited, from which Discard and End still work.
    const FrameTiming_t timing = m_client.m_pState->Lock()->timing;
    if (!m_client.m_pState->IsHostRunning() || timing.nPeriodTicks <= 0)
        return LATTICE_FAIL("the display runtime's host has gone");

    if (std::exchange(m_client.m_ulLastTimingFrame, timing.ulDisplayFrame) !=
            timing.ulDisplayFrame &&
        pGovernor)
        pGovernor->OnFrameTiming(m_frame.ulIndex, &timing);
    const int32_t nThrottle = pGovernor ? pGovernor->GetFramesToThrottle() : 0;
    const int32_t nPredict = pGovernor ? pGovernor->GetAdditionalFramesToPredict() : 0;

    // The display goes on while a busy host says nothing.
    const uint64_t ulCurrent =
        timing.ulDisplayFrame + (os::GetTicks() - timing.nStartTicks) / timing.nPeriodTicks;
    // If refresh 100 was the last told and two and a half periods have gone, ulCurrent is 102 and
    // the frame starts at 103. If 103 was already waited for and nThrottle is 1, it starts at 105,
    // five periods after timing.nStartTicks.
    const uint64_t ulStart = std::max(ulCurrent + 1, m_client.m_ulLastWaitedFrame + nThrottle + 1);
    const int64_t nStartTicks =
        timing.nStartTicks + int64_t(ulStart - timing.ulDisplayFrame) * timing.nPeriodTicks;
    m_client.m_ulLastWaitedFrame = ulStart;
    os::SleepUntilTicks(nStartTicks);
    prediction = {nStartTicks + (nPredict + 1) * timing.nPeriodTicks,
                  (nThrottle + 1) * timing.nPeriodTicks};
    return true;
}

bool CCompositionClient::CFrameState::BeginRendering() {
    return Advance(EStage::Waited, EStage::Rendering, __func__);
}

bool CCompositionClient::CFrameState::AddLayer(ELayerType eType, const LayerDesc_t& layer) {
    if (!Advance(EStage::Rendering, EStage::Rendering, __func__))
        return false;
    if (m_frame.unLayerCount == m_frame.layers.size())
        return LATTICE_FAIL("too many layers");
    m_frame.layers[m_frame.unLayerCount++] = {eType, layer};
    return true;
}

bool CCompositionClient::CFrameState::EndRendering() {
    return Advance(EStage::Rendering, EStage::Rendered, __func__);
}

bool CCompositionClient::CFrameState::Submit(int64_t nDisplayTicks) {
    if (!Advance(EStage::Rendered, EStage::Submitted, __func__))
        return false;
    m_frame.nDisplayTicks = nDisplayTicks;
    const auto state = m_client.m_pState->Lock();
    if (!m_client.m_pSlot)
        return LATTICE_FAIL("no session");
    m_client.m_pSlot->frame = m_frame;
    return true;
}

bool CCompositionClient::CFrameState::End() {
    return Advance(EStage::Submitted, EStage::Ended, __func__);
}

bool CCompositionClient::CFrameState::Discard() {
    // An ended frame names a stage that it is not in, so that Advance logs and refuses; any other
    // names its own and passes.
    return Advance(m_eStage == EStage::Ended ? EStage::Rendering : m_eStage, EStage::Submitted,
                   __func__);
}

} // namespace lattice
