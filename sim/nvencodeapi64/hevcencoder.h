#pragma once

#include "gpu/resource.h"
#include "os/event.h"
#include "outside/nvencode.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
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

/// The HEVC engine of an 11.1 session: pictures are read back from their textures on the
/// caller's thread, then encoded in order on the engine's own thread, which sets each picture's
/// completion event when its bits are in the buffer. Like the engine of a GPU, it holds a picture
/// until the next one comes or the stream ends. Reconfigurations take effect with the next
/// picture; a reset or a new size starts a new stream, whose first picture is an IDR.
class CHevcEncoder {
public:
    ~CHevcEncoder();

    NVENCSTATUS Initialize(const VideoEncInitializeParams_t& params);
    NVENCSTATUS Reconfigure(const VideoEncReconfigureParams_t& params);
    /// pInput is the mapped texture's picture, read by the caller; null for the end of stream.
    NVENCSTATUS Encode(const VideoEncPictureParams_t& params, gpu::ITexture* pInput);

private:
    struct Plane_t {
        std::vector<uint8_t> bytes;
        uint32_t unStride = 0;
    };
    struct Job_t {
        VideoEncPictureParams_t params;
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

    bool ReadTexture(gpu::ITexture& texture, Job_t& job);
    void Run(std::stop_token stop);
    void EncodeJob(Job_t& job);
    /// A stream with the newest settings, when they need one; false when x265 refuses them.
    bool OpenStream(const Settings_t& settings);
    void ApplyRate(const Settings_t& settings);
    /// x265 gives each picture's bits with the next one: the oldest picture in it is done.
    void FinishOldest(const x265_nal* pNals, uint32_t unNals, const x265_picture& output);
    /// Ends the stream: every picture in it comes out.
    void Drain();
    static Settings_t SettingsFrom(const VideoEncInitializeParams_t& params);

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
    gpu::CRef<gpu::ITexture> m_pStaging;
    std::jthread m_thread; ///< Last, so that it stops before the rest goes.
};
