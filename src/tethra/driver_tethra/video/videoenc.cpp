/*
 * Decides how much data the encoder may produce and when frames must be held back. UpdateThrottle
 * looks at the frames in flight and at reported drops; when it lets a frame through it adjusts the
 * presentation factor and then runs UpdateBandwidth, which blends the measured rate, the ping and
 * that factor into the estimate and the target bit rate. Reset requests pass through one atomic
 * level that is raised, taken and cleared by compare-and-exchange, so threads need no lock for it.
 * Layout limits and settings feed the same object.
 */
#include "tethra/driver_tethra/video/videoenc.h"

#include "tethra/driver_tethra/link/itrlframesender.h"
#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/session/itrlencodersession.h"
#include "tethra/driver_tethra/session/trldriverlog.h"

#include "tandril/containerhandles.h"
#include "tandril/propertyaccessor.h"

#include <algorithm>
#include <cmath>

namespace {

// One flag per thread, so IsEncoderThread answers for the calling thread without a lock.
thread_local bool t_bEncoderThread = false;

constexpr char k_pchSection[] = "driver_tethra";
constexpr uint32_t k_unThrottleEventBit = 3;
/// Frames in flight above which the frame pacing skips frames.
constexpr int32_t k_nThrottleQueue = 4;
/// How long a reported dropped frame keeps the throttle on, microseconds.
constexpr int32_t k_nDroppedFrameThrottleUs = 10000;
constexpr float k_flDongleCeilingMbit = 232;
constexpr float k_flCeilingMbit = 350;
/// Frames of 200 ms, beyond the five most recent, give the measured frame time.
constexpr double k_flMeasureWindowMs = 200;

struct LayoutLimit_t {
    int32_t nWidth;
    int32_t nHeight;
    int32_t nSlices;
};

LayoutLimit_t LayoutLimit(int32_t nMode) {
    switch (nMode) {
    case TRLLayout_FourTilesInAColumn:
        return {3200, 12800, 4};
    case TRLLayout_FourTilesInAGrid:
        return {6400, 6400, 2};
    case TRLLayout_TwoEyes:
        return {3200, 6400, 2};
    default:
        return {3200, 12800, 1};
    }
}

/// Scales the encoded picture and its eye by the same factor, so that the encoded side that is too
/// long becomes the limit; the other side keeps its proportion.
void FitToLimit(int32_t nLimit, int32_t& nEncodedSide, int32_t& nEncodedOther, int32_t& nSide,
                int32_t& nOther) {
    // Each line divides by the old encoded side, so that side must be overwritten last. With a
    // limit of 6400, an encoded 3000 by 8000 of two 3000 by 4000 eyes becomes 2400 by 6400, and
    // the eye 2400 by 3200.
    nEncodedOther = nLimit * nEncodedOther / nEncodedSide;
    nOther = nLimit * nOther / nEncodedSide;
    nSide = nLimit * nSide / nEncodedSide;
    nEncodedSide = nLimit;
}

} // namespace

videoenc::videoenc(ITRLEncoderHeadset& headset)
    : m_headset(headset), m_unLastResetRequest(TRLGetMicroseconds32()) {}

bool videoenc::IsEncoderThread() {
    return t_bEncoderThread;
}

void videoenc::MarkEncoderThread() {
    t_bEncoderThread = true;
}

bool videoenc::Initialize(int32_t nDeviceType, gpu::IDevice* pDevice, gpu::IContext* pContext) {
    LoadBandwidthSettings();
    // The load above must come first, as it fills in the tested bandwidth. A fixed target replaces
    // this starting value again in UpdateBandwidth.
    m_flEstimatedBandwidth = m_flTestedBandwidth.load();
    return InitVendorSpecific(nDeviceType, pDevice, pContext);
}

bool videoenc::IsFoveationEnabled() {
    const int32_t nMode = m_headset.Settings().GetInt32(k_pchSection, "foveationMode");
    return nMode == 0 || nMode == 2;
}

