#pragma once

#include "tethra/driver_tethra/video/videoenc.h"

#include "gpu/resource.h"
#include "os/event.h"
#include "os/library.h"
#include "outside/nvencode.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <shared_mutex>
#include <thread>
#include <vector>

/// The first GPU maker's HEVC encoder, through its library's interface 11.1. Frames move through
/// six slots: SubmitFrame (the present thread) copies a frame into a free slot with its own rate
/// control and starts its encode; the output thread waits for each picture in turn, copies its
/// bits out and hands them to the frame transport.
class videomaker1enc final : public videoenc {
public:
    static constexpr uint32_t k_unLeastPackedVersion = 176; ///< 11.0
    static constexpr int32_t k_nSlots = 6;
    static constexpr double k_flMaxBitRateFactor = 1.15;

    explicit videomaker1enc(ITRLEncoderHeadset& headset) : videoenc(headset) {}
    ~videomaker1enc() override;

    EVendor GetVendor() override { return Vendor_FirstMaker; }
    bool Supports10Bit() override { return m_bGpuSupports10Bit; }
    int32_t GetFoveatedLayout() override { return TRLLayout_FourTilesInAColumn; }
    void Resize(int32_t nWidth, int32_t nHeight) override {
        m_nRequestedWidth = nWidth;
        m_nRequestedHeight = nHeight;
    }
    void SubmitFrame(gpu::ITexture* pFrame, const TRLFrameDescription_t& description,
                     int32_t nFrameIntervalUs) override;
    /// None while a severe reset waits: it abandons them, and a hung session would otherwise
    /// hold them, and the frame that carries the reset out, back for good.
    int32_t GetFramesInFlight() override {
        return GetPendingReset() == ResetLevel_Severe ? 0 : m_nFramesInFlight.load();
    }

    /// 10-bit 4:2:0 input when the GPU encodes 10-bit video and it is wanted, else NV12.
    void SetOutputFormat(bool bTenBitWanted);
    uint32_t GetMaxBitsPerSecond() const { return m_unMaxBitsPerSecond; }
    bool IsAsyncStartEncode() const { return m_bAsyncStartEncode; }
    bool HasSession() const { return m_pEncoder != nullptr; }
    /// The QP offsets of the last frame in layout mode 0, one per 32×32 block.
    const std::vector<int8_t>& GetQpDeltaMap() const { return m_qpDeltaMap; }
    /// The map for a frame of that size and spatial block; empty outside layout mode 0.
    static std::vector<int8_t> BuildQpDeltaMap(int32_t nWidth, int32_t nHeight,
                                               const TRLFrameDescription_t& description,
                                               bool bGazeTracked);

protected:
    bool InitVendorSpecific(int32_t nDeviceType, gpu::IDevice* pDevice,
                            gpu::IContext* pContext) override;

private:
    enum ESlotState : int32_t {
        Slot_Unallocated = 0,
        Slot_Free = 1,
        Slot_Filled = 2,
        Slot_Encoding = 3,
        Slot_Abandoned = 4,
    };
    /// What a slot needs of the GPU and the library; also what the pool and the delete queue
    /// hold.
    struct Resources_t {
        gpu::CRef<gpu::ITexture> pTexture;
        void* pRegistered = nullptr;
        void* pBitstream = nullptr;
        std::unique_ptr<os::CEvent> pCompletion;

        bool IsMade() const { return pTexture || pRegistered || pBitstream || pCompletion; }
    };
    struct Slot_t {
        void* pMapped = nullptr;
        Resources_t frame;
        std::shared_mutex stateMutex;
        ESlotState eState = Slot_Unallocated; ///< Under the state mutex.
        TRLFrameDescription_t description{};
        VideoEncReconfigureParams_t reconfigure{};
        VideoEncConfig_t config{};
        VideoEncPictureParams_t picture{};
        uint32_t unSubmitTime = 0;
    };

