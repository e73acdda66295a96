#pragma once

#include "tethra/driver_tethra/devices/itrlheadsetencoder.h"
#include "tethra/driver_tethra/link/trlvideorecords.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gpu {
class IDevice;
class IContext;
class ITexture;
} // namespace gpu

/// A streamed headset's video encoder as its encode surface and its frame pacing drive it, beside
/// what the headset device asks of it. The base encoder implements the size, reset, throttle and
/// bandwidth parts; each GPU maker's encoder the rest. Everything but ResetVideoStream runs on
/// the compositor's present thread.
class ITRLFrameEncoder : public ITRLHeadsetEncoder {
public:
    enum EResetLevel : int32_t {
        ResetLevel_None = 0,
        ResetLevel_KeyFrame = 1,
        ResetLevel_Reallocate = 2,
        ResetLevel_Severe = 3,
        /// A reset is being carried out until the first frame after it is encoded; also the
        /// level at construction.
        ResetLevel_InProgress = 4,
    };

    virtual ~ITRLFrameEncoder() = default;

    /// nDeviceType 0 is a Direct3D 11 device; the context is its immediate context.
    virtual bool Initialize(int32_t nDeviceType, gpu::IDevice* pDevice,
                            gpu::IContext* pContext) = 0;
    /// The per-eye tile edge in, adjusted to the encoder's limits out.
    virtual void SetEncodeSize(int32_t& nWidth, int32_t& nHeight) = 0;
    /// The composed frame; nFrameIntervalUs is the time since the previous present.
    virtual void SubmitFrame(gpu::ITexture* pFrame, const TRLFrameDescription_t& description,
                             int32_t nFrameIntervalUs) = 0;
    /// Once per presented frame; true while frames are to be skipped.
    virtual bool UpdateThrottle() = 0;
    /// Submitted frames that the encoder has not yet put out.
    virtual int32_t GetFramesInFlight() = 0;
    /// False when there is nothing to tell.
    virtual bool GetNotices(std::vector<std::string>& notices) = 0;
    /// The frame layout used for foveated streaming.
    virtual int32_t GetFoveatedLayout() = 0;
    /// Takes effect with the next frame.
    virtual void Resize(int32_t nWidth, int32_t nHeight) = 0;
    /// Recomputes the link estimate and the bit rate that the next frames are encoded at.
    virtual void UpdateBandwidth() = 0;
    /// The size of the frames that it encodes now, in pixels; the encode target's size.
    virtual int32_t GetFrameWidth() const = 0;
    virtual int32_t GetFrameHeight() const = 0;
    /// The frame layout (ETRLLayoutMode) that it wants for the headset.
    virtual int32_t GetPreferredLayoutMode() const = 0;
};
