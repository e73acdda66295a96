#pragma once

#include <cstdint>

/// The video encoder of the headset, as the session server drives it.
class ITRLVideoEncoder {
public:
    virtual ~ITRLVideoEncoder() = default;
    /// Level 1 restarts the stream at the next frame; the values are the encoder's.
    virtual void ResetVideoStream(int32_t nLevel, int32_t nValue1, int32_t nValue2) = 0;
    virtual void ReloadSettings() = 0;
    /// Writes the next frames that it encodes to its first-frames file, for diagnosis.
    virtual void DumpNextFrames(int32_t nFrames) = 0;
    /// Its id among the process's live encoder sessions.
    virtual uint32_t EncoderSessionId() const = 0;
};
