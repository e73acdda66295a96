#pragma once

#include "amfrt64/hevcencoder.h"

#include "gpu/device.h"
#include "outside/videomaker2runtime.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

/// Every object that the runtime hands out: a reference count and named properties.
struct VideoRuntimeObject_t {
    enum class EKind { Context, Component, Caps, Surface, Data, Buffer };

    explicit VideoRuntimeObject_t(EKind eKind) : eKind(eKind) {}
    virtual ~VideoRuntimeObject_t() = default;

    void Acquire() { ++unReferences; }
    void Release() {
        if (--unReferences == 0)
            delete this;
    }
    /// Components check names and types; the other kinds take any property.
    virtual EVideoRuntimeResult SetProperty(const std::string& sName,
                                            const VideoRuntimeVariant_t& value);
    EVideoRuntimeResult GetProperty(const std::string& sName, VideoRuntimeVariant_t& value);
    std::map<std::string, VideoRuntimeVariant_t> CopyProperties();

    const EKind eKind;

protected:
    std::mutex m_propertyMutex;
    std::map<std::string, VideoRuntimeVariant_t> m_properties; ///< Under the mutex.

private:
    std::atomic<uint32_t> unReferences = 1;
};

class CRuntimeContext final : public VideoRuntimeObject_t {
public:
    CRuntimeContext() : VideoRuntimeObject_t(EKind::Context) {}
    gpu::CRef<gpu::IDevice> pDevice; ///< Set by InitDX11, cleared by Terminate.
};

/// The texture's pixels as they were when the surface was made from it.
class CRuntimeSurface final : public VideoRuntimeObject_t {
public:
    CRuntimeSurface() : VideoRuntimeObject_t(EKind::Surface) {}
    InterleavedPicture_t picture;
};

/// One encoded picture, with the properties of the surface that it came from.
class CRuntimeData final : public VideoRuntimeObject_t {
public:
    CRuntimeData() : VideoRuntimeObject_t(EKind::Data) {}
    std::vector<uint8_t> bits;
};

class CRuntimeBuffer final : public VideoRuntimeObject_t {
public:
    explicit CRuntimeBuffer(CRuntimeData& data) : VideoRuntimeObject_t(EKind::Buffer), data(data) {
        data.Acquire();
    }
    ~CRuntimeBuffer() override { data.Release(); }
    CRuntimeData& data;
};

class CRuntimeCaps final : public VideoRuntimeObject_t {
public:
    CRuntimeCaps() : VideoRuntimeObject_t(EKind::Caps) {}
    VideoRuntimeInputCaps_t input{};
};

/// The HEVC encoder: properties as its table gives them, a queue of at most 16 pictures, and a
/// thread that encodes them in order into the output queue.
class CRuntimeEncoder final : public VideoRuntimeObject_t {
public:
    static constexpr size_t k_unInputQueue = 16;
    static constexpr int32_t k_nMaxWidth = 4096;
    static constexpr int32_t k_nMaxHeight = 4096;
    static constexpr int32_t k_nMinSide = 128;

    explicit CRuntimeEncoder(CRuntimeContext& context);
    ~CRuntimeEncoder() override;

    EVideoRuntimeResult SetProperty(const std::string& sName,
                                    const VideoRuntimeVariant_t& value) override;
    EVideoRuntimeResult Init(EVideoRuntimeSurfaceFormat eFormat, int32_t nWidth, int32_t nHeight);
    EVideoRuntimeResult GetCaps(CRuntimeCaps*& pCaps);
    EVideoRuntimeResult SubmitInput(CRuntimeSurface& surface);
    EVideoRuntimeResult QueryOutput(CRuntimeData*& pData);
    EVideoRuntimeResult Flush();
    EVideoRuntimeResult Drain();
    EVideoRuntimeResult Terminate();

private:
    struct Queued_t {
        CRuntimeSurface* pSurface; ///< One reference held while queued.
        bool bKey;
        bool bHeaders;
    };

    int64_t Integer(const char* pchName, int64_t nDefault);
    bool TenBitAllowed();
    void EncodeLoop(std::stop_token stop);
    bool EncodeOne(const Queued_t& queued, std::unique_lock<std::mutex>& lock);
    void StopThread();
    void Clear();

    CRuntimeContext& m_context;
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    bool m_bInitialized = false; ///< Under the mutex, as all below.
    bool m_bDraining = false;
    bool m_bFirstPicture = true;
    bool m_bEncoding = false;
    EVideoRuntimeSurfaceFormat m_eFormat = VideoRuntimeSurface_Unknown;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int64_t m_nAppliedBitrate = 0;
    int64_t m_nAppliedVbv = 0;
    std::unique_ptr<CHevcEncoder> m_pEncoder;
    std::deque<Queued_t> m_input;
    std::deque<CRuntimeData*> m_output;
    std::jthread m_thread;
};