void videoenc::LoadBandwidthSettings() {
    vr::IVRSettings& settings = m_headset.Settings();
    const float flTested = m_headset.TestedBandwidth();
    m_flTestedBandwidth = flTested > 0 ? flTested : k_flDefaultBandwidthMbit;
    // The flag still has its value from before this load, so the estimate is saved before a switch
    // to a fixed bandwidth overwrites it.
    if (m_bAutomaticBandwidth) {
        // Kept for the next session, which starts its estimate there.
        const float flEstimate = m_flEstimatedBandwidth;
        vr::CPathAccessor(m_headset.Paths())
            .Set(vr::k_ulRootPathContainer, "/driver_tethra/network_tested_bandwidth", flEstimate);
    }
    vr::EVRSettingsError eError = vr::VRSettingsError_None;
    m_bAutomaticBandwidth = settings.GetBool(k_pchSection, "automaticBandwidth", &eError);
    m_nPreferredLayoutMode = IsFoveationEnabled() ? GetFoveatedLayout() : TRLLayout_TwoEyes;
    // The target changes only if both settings could be read; otherwise the previous target stays.
    if (!m_bAutomaticBandwidth && eError == vr::VRSettingsError_None) {
        vr::EVRSettingsError eTargetError = vr::VRSettingsError_None;
        const float flTarget = settings.GetFloat(k_pchSection, "targetBandwidth", &eTargetError);
        if (eTargetError == vr::VRSettingsError_None) {
            m_flTargetBandwidth = flTarget;
            m_flEstimatedBandwidth = flTarget;
        }
    }
    vr::EVRSettingsError eSharpeningError = vr::VRSettingsError_None;
    const float flSharpening =
        settings.GetFloat(k_pchSection, "qualitySharpeningThresholdMbit", &eSharpeningError);
    m_flSharpeningThresholdMbit = eSharpeningError == vr::VRSettingsError_None ? flSharpening : 100;
}

void videoenc::SetTestedBandwidth(float flBandwidth) {
    m_flTestedBandwidth = flBandwidth > 0 ? flBandwidth : k_flDefaultBandwidthMbit;
}

int32_t videoenc::GetSliceCount() const {
    return LayoutLimit(m_nLayoutMode).nSlices;
}

void videoenc::ApplyLayoutLimits() {
    const LayoutLimit_t limit = LayoutLimit(m_nLayoutMode);
    m_nMaxWidth = limit.nWidth;
    m_nMaxHeight = limit.nHeight;
}

// Takes the size of one tile or eye and hands it back reduced if the whole picture would exceed
// the limits. The grid doubles both sides, two eyes double the height and the column takes four
// times the height.
void videoenc::SetEncodeSize(int32_t& nWidth, int32_t& nHeight) {
    int32_t nEncodedWidth = m_nLayoutMode == TRLLayout_FourTilesInAGrid ? 2 * nWidth : nWidth;
    int32_t nEncodedHeight =
        m_nLayoutMode == TRLLayout_FourTilesInAGrid || m_nLayoutMode == TRLLayout_TwoEyes
            ? 2 * nHeight
            : 4 * nHeight;
    if (nEncodedWidth > m_nMaxWidth) {
        TRLLogMessage(false,
                      "Warning: Trying to set a width (%d) that is higher than the max (%d). "
                      "Setting to max instead.\n",
                      nWidth, m_nMaxWidth);
        FitToLimit(m_nMaxWidth, nEncodedWidth, nEncodedHeight, nWidth, nHeight);
    }
    // Tested after the width, on the height that the first fit may already have reduced. This fit
    // only shrinks, so the width stays within its limit.
    if (nEncodedHeight > m_nMaxHeight) {
        TRLLogMessage(false,
                      "Warning: Trying to set a height (%d) that is higher than the max (%d). "
                      "Setting to max instead.\n",
                      nHeight, m_nMaxHeight);
        FitToLimit(m_nMaxHeight, nEncodedHeight, nEncodedWidth, nHeight, nWidth);
    }
    m_nFrameWidth = nEncodedWidth;
    m_nFrameHeight = nEncodedHeight;
    Resize(nEncodedWidth, nEncodedHeight);
}

void videoenc::ResetVideoStream(int nLevel) {
    // A request that doesn't exceed the pending level is dropped within three seconds of the last
    // raise. After that the pending reset counts as stuck, and the request is turned into a severe
    // one.
    if (m_nPendingReset >= nLevel) {
        if (TRLMicrosecondsBetween(m_unLastResetRequest, TRLGetMicroseconds32()) <
            k_nResetWindowUs) {
            TRLLogMessage(false, "Warning: Skipping ResetVideoStream because we have one pending.");
            return;
        }
        TRLLogMessage(false, "Warning: Attempted reset outside of time window and streaming is "
                             "still paused. Attemping a severe reset.\n");
        nLevel = ResetLevel_Severe;
    }
    RaiseResetLevel(nLevel);
}

