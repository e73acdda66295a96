#pragma once

#include "tethra/driver_tethra/session/itrlvideoencoder.h"
#include "tethra/driver_tethra/session/trlencodersessions.h"
#include "tethra/driver_tethra/video/itrlencoderheadset.h"
#include "tethra/driver_tethra/video/itrlframeencoder.h"
#include "tethra/driver_tethra/video/trllinkbandwidthmonitor.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace gpu {
class IDevice;
class IContext;
} // namespace gpu

class ITRLEncoderSession;

/// How the views of one frame lie in the texture that is encoded.
enum ETRLLayoutMode : int32_t {
    TRLLayout_FourTilesInAColumn = 0, ///< A wide and an inset tile per eye, stacked.
    TRLLayout_FourTilesInAGrid = 1,
    TRLLayout_TwoEyes = 2,
};

/// The video encoder of one streamed headset: its size limits and frame layout, its reset
/// requests, the throttle that reacts to a growing transmit queue and the bandwidth estimate that
/// sets the bit rate of every frame. The makers' encoders derive from it and do the encoding.
///
/// Threads: the present thread runs the frame slots, the throttle and the bandwidth update;
/// ResetVideoStream comes from the session's receive path; RaiseResetLevel also from the makers'
/// own threads.
class videoenc : public ITRLFrameEncoder, public ITRLVideoEncoder {
public:
    static constexpr float k_flDefaultBandwidthMbit = 200;
    static constexpr int32_t k_nHistorySize = 630;
    static constexpr int32_t k_nResetWindowUs = 3000000;
    static constexpr int32_t k_nThrottleLimitUs = 300000;

    explicit videoenc(ITRLEncoderHeadset& headset);
    ~videoenc() override = default;
    videoenc(const videoenc&) = delete;
    videoenc& operator=(const videoenc&) = delete;

    // ITRLFrameEncoder: the parts that are the same for every maker.
    bool Initialize(int32_t nDeviceType, gpu::IDevice* pDevice, gpu::IContext* pContext) override;
    void SetEncodeSize(int32_t& nWidth, int32_t& nHeight) override;
    bool UpdateThrottle() override;
    void UpdateBandwidth() override;
    bool GetNotices(std::vector<std::string>&) override { return false; }
    int32_t GetFrameWidth() const override { return m_nFrameWidth; }
    int32_t GetFrameHeight() const override { return m_nFrameHeight; }
    int32_t GetPreferredLayoutMode() const override { return m_nPreferredLayoutMode; }

    // ITRLHeadsetEncoder.
    uint32_t MaxEncodeWidth() override { return static_cast<uint32_t>(m_nMaxWidth); }
    void ResetVideoStream(int nLevel) override;
    void SetTestedBandwidth(float flBandwidth) override;
    void SetThrottleRecoveryRate(float flRate) override { m_flThrottleRecoveryRate = flRate; }

    // ITRLVideoEncoder: the session's form of a reset request and its settings reload.
    void ResetVideoStream(int32_t nLevel, int32_t, int32_t) override { ResetVideoStream(nLevel); }
    void ReloadSettings() override { LoadBandwidthSettings(); }
    void DumpNextFrames(int32_t nFrames) override { m_nFramesToDump = nFrames; }
    uint32_t EncoderSessionId() const override { return m_sessionEntry.Id(); }

    void LoadBandwidthSettings();
    int32_t GetSliceCount() const;
    /// The maker's size limit of the current layout mode.
    void ApplyLayoutLimits();
    void SetLayoutMode(int32_t nMode) { m_nLayoutMode = nMode; }
    int32_t GetLayoutMode() const { return m_nLayoutMode; }

