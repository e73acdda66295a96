#pragma once

#include "tethra/driver_tethra/video/videoenc.h"

#include "os/library.h"
#include "outside/videomaker2runtime.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

/// The second GPU maker's HEVC encoder, through its media runtime: one context on the headset's
/// device and one encoder component. Each frame's texture becomes a surface that carries its
/// submit index; the output thread matches each encoded picture to its frame description by that
/// index and hands it to the frame transport.
///
/// Threads: SubmitFrame on the present thread, the output thread on its own. The encoder mutex
/// keeps QueryOutput apart from termination and recreation; the surface mutex orders the submit
/// index and start time between the two; the queue mutex guards the descriptions.
class videomaker2enc final : public videoenc {
public:
    static constexpr int32_t k_nNominalFrameRate = 90;
    static constexpr double k_flMaxBitrateFactor = 1.15;
    static constexpr double k_flReapplyThreshold = 500000;
    static constexpr double k_flFrameRateWeight = 0.002;

    explicit videomaker2enc(ITRLEncoderHeadset& headset) : videoenc(headset) {}
    ~videomaker2enc() override;

    void SubmitFrame(gpu::ITexture* pFrame, const TRLFrameDescription_t& description,
                     int32_t nFrameIntervalUs) override;
    int32_t GetFramesInFlight() override { return 0; }
    EVendor GetVendor() override { return Vendor_SecondMaker; }
    bool Supports10Bit() override { return m_bSupports10Bit; }
    int32_t GetFoveatedLayout() override { return TRLLayout_FourTilesInAGrid; }
    void Resize(int32_t nWidth, int32_t nHeight) override;

    bool IsReady() const { return m_bReady; }
    int64_t GetVbvBufferSize() const { return m_nVbvBufferSize; }
    int32_t GetAppliedWidth() const { return m_nAppliedWidth; }
    int32_t GetAppliedHeight() const { return m_nAppliedHeight; }

protected:
    bool InitVendorSpecific(int32_t nDeviceType, gpu::IDevice* pDevice,
                            gpu::IContext* pContext) override;

private:
    struct QueuedDescription_t {
        int64_t nSubmitIndex;
        TRLFrameDescription_t description;
    };
    struct Property_t;

    const char* ResultText(EVideoRuntimeResult eResult);
    bool LoadRuntime();
    bool CreateRuntimeContext();
    bool ProbeEncoder();
    bool ReadProbeCaps(VideoRuntimeObject_t* pProbe);
    std::optional<int64_t> ReadCap(VideoRuntimeObject_t* pCaps, const char* pchName,
                                   const char* pchConstant);
    /// The component set up for this size, or null with the component released.
    VideoRuntimeObject_t* CreateEncoder(int32_t nWidth, int32_t nHeight);
    bool ApplyProperties(VideoRuntimeObject_t* pEncoder, std::span<const Property_t> properties);
    void CheckEncoderCaps(VideoRuntimeObject_t* pEncoder);
    bool RestartEncoder(int32_t nLevel);
    void ApplyBitrate(bool bRecreated, int32_t nFrameIntervalUs);
    bool MarkKeyFrame(VideoRuntimeObject_t* pSurface);
    void OpenDumpFile();
    /// Under the dump mutex.
    void OpenDumpFileLocked();
    void ReleaseComponent();
    void StopOutputThread();

    void GetDataThread();
    /// False when the thread is to end.
    bool HandOut(VideoRuntimeObject_t* pData);
    std::optional<TRLFrameDescription_t> TakeDescription(int64_t nSubmitIndex);

    gpu::IDevice* m_pDevice = nullptr;
    gpu::IContext* m_pContext = nullptr;
    std::optional<os::CLibrary> m_library;
    VideoRuntimeFactory_t* m_pFactory = nullptr;
    VideoRuntimeObject_t* m_pRuntimeContext = nullptr;
    VideoRuntimeObject_t* m_pEncoder = nullptr; ///< Under the encoder mutex for the thread.
    bool m_bSupportsSliceOutput = false;
    float m_flEstimatedFrameRate = k_nNominalFrameRate;
    double m_flReferenceTarget = 0;
    bool m_bSupports10Bit = false;
    int32_t m_nRequestedWidth = 0;
    int32_t m_nRequestedHeight = 0;
    int32_t m_nAppliedWidth = 0;
    int32_t m_nAppliedHeight = 0;
    int64_t m_nMaxBitrate = 1000000000;
    int64_t m_nVbvBufferSize = 0;
    bool m_bReady = false;
    std::mutex m_queueMutex;
    std::deque<QueuedDescription_t> m_descriptions; ///< Under the queue mutex.
    int64_t m_nNextSubmitIndex = 0;
    std::mutex m_surfaceMutex;
    std::mutex m_encoderMutex;
    std::thread m_outputThread;
    std::atomic<bool> m_bStop = false;
    std::atomic<bool> m_bOutputRunning = false;
    std::mutex m_dumpMutex;
    FILE* m_pDumpFile = nullptr; ///< Under the dump mutex.
    bool m_bTenBitInUse = false;
};
