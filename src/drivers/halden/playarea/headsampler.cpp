#include "headsampler.h"

#include <utility>

CHeadSampler::CHeadSampler(const IHaldenSession& session) : m_session(session) {
    SetName("COculusHmdLatest::UpdateThread");
}

CHeadSampler::~CHeadSampler() {
    Stop();
}

void CHeadSampler::Stop() {
    m_bStop = true;
    Join();
}

std::deque<OvrTrackingState_t> CHeadSampler::TakeSamples() {
    const std::scoped_lock lock(m_queueMutex);
    return std::exchange(m_queue, {});
}

int CHeadSampler::Run() {
    while (!m_bStop) {
        SampleOnce();
        Sleep(k_unSleepMs);
    }
    return 0;
}

void CHeadSampler::SampleOnce() {
    if (!m_session.IsSessionReady())
        return;
    OvrTrackingState_t state{};
    const bool bRead = m_session.UseSession([&](const LibOvrApi_t& api, OvrSession_t session) {
        state = api.ovr_GetTrackingState(session, 0, false);
    });
    const double dTime = state.headPose.dTimeInSeconds;
    if (!bRead || !(state.unStatusFlags & OvrStatus_OrientationTracked) || dTime == 0 ||
        dTime == m_dLastSampleTime)
        return;
    m_dLastSampleTime = dTime;
    const std::scoped_lock lock(m_queueMutex);
    m_queue.push_back(state);
}