void videoenc::RaiseResetLevel(int32_t nLevel) {
    // A reset whose first frame never comes (its end of stream was lost, the encoder hung) would
    // hold the stream paused for good: only a severe reset, which starts the encoder anew, gets
    // past it.
    const auto raises = [nLevel](int32_t nPending) {
        return nPending < nLevel ||
               (nLevel == ResetLevel_Severe && nPending == ResetLevel_InProgress);
    };
    int32_t nPending = m_nPendingReset;
    while (raises(nPending)) {
        // A failed exchange reloads nPending, so the loop tests again against what another thread
        // wrote. Only the thread whose exchange succeeds restarts the window and tells the sender.
        if (m_nPendingReset.compare_exchange_weak(nPending, nLevel)) {
            m_unLastResetRequest = TRLGetMicroseconds32();
            if (ITRLEncoderSession* pSession = Session())
                if (ITRLFrameSender* pSender = pSession->FrameSender())
                    pSender->ReportStreamReset();
            return;
        }
    }
}

// Swapping the level for the in-progress one hands each request to a single caller, even if
// several ask at once.
int32_t videoenc::TakePendingReset() {
    int32_t nPending = m_nPendingReset;
    while (nPending != ResetLevel_None && nPending != ResetLevel_InProgress) {
        if (m_nPendingReset.compare_exchange_weak(nPending, ResetLevel_InProgress))
            return nPending;
    }
    return ResetLevel_None;
}

void videoenc::NoteResetDone() {
    int32_t nInProgress = ResetLevel_InProgress;
    // Clears only the in-progress level; a severe reset raised in the meantime stays pending.
    m_nPendingReset.compare_exchange_strong(nInProgress, ResetLevel_None);
}

void videoenc::PublishStatistic(const char* pchName, double flValue) {
    if (ITRLEncoderSession* pSession = Session())
        pSession->SetStatistic(pchName, flValue);
}

int32_t videoenc::CountFramesInFlight() {
    ITRLEncoderSession* pSession = Session();
    ITRLFrameSender* pSender = pSession ? pSession->FrameSender() : nullptr;
    // Without a session or sender the queue counts as empty, so it can't cause a throttle.
    return pSender ? pSender->GetFramesInFlight() : 0;
}

// Returns true while the throttle holds. Only the path that returns false updates the presentation
// factor and the bandwidth, so both stand still during a throttle.
bool videoenc::UpdateThrottle() {
    const int32_t nQueued = CountFramesInFlight();
    PublishStatistic("dTXQ", nQueued);
    // Four frames in flight are still let through; the fifth starts the throttle.
    bool bThrottle = nQueued > k_nThrottleQueue;
    const uint32_t unNow = TRLGetMicroseconds32();
    ITRLEncoderSession* pSession = Session();
    bool bEndNow = false;
    if (pSession && pSession->FramesToThrottle() != 0) {
        if (!m_bThrottled) {
            m_unDroppedReportTime = unNow;
            TRLLogMessage(false, "TRR: %d", static_cast<int>(pSession->FramesToThrottle()));
            bThrottle = true;
        } else if (TRLMicrosecondsBetween(m_unThrottleStart, unNow) > k_nDroppedFrameThrottleUs) {
            // The reported frame is taken when its throttle ends, not when it starts, so that the
            // calls in between still see it. If more are waiting, the next call starts a new
            // throttle.
            pSession->TakeFrameToThrottle();
            bThrottle = false;
            bEndNow = true;
        } else {
            // The dropped frame's throttle holds for its 10 ms, whatever the queue.
            bThrottle = true;
        }
    }
    if (bThrottle && !bEndNow) {
        if (!m_bThrottled) {
            m_unThrottleStart = unNow;
            if (pSession)
                pSession->SetFrameLogFlag(k_unThrottleEventBit);
        }
        // A throttle holds for at most 300 ms. Past that, control falls through to the end of the
        // throttle even if the queue is still long, which lets a frame out.
        if (!m_bThrottled ||
            TRLMicrosecondsBetween(m_unThrottleStart, unNow) <= k_nThrottleLimitUs) {
            m_bThrottled = true;
            if (pSession)
                pSession->SetThrottled(true);
            return true;
        }
    }
    const bool bThrottleEnded = m_bThrottled;
    const int32_t nThrottleUs =
        bThrottleEnded ? TRLMicrosecondsBetween(m_unThrottleStart, unNow) : 0;
    m_flPresentationThrottle = NextPresentationThrottle(nQueued, bThrottleEnded, nThrottleUs);
    PublishStatistic("dQThrottle", m_flPresentationThrottle);
    PublishStatistic("dbgTXWaitMS", nThrottleUs * 0.001);
    // Must follow the new presentation factor, which it uses, and precede clearing m_bThrottled:
    // the flag makes the update treat a throttle that just ended as a bad link.
    UpdateBandwidth();
    m_bThrottled = false;
    if (pSession)
        pSession->SetThrottled(false);
    return false;
}