    bool OpenSession(gpu::IDevice* pDevice);
    std::optional<int32_t> QueryCapability(EVideoEncCapability eCapability);
    void ReadCapabilities();
    bool PostInit();
    bool ReinitEncoder(bool bReallocate, bool bKeepPool);
    /// Ends the stream and brings the threads back to the first slot. An end of stream that
    /// never comes asks for a severe reset, unless the session is being torn down anyway.
    bool EOSAndResetThreadStates(bool bSessionStays);
    /// A new end-of-stream completion event, registered with the library in place of the old.
    void ReplaceEndOfStreamEvent();
    bool CreateResources(Resources_t& frame);
    void DestroyResources(Resources_t& frame);
    /// Under the cleanup mutex.
    bool AllocateSlot(Slot_t& slot);
    void ReleaseSlot(Slot_t& slot);
    /// After a reallocating reset: every slot's resources go to the delete queue; slots 0 and 1
    /// get resources again, the rest are left to the manage thread.
    void DelayedCleanup(bool bKeepPool);
    void StartEncodeDataThread(std::stop_token stop);
    void ManageFramesThread(std::stop_token stop);
    void StartThreads();
    void StopThreads();
    void TearDownEncoder();
    void StartEncodeData(Slot_t& slot);
    /// False while the picture is not done yet.
    bool GetEncodedPacket(Slot_t& slot);
    void GetEncodedDataThread(std::stop_token stop);
    void SetAllFrameStates(ESlotState eState);
    ESlotState StateOf(Slot_t& slot);
    void SetState(Slot_t& slot, ESlotState eState);
    /// Moves the slot on only from the state its thread left it in: a reset that abandoned it
    /// meanwhile keeps it until the reset frees every slot.
    static bool MoveState(Slot_t& slot, ESlotState eFrom, ESlotState eTo);
    /// True when the slot came free in time.
    bool WaitForFreeSlot(Slot_t& slot, uint32_t unFrame);
    void PrepareRateControl(Slot_t& slot, int32_t nFrameIntervalUs);
    int32_t ReadCodecSet();
    /// Frames to dump := the larger of those left and "logFirstFrames"; opens the dump file.
    void OpenFirstFramesDump();
    /// A new dump file, numbered within the process. Under the dump mutex.
    void OpenDumpFileLocked();
    /// While frames are to be dumped: one line of "firstframeslog.txt" and the bits.
    void DumpFirstFrame(const std::vector<std::byte>& bits, uint32_t unFrame, int nSlot);
    void CheckOrGenerateSpatialRateControl(const TRLFrameDescription_t& description);
    uint32_t FrameRate() const;

    /// What the QP map was made for: it is made again only when one of these changes.
    struct SpatialCache_t {
        int32_t nWidth = 0;
        int32_t nHeight = 0;
        /// The frame description's spatial-encode block: the mode and both eyes' windows.
        std::array<std::byte, sizeof(uint32_t) + 2 * sizeof(TRLFrameDescription_t::EyeWindow_t)>
            block{};
        bool bGazeTracked = false;
        bool operator==(const SpatialCache_t&) const = default;
    };

    gpu::IDevice* m_pDevice = nullptr;
    gpu::IContext* m_pContext = nullptr;
    uint32_t m_unInputFormat = VideoEncBuffer_NV12;
    bool m_bGpuSupports10Bit = false;
    bool m_bSessionCreated = false;
    bool m_bReady = false;
    bool m_bForceIdr = false;
    bool m_b10BitOutput = false;
    std::optional<os::CLibrary> m_library;
    VideoEncFunctionTable_t m_functions{};
    void* m_pEncoder = nullptr;
    VideoEncInitializeParams_t m_initParams{};
    VideoEncConfig_t m_config{};
    std::array<Slot_t, k_nSlots> m_slots;
    std::vector<int8_t> m_qpDeltaMap;
    std::optional<SpatialCache_t> m_spatialCache;
    int32_t m_nRequestedWidth = 0;
    int32_t m_nRequestedHeight = 0;
    int32_t m_nAppliedWidth = 0;
    int32_t m_nAppliedHeight = 0;
    int32_t m_nAppliedSlices = 0;
    int32_t m_nCodecSet = 2;
    int32_t m_nEncoderResets = 0; ///< Reconfigurations since construction.
    uint32_t m_unPreviousMaxBitRate = 0;
    uint32_t m_unPreviousFrameRate = 90;
    std::atomic<int32_t> m_nFramesInFlight = 0;
    int32_t m_nSubmitIndex = 0;
    std::atomic<int32_t> m_nOutputIndex = 0;
    std::atomic<int32_t> m_nStartIndex = 0;
    std::atomic<bool> m_bStartResetRequest = false;
    std::atomic<bool> m_bStartResetAck = false;
    std::counting_semaphore<> m_startWake{0};
    std::counting_semaphore<> m_manageWake{0};
    std::mutex m_cleanupMutex;
    std::vector<Resources_t> m_pool;       ///< Under the cleanup mutex.
    std::deque<Resources_t> m_deleteQueue; ///< Under the cleanup mutex.
    int32_t m_nMaxPoolBuffers = 0;
    std::atomic<bool> m_bOutputResetRequest = false;
    std::atomic<bool> m_bOutputResetAck = false;
    std::counting_semaphore<> m_outputWake{0};
    std::unique_ptr<os::CEvent> m_pEndOfStream;
    std::atomic<bool> m_bStop = false;
    bool m_bGated = true;
    uint32_t m_unGateTime = 0;
    bool m_bAsyncStartEncode = false;
    bool m_bDebugErrorsFatal = true;
    uint32_t m_unMaxBitsPerFrame = 0;
    uint32_t m_unMaxBitsPerSecond = 0;
    std::mutex m_dumpMutex; ///< Over the dump file and the frames still to write to it.
    std::FILE* m_pDumpFile = nullptr;
    std::jthread m_startThread;
    std::jthread m_manageThread;
    std::jthread m_outputThread;
};
