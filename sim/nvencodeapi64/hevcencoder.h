#pragma once

#include "gpu/device.h"
#include "gpu/query.h"
#include "gpu/resource.h"
#include "os/event.h"
#include "outside/nvencode.h"
#include "vendorcontrol/vendorcontrol.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

struct x265_encoder;
struct x265_param;
struct x265_api;
struct x265_nal;
struct x265_picture;

/// A picture's bits, from the encoder's thread to whoever locks the buffer.
class CBitstreamBuffer {
public:
    /// While a picture is being encoded into it, Lock answers "not ready" or waits.
    void Begin();
    void Finish(std::vector<std::byte> bits, uint32_t unFrameIndex, uint64_t ulTimeStamp,
                bool bIdr);
    NVENCSTATUS Lock(VideoEncLockBitstream_t& lock);
    NVENCSTATUS Unlock();

private:
    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::vector<std::byte> m_bits;
    uint32_t m_unFrameIndex = 0;
    uint64_t m_ulTimeStamp = 0;
    bool m_bIdr = false;
    bool m_bBusy = false;
    bool m_bLocked = false;
};

/// The HEVC engine of an 11.1 session. Like the engine of a GPU, it never holds its caller up
/// for the GPU: the caller's context only records the picture's copy into the registration's
/// readback texture and a signal of the handover fence. The engine's own thread waits for that
/// signal, reads the copy under the device's context mutex, which it then finds finished, and
/// encodes the pictures in order, setting each one's completion event when its bits are in the
/// buffer. It holds a picture until the next one comes or the stream ends. Reconfigurations take
/// effect with the next picture; a reset or a new size starts a new stream, whose first picture
/// is an IDR.
class CHevcEncoder {
public:
    /// Pictures come from textures of that device, used on the callers' threads.
    explicit CHevcEncoder(gpu::IDevice& device) : m_device(device) {}
    ~CHevcEncoder();

    NVENCSTATUS Initialize(const VideoEncInitializeParams_t& params);
    NVENCSTATUS Reconfigure(const VideoEncReconfigureParams_t& params);
    /// Of a texture that is to be encoded: made when it is registered, off the frames' path.
    gpu::CRef<gpu::ITexture> MakeReadback(gpu::ITexture& texture);
    /// pInput is the mapped texture, with its readback texture; both are null for the end of
    /// stream.
    NVENCSTATUS Encode(const VideoEncPictureParams_t& params, gpu::ITexture* pInput,
                       gpu::ITexture* pReadback);
    /// The caller destroys its buffers and events whenever it likes, even while pictures for
    /// them are still in the engine (a reset that stopped waiting for the end of its stream):
    /// a forgotten one is never written or set again. A new one may have the old one's address.
    void Adopt(const void* pObject);
    void Forget(const void* pObject);

private:
    struct Plane_t {
        std::vector<uint8_t> bytes;
        uint32_t unStride = 0;
    };
    struct Job_t {
        VideoEncPictureParams_t params;
        gpu::CRef<gpu::ITexture> pReadback;
        uint64_t ulHandover = 0; ///< The fence's value once the copy is in the readback texture.
        Plane_t luma;
        Plane_t chroma; ///< Interleaved Cb, Cr.
        std::vector<int8_t> qpMap;
        bool bEndOfStream = false;
    };
    struct Settings_t {
        uint32_t unWidth = 0;
        uint32_t unHeight = 0;
        uint32_t unFrameRate = 90;
        uint32_t unBitDepth = 8;
        VideoEncRateControl_t rateControl;
        uint32_t unSlices = 1;
        uint32_t unIdrPeriod = 0;
        bool bQpMap = false;
    };

    /// On the engine's thread, once the caller's copy is in the readback texture; false when
    /// the engine is stopping first or the picture cannot be read.
    bool ReadPicture(Job_t& job, std::stop_token stop);
    void Run(std::stop_token stop);
    void EncodeJob(Job_t& job);
    /// A stream with the newest settings, when they need one; false when x265 refuses them.
    bool OpenStream(const Settings_t& settings);
    void ApplyRate(const Settings_t& settings);
    /// x265 gives each picture's bits with the next one: the oldest picture in it is done.
    void FinishOldest(const x265_nal* pNals, uint32_t unNals, const x265_picture& output);
    /// The picture comes out without bits.
    void FinishEmpty(const VideoEncPictureParams_t& params);
    /// Its bits go to its buffer and its event is set, unless the caller has forgotten either.
    void Deliver(const VideoEncPictureParams_t& params, std::vector<std::byte> bits, bool bIdr);
    void SetEvent(os::CEvent* pEvent);
    /// Ends the stream: every picture in it comes out.
    void Drain();
    /// Holds the engine's thread while a test pauses it; false once the engine stops meanwhile.
    bool WaitWhilePaused(const std::optional<CVendorControl>& control,
                         std::unique_lock<std::mutex>& lock, std::stop_token stop);
    /// True once a test has hung the engine: from then on it finishes none of its jobs, or only
    /// the ends of stream.
    bool HangsOn(const Job_t& job);
    static Settings_t SettingsFrom(const VideoEncInitializeParams_t& params);

    gpu::IDevice& m_device;
    /// Counts the pictures copied for the engine: signalled by the caller's context.
    gpu::CRef<gpu::IFence> m_pHandover;
    uint64_t m_ulHandovers = 0; ///< Under the device's context mutex.
    std::mutex m_deliveryMutex;
    std::set<const void*> m_forgotten; ///< Under the delivery mutex.
    std::mutex m_mutex;
    std::condition_variable_any m_jobAdded;
    std::deque<Job_t> m_jobs; ///< Under the mutex.
    Settings_t m_settings;    ///< The newest, under the mutex.
    bool m_bRestart = false;  ///< The next picture starts a new stream; under the mutex.
    bool m_bInitialized = false;
    // The engine thread's own.
    const x265_api* m_pApi = nullptr;
    x265_param* m_pParam = nullptr;
    x265_encoder* m_pEncoder = nullptr;
    Settings_t m_streamSettings;
    std::deque<VideoEncPictureParams_t> m_inFlight; ///< Given to x265, oldest first.
    std::vector<std::byte> m_parameterSets;         ///< Of the stream.
    uint32_t m_unHang = 0;                          ///< EVideoEncHang, for good once set.
    std::jthread m_thread; ///< Last, so that it stops before the rest goes.
};