    int32_t GetMaxWidth() const { return m_nMaxWidth; }
    int32_t GetMaxHeight() const { return m_nMaxHeight; }
    void SetMaxSize(int32_t nWidth, int32_t nHeight) {
        m_nMaxWidth = nWidth;
        m_nMaxHeight = nHeight;
    }
    bool IsAutomaticBandwidth() const { return m_bAutomaticBandwidth; }
    float GetTargetBandwidth() const { return m_flTargetBandwidth; }
    float GetTestedBandwidth() const { return m_flTestedBandwidth; }
    float GetEstimatedBandwidth() const { return m_flEstimatedBandwidth.load(); }
    float GetQualitySharpeningThreshold() const { return m_flSharpeningThresholdMbit; }
    int32_t GetPendingReset() const { return m_nPendingReset; }
    /// Mbit/s that the makers apply to the next frame.
    float GetTargetBitrate() const { return m_flTargetBitrate; }
    float GetPresentationThrottle() const { return m_flPresentationThrottle; }
    float GetPingThrottle() const { return m_flPingThrottle; }
    bool IsThrottled() const { return m_bThrottled; }
    bool IsBadLink() const { return m_bBadLink; }
    /// True on one of an encoder's own threads.
    static bool IsEncoderThread();

protected:
    /// Called first by each of the encoder's own threads.
    static void MarkEncoderThread();
    virtual bool InitVendorSpecific(int32_t nDeviceType, gpu::IDevice* pDevice,
                                    gpu::IContext* pContext) = 0;
    /// The pending level, which becomes the in-progress level; 0 when none is pending.
    int32_t TakePendingReset();
    /// Raises the pending reset, never lowers it, and tells the frame transport. A severe reset
    /// also replaces one that is being carried out, which may never see its first frame.
    void RaiseResetLevel(int32_t nLevel);
    /// The output thread's word that a frame came out after a reset.
    void NoteResetDone();
    /// Each encoded frame's size, from the output thread; unNow in microseconds.
    void NoteEncodedFrameSize(size_t unBytes, uint32_t unNow);
    bool IsFoveationEnabled();
    /// Each frame that the maker's SubmitFrame is given.
    void CountInputFrame() { m_sessionEntry.CountInputFrame(); }
    /// Null outside a running session.
    ITRLEncoderSession* Session() { return m_headset.EncoderSession(); }
    void PublishStatistic(const char* pchName, double flValue);
    /// Frames still to be written to the first-frames file; the makers count them down.
    std::atomic<int32_t> m_nFramesToDump = 0;

    ITRLEncoderHeadset& m_headset;
    TRLLinkBandwidthMonitor m_monitor;

private:
    TRLEncoderSessions::CEntry m_sessionEntry;

    int32_t CountFramesInFlight();
    /// Step 5 of the throttle: the presentation factor after this frame.
    float NextPresentationThrottle(int32_t nQueued, bool bThrottleEnded, int32_t nThrottleUs);
    double MeasuredFrameTimeMs(double flPeriodMs);
    float PushHistory(float flEstimate);

    int32_t m_nMaxWidth = 3200;
    int32_t m_nMaxHeight = 12800;
    float m_flThrottleRecoveryRate = 2.0f;
    int32_t m_nLayoutMode = 0;
    int32_t m_nPreferredLayoutMode = 0;
    int32_t m_nFrameWidth = -1; ///< Until SetEncodeSize.
    int32_t m_nFrameHeight = -1;
    float m_flSharpeningThresholdMbit = 100;
    /// The start of the reset being carried out: a new encoder counts as being reset from its
    /// construction. Written by whichever thread raises a reset.
    std::atomic<uint32_t> m_unLastResetRequest;
    uint32_t m_unThrottleStart = 0;
    uint32_t m_unDroppedReportTime = 0;
    uint32_t m_unLastFrameSizeTime = 0;
    bool m_bThrottled = false;
    bool m_bAutomaticBandwidth = true;
    float m_flTargetBandwidth = k_flDefaultBandwidthMbit;
    /// A network test's result may arrive on any thread that builds an outgoing record.
    std::atomic<float> m_flTestedBandwidth = k_flDefaultBandwidthMbit;
    /// Written by the present thread's bandwidth update, read by the output thread for each
    /// encoded frame.
    std::atomic<float> m_flEstimatedBandwidth = k_flDefaultBandwidthMbit;
    bool m_bBadLink = false;
    std::array<float, k_nHistorySize> m_history{};
    int32_t m_nHistoryHead = 0;
    int32_t m_nHistoryTail = 0;
    float m_flTargetBitrate = k_flDefaultBandwidthMbit;
    float m_flPresentationThrottle = 1.0f;
    /// Written by the output thread, published with the present thread's statistics.
    std::atomic<float> m_flFrameSizeFactor = 1.0f;
    float m_flPingThrottle = 1.0f;
    std::atomic<int32_t> m_nPendingReset = ResetLevel_InProgress;
};
