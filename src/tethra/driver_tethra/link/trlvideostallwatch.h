#pragma once

#include <atomic>
#include <cstdint>

/// Whether the headset goes on accepting video. It acknowledges each frame that it decoded; one
/// that lost its stream's start passes over every frame until one starts a stream, and
/// acknowledges none. So when no new frame was acknowledged for 400 ms while more than 10 frames
/// went to the encoder since the last reset, the stream is to start anew with a key frame.
/// Acknowledgements come on the link's receive thread, frames on the present thread.
class TRLVideoStallWatch {
public:
    /// Without video accepted for this long (µs), the stream is reset...
    static constexpr int32_t k_nStallMicroseconds = 400'000;
    /// ...once more than this many frames went out since the last reset.
    static constexpr uint64_t k_ulFramesBeforeReset = 10;

    /// The headset acknowledged usFrame, the frame transport's number, at unNow.
    void OnFrameAck(uint16_t usFrame, uint32_t unNow);
    /// The headset has had no chance to accept video yet: it just connected, or no frames went
    /// out for a while.
    void Restart(uint32_t unNow) { m_unLastAccepted = unNow; }
    /// When the acknowledged frame last changed, or the watch restarted or reset the stream.
    uint32_t LastAccepted() const { return m_unLastAccepted; }
    /// A frame goes to the encoder at unNow. True when the stream is to be reset before it: the
    /// watch then waits anew from this frame. Without bResetAllowed it only counts the frame.
    bool OnFrameSubmit(uint32_t unNow, bool bResetAllowed = true);

private:
    std::atomic<uint32_t> m_unLastAccepted = 0;
    int32_t m_nLastAcknowledged = -1;  ///< The receive thread's.
    uint64_t m_ulFramesSinceReset = 0; ///< The present thread's.
};