float videoenc::NextPresentationThrottle(int32_t nQueued, bool bThrottleEnded,
                                         int32_t nThrottleUs) {
    float flFactor = m_flPresentationThrottle;
    if (bThrottleEnded) {
        TRLLogMessage(false, "THROTTLE EVENT: %d", nThrottleUs);
        // The longer the throttle, the deeper the cut: 50 ms halves the factor, and 300 ms leaves
        // about a seventh of it.
        flFactor = flFactor * 50000.0f / (static_cast<float>(nThrottleUs) + 50000.0f);
        return std::max(flFactor, 0.004f);
    }
    // A queue right at the limit costs one percent per frame. The floor here is higher than the
    // one above, so a factor below 0.08 is lifted to it.
    if (nQueued == k_nThrottleQueue)
        return std::max(static_cast<float>(flFactor * 0.99), 0.08f);
    const float flRate = m_flThrottleRecoveryRate;
    // The steps add up. At the default rate of 2, an empty queue or one frame gains 0.066, two
    // frames gain 0.026 and three gain 0.006.
    if (nQueued < 2)
        flFactor += 0.02f * flRate;
    if (nQueued < 3)
        flFactor += 0.01f * flRate;
    flFactor += 0.003f * flRate;
    return std::min(flFactor, 1.0f);
}

double videoenc::MeasuredFrameTimeMs(double flPeriodMs) {
    // At 100 Hz the period is 10 ms, which gives 5 + 20 = 25 records and so a mean over 24.
    // Without a positive mean the display period is returned, which makes the caller's scaling
    // neutral.
    const auto unRecords = static_cast<size_t>(5 + std::trunc(k_flMeasureWindowMs / flPeriodMs));
    ITRLEncoderSession* pSession = Session();
    const std::optional<double> flMean =
        pSession && unRecords > 1 ? pSession->MeanEncodeToSendMs(unRecords - 1) : std::nullopt;
    return flMean && *flMean > 0 ? *flMean : flPeriodMs;
}

float videoenc::PushHistory(float flEstimate) {
    m_history[m_nHistoryHead] = flEstimate;
    m_nHistoryHead = (m_nHistoryHead + 1) % k_nHistorySize;
    // Equal indices mean an empty ring, so the oldest value is dropped when the head catches up.
    // The ring therefore holds at most 629 values.
    if (m_nHistoryHead == m_nHistoryTail)
        m_nHistoryTail = (m_nHistoryTail + 1) % k_nHistorySize;
    double flSum = 0;
    int32_t nCount = 0;
    for (int32_t i = m_nHistoryTail; i != m_nHistoryHead; i = (i + 1) % k_nHistorySize, ++nCount)
        flSum += m_history[i];
    return nCount ? static_cast<float>(flSum / nCount) : 0.0f;
}

