#pragma once

#include "tethra/driver_tethra/link/trlrecord.h"
#include "tethra/driver_tethra/link/trlvideorecords.h"

#include <cstddef>
#include <cstdint>
#include <span>

/// Where the receiving half of the frame transport puts a frame: the headset's decoder. Frames
/// arrive complete and strictly in frame order.
class ITRLFrameRender {
public:
    /// A buffer for the encoded bytes of one frame, the decoder's until it is submitted or the
    /// decoder is reset; empty when the decoder has none to give.
    virtual std::span<std::byte> AcquireFrameBuffer(uint16_t usFrame) = 0;
    /// The frame description that came with the metadata of frame usFrame, with its arrival
    /// time (µs).
    virtual void SetFrameDescription(const TRLFrameDescription_t& description, uint16_t usFrame,
                                     uint32_t unTime) = 0;
    virtual void ClearFrameDescription(uint32_t unFrameIndex) = 0;
    /// bEndOfFrame is true for a whole frame; the buffer is the one acquired for it.
    virtual void SubmitFrame(std::span<const std::byte> frame, uint16_t usFrame,
                             bool bEndOfFrame) = 0;
    /// After an unrecoverable loss: every acquired buffer is forgotten.
    virtual void ResetDecoder() = 0;

protected:
    ~ITRLFrameRender() = default;
};

/// The receiving half of the frame transport: packets in, repaired stripes, retransmit requests
/// out, complete frames to the render object in order.
class ITRLFrameReceiver {
public:
    virtual ~ITRLFrameReceiver() = default;

    /// One class-5 record, on the link's receive thread.
    virtual void AcceptPacket(const TRLRecord_t& record) = 0;
    /// After each link tick (every millisecond): asks again for what is missing.
    virtual void CheckRetransmits() = 0;
    /// Resets the decoder and every frame slot once a frame could not be started.
    virtual void CheckUnrecoverable() = 0;
};
