#pragma once

#include "tethra/driver_tethra/devices/itrlheadsetencoder.h"
#include "tethra/driver_tethra/video/itrlencoderheadset.h"

#include <atomic>
#include <cstdint>

namespace gpu {
class IDevice;
class IContext;
} // namespace gpu

/// How the views of one frame lie in the texture that is encoded.
enum ETRLLayoutMode : int32_t {
    TRLLayout_FourTilesInAColumn = 0, ///< A wide and an inset tile per eye, stacked.
    TRLLayout_FourTilesInAGrid = 1,
    TRLLayout_TwoEyes = 2,
};

/// The video encoder of one streamed headset: its size limits and frame layout, its reset
/// requests and its bandwidth settings. The makers' encoders derive from it.
class videoenc : public ITRLHeadsetEncoder {
public:
    static constexpr float k_flDefaultBandwidthMbit = 200;
    static constexpr int32_t k_nPendingAtStart = 4;

    explicit videoenc(ITRLEncoderHeadset& headset) : m_headset(headset) {}
    virtual ~videoenc() = default;
    videoenc(const videoenc&) = delete;
    videoenc& operator=(const videoenc&) = delete;

    /// Loads the bandwidth settings, starts the estimate at the tested bandwidth and opens the
    /// maker's encoder. nDeviceType 0 is a Direct3D 11 device.
    bool Initialize(int32_t nDeviceType, gpu::IDevice* pDevice, gpu::IContext* pContext);
    /// The per-eye tile edge in, the encoded frame's size adjusted to the limits out.
    void SetEncodeSize(int32_t& nWidth, int32_t& nHeight);
    void LoadBandwidthSettings();
    int32_t GetSliceCount() const;
    /// The maker's size limit of the current layout mode.
    void ApplyLayoutLimits();
    void SetLayoutMode(int32_t nMode) { m_nLayoutMode = nMode; }

    virtual int32_t GetFoveatedLayout() = 0;
    virtual void Resize(int32_t nWidth, int32_t nHeight) = 0;

    // ITRLHeadsetEncoder.
    uint32_t MaxEncodeWidth() override { return static_cast<uint32_t>(m_nMaxWidth); }
    void ResetVideoStream(int nLevel) override;
    void SetTestedBandwidth(float flBandwidth) override;

    int32_t GetMaxWidth() const { return m_nMaxWidth; }
    int32_t GetMaxHeight() const { return m_nMaxHeight; }
    void SetMaxSize(int32_t nWidth, int32_t nHeight) {
        m_nMaxWidth = nWidth;
        m_nMaxHeight = nHeight;
    }
    int32_t GetPreferredLayoutMode() const { return m_nPreferredLayoutMode; }
    bool IsAutomaticBandwidth() const { return m_bAutomaticBandwidth; }
    float GetTargetBandwidth() const { return m_flTargetBandwidth; }
    float GetTestedBandwidth() const { return m_flTestedBandwidth; }
    float GetEstimatedBandwidth() const { return m_flEstimatedBandwidth; }
    float GetQualitySharpeningThreshold() const { return m_flSharpeningThresholdMbit; }
    int32_t GetPendingReset() const { return m_nPendingReset; }

protected:
    virtual bool InitVendorSpecific(int32_t nDeviceType, gpu::IDevice* pDevice,
                                    gpu::IContext* pContext) = 0;
    /// Raises the pending reset, never lowers it.
    void RaiseResetLevel(int32_t nLevel);
    bool IsFoveationEnabled();

    ITRLEncoderHeadset& m_headset;

private:
    int32_t m_nMaxWidth = 3200;
    int32_t m_nMaxHeight = 12800;
    int32_t m_nLayoutMode = 0;
    int32_t m_nPreferredLayoutMode = 0;
    float m_flSharpeningThresholdMbit = 100;
    uint32_t m_unLastResetRequest = 0;
    bool m_bAutomaticBandwidth = true;
    float m_flTargetBandwidth = k_flDefaultBandwidthMbit;
    float m_flTestedBandwidth = k_flDefaultBandwidthMbit;
    float m_flEstimatedBandwidth = k_flDefaultBandwidthMbit;
    std::atomic<int32_t> m_nPendingReset = k_nPendingAtStart;
};