void videoenc::UpdateBandwidth() {
    ITRLEncoderSession* pSession = Session();
    const double flFrequency = m_headset.DisplayFrequency();
    const double flPeriodMs = 1000.0 / (flFrequency > 0 ? flFrequency : 90.0);
    const double flPing = pSession ? pSession->GetStatistic("cPingAMS", 0) : 0;
    const double flFrameMs = MeasuredFrameTimeMs(flPeriodMs);
    const uint64_t ulBytes = pSession ? pSession->WireBytesInWindow(0.2) : 0;
    // Bytes in 0.2 s times 8 bits, times 5, divided by a million is the factor 0.00004: 5,000,000
    // bytes are 200 Mbit/s. If frames take twice the display period, the result is halved.
    const auto flCurrent =
        static_cast<float>(static_cast<double>(ulBytes) * 0.00004 * (flPeriodMs / flFrameMs));
    const float flProblem = PushHistory(m_flEstimatedBandwidth);

    // The fewer frames in flight, the more ping is tolerated. At 100 Hz with two in flight, three
    // periods or 30 ms are allowed, so a ping of 40 ms gives a factor of 0.75.
    const int32_t nSlack = std::clamp(5 - CountFramesInFlight(), 1, 4);
    const double flAllowedMs = nSlack * flPeriodMs;
    m_flPingThrottle =
        std::max(flPing > flAllowedMs ? static_cast<float>(flAllowedMs / flPing) : 1.0f, 0.05f);
    const float flCeiling =
        pSession && pSession->IsOnDongleSubnet() ? k_flDongleCeilingMbit : k_flCeilingMbit;

    float flEstimate = m_flEstimatedBandwidth;
    if (m_flPingThrottle >= 0.98f && !m_bThrottled) {
        if (m_bBadLink)
            m_monitor.EndBadLink(flEstimate);
        m_bBadLink = false;
        // A healthy estimate, above 12 and above 90 percent of its recent mean, follows the
        // measurement very slowly. One that has fallen below that moves towards it 125 times
        // faster.
        const float flWeight = flEstimate > 12 && flEstimate > 0.9f * flProblem ? 0.0004f : 0.05f;
        flEstimate = (1 - flWeight) * flEstimate + flWeight * flCurrent;
    } else {
        if (!m_bBadLink)
            m_monitor.BeginBadLink(flEstimate, m_bAutomaticBandwidth);
        m_monitor.UpdateBadLink(flPing, m_bThrottled);
        m_bBadLink = true;
        const float flFactor = m_bThrottled ? m_flPresentationThrottle : 1.0f;
        // Lowers the estimate by at most 2.5 percent per update. A ping factor of 0.75 without a
        // throttle takes off 0.25 * 0.025, or 0.625 percent.
        flEstimate *= 1 - (1 - m_flPingThrottle * flFactor) * 0.025f;
    }
    flEstimate = std::min(flEstimate, flCeiling);
    // A fixed bandwidth discards the estimate computed above, but the two throttle factors and the
    // ceiling still apply to the bit rate below.
    if (!m_bAutomaticBandwidth)
        flEstimate = m_flTargetBandwidth;
    m_flEstimatedBandwidth = flEstimate;
    m_flTargetBitrate =
        std::clamp(flEstimate * m_flPresentationThrottle * m_flPingThrottle, 1.0f, flCeiling);
    m_monitor.AddSample(flEstimate, flCurrent, m_bAutomaticBandwidth);

    PublishStatistic("dCurBW", flCurrent);
    PublishStatistic("dEstLinkBW", flEstimate);
    PublishStatistic("dProblemBW", flProblem);
    PublishStatistic("dTargetBW", m_flTargetBitrate);
    PublishStatistic("dPingThr", m_flPingThrottle);
    PublishStatistic("dPresThr", m_flPresentationThrottle);
    PublishStatistic("dFBwThr", m_flFrameSizeFactor.load());
}

void videoenc::NoteEncodedFrameSize(size_t unBytes, uint32_t unNow) {
    // The unsigned difference stays right when the 32-bit clock wraps, and the minimum of 1
    // prevents a division by zero.
    const uint32_t unElapsed = std::max<uint32_t>(unNow - m_unLastFrameSizeTime, 1);
    m_unLastFrameSizeTime = unNow;
    // Bytes per microsecond times 8 would be Mbit/s; 12 adds half as much again. 125,000 bytes in
    // 10,000 us give 150, which against an estimate of 120 yields a fit of 0.6.
    const double flRate = 12.0 * static_cast<double>(unBytes) / unElapsed;
    const float flEstimate = m_flEstimatedBandwidth;
    double flFit = 1.0;
    if (flEstimate >= 1.0f && flRate > 0)
        flFit = std::min(2 * (flEstimate / flRate) - 1, 1.0);
    flFit = std::max(flFit, 0.1);
    // Averaging with the previous factor softens a single large frame: from 1.0, a fit of 0.6
    // leads to 0.8.
    const auto flFactor = static_cast<float>((m_flFrameSizeFactor + flFit) / 2);
    m_flFrameSizeFactor = flFactor;
    PublishStatistic("dFBwThr", flFactor);
}
