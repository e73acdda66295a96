#pragma once

#include "os/event.h"
#include "os/sharedmemory.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>

/// Calls of the other maker's library that share with Vulkan, as bits of the failing ones.
enum EVendorVulkanCall : uint32_t {
    VendorVulkanCall_CreateExtension = 1,
    VendorVulkanCall_CreateDevice = 2,
    VendorVulkanCall_CreateGpuSemaphore = 4,
    VendorVulkanCall_OpenSemaphore = 8,
    VendorVulkanCall_OpenSharedImage = 16,
    VendorVulkanCall_QueueSignal = 32,
    VendorVulkanCall_QueueWait = 64,
};

/// Calls of the second maker's media runtime, as bits of the failing ones.
enum EVideoRuntimeCall : uint32_t {
    VideoRuntimeCall_Init = 1,
    VideoRuntimeCall_CreateContext = 2,
    VideoRuntimeCall_InitDX11 = 4,
    VideoRuntimeCall_CreateComponent = 8,
    VideoRuntimeCall_InitComponent = 16,
    VideoRuntimeCall_SubmitInput = 32,
    VideoRuntimeCall_CreateSurface = 64,
};

/// How the first maker's video encoder hangs, as a GPU's engine may.
enum EVideoEncHang : uint32_t {
    VideoEncHang_None = 0,
    /// It finishes no picture; an end of stream still comes back.
    VideoEncHang_Pictures = 1,
    /// It finishes nothing, an end of stream neither.
    VideoEncHang_Everything = 2,
};

/// What a test does to the stand-ins of the GPU makers' libraries, as if to the cable and the
/// GPU: one block for the running system, opened by both sides.
struct VendorControl_t {
    static constexpr std::string_view k_svName = "sim/vendor control";

    /// Set after each change, for the stand-in's driver thread.
    os::CEvent changed{os::EReset::Auto};
    uint32_t bUnplugged = 0;
    /// Raised once per increase of the serial, with the driver's event value.
    uint32_t unContentProtectionSerial = 0;
    uint32_t unContentProtectionEvent = 0;
    /// Milliseconds that the motion estimator takes per pair of images, beyond its own work.
    uint32_t unEstimationDelayMs = 0;
    /// Engines that fail to start: bits 1 optical flow, 2 video encoder, 4 the other maker's, 8
    /// the compute driver that the video encoder may be fed through.
    uint32_t unFailingEngines = 0;
    /// The most surfaces that a direct-mode display makes for the compositor; 0 for its usual
    /// number.
    uint32_t unSurfaceLimit = 0;
    /// EVendorVulkanCall bits of the calls that fail.
    uint32_t unFailingVulkanCalls = 0;
    /// The other maker's library starts, but hands out no factory.
    uint32_t bLiquidVRWithoutFactory = 0;
    /// The first maker's driver takes only the older, shorter display-mode records.
    uint32_t bOlderNvAPIModeRecords = 0;
    /// The other maker's library's file version, four 16-bit parts; 0 for its own.
    uint64_t ulLiquidVRFileVersion = 0;
    /// The first maker's driver version, 37594 for 375.94; 0 for its own.
    uint32_t unNvAPIDriverVersion = 0;
    /// The other maker's display refuses every present, as it would one whose GPU work is late.
    uint32_t bLiquidVRPresentsFail = 0;

    /// The widths of the other maker's motion estimators, in the order they were made; the count
    /// goes on past the list.
    std::array<uint32_t, 8> estimatorWidths{};
    uint32_t unEstimatorsMade = 0;
    /// Copies that the compute library has made for the video encoder.
    std::atomic<uint32_t> unComputeCopies = 0;
    /// Estimations that the video encoder has finished, each counted once its event is set.
    std::atomic<uint32_t> unEncoderEstimations = 0;
    /// Images whose vectors the other maker's estimator has written: two for each pair of eyes.
    std::atomic<uint32_t> unLiquidVREstimations = 0;
    /// How busy, in percent, the first maker's GPU is with transfers over its bus.
    uint32_t unBusLoadPercent = 0;
    /// The first maker's GPU architecture number; 0 for its own (0x170).
    uint32_t unNvGpuArchitecture = 0;
    /// The first maker's video encoder cannot encode 10-bit video.
    uint32_t bVideoEncWithout10Bit = 0;
    /// Video encode sessions opened, of the older interface that encodes.
    std::atomic<uint32_t> unVideoEncEncodeSessions = 0;
    /// Pictures that the first maker's HEVC encoder has put out, and how many were IDR pictures.
    std::atomic<uint32_t> unVideoEncPictures = 0;
    std::atomic<uint32_t> unVideoEncIdrPictures = 0;
    /// The next pictures that come out padded beyond 2 MiB, as a picture of noise would.
    std::atomic<uint32_t> unVideoEncOversizedPictures = 0;
    /// EVideoEncHang: each encode session that takes a job while it is set hangs so for good;
    /// sessions opened once it is cleared work.
    std::atomic<uint32_t> unVideoEncHang = VideoEncHang_None;
    /// Encode sessions that have hung.
    std::atomic<uint32_t> unVideoEncHungSessions = 0;
    /// While set, the first maker's video encoder takes up no job, as an engine busy with other
    /// work: what it is given waits, and goes on in order once it is cleared.
    std::atomic<uint32_t> bVideoEncPaused = 0;
    /// The jobs that wait for a paused encoder.
    std::atomic<uint32_t> unVideoEncWaitingJobs = 0;

    /// The second maker's media runtime. EVideoRuntimeCall bits of the calls that fail.
    uint32_t unFailingVideoRuntimeCalls = 0;
    /// Its encoder cannot encode 10-bit video.
    uint32_t bVideoRuntimeWithout10Bit = 0;
    /// Its encoder's highest bit rate in bits per second; 0 for its own.
    uint64_t ulVideoRuntimeMaxBitrate = 0;
    /// Its encoder takes pictures but encodes none, so that its queue fills.
    uint32_t bVideoRuntimeStalled = 0;
    /// Encoder components initialised, and pictures that came out of them.
    std::atomic<uint32_t> unVideoRuntimeEncoders = 0;
    std::atomic<uint32_t> unVideoRuntimePictures = 0;

    void NoteEstimator(uint32_t unWidth) {
        if (unEstimatorsMade < estimatorWidths.size())
            estimatorWidths[unEstimatorsMade] = unWidth;
        ++unEstimatorsMade;
    }

    uint32_t LimitSurfaces(uint32_t unUsual) const {
        return unSurfaceLimit ? std::min(unSurfaceLimit, unUsual) : unUsual;
    }
};

class CVendorControl {
public:
    static std::optional<CVendorControl> Open() {
        auto memory = os::CSharedMemory::OpenOrCreate(
            VendorControl_t::k_svName, sizeof(VendorControl_t), os::EAccess::ReadWrite,
            [](void* pData) { new (pData) VendorControl_t; });
        if (!memory || memory->Size() < sizeof(VendorControl_t))
            return std::nullopt;
        return CVendorControl(*std::move(memory));
    }

    VendorControl_t* operator->() const { return static_cast<VendorControl_t*>(m_memory.Data()); }

private:
    explicit CVendorControl(os::CSharedMemory memory) : m_memory(std::move(memory)) {}

    os::CSharedMemory m_memory;
};
