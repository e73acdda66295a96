#pragma once

#include "tethra/driver_tethra/link/trlrecord.h"
#include "tethra/driver_tethra/link/trlvideorecords.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/// The sending half of a data link's frame transport, as the video encoders and the link's record
/// dispatcher see it. Each frame gets the next 16-bit frame number, is cut into packets with
/// their parity and sent with its metadata; the headset's requests are served from what was sent.
class ITRLFrameSender {
public:
    virtual ~ITRLFrameSender() = default;

    /// The encoder's thread. The frame's bytes are the sender's from here on; a frame above
    /// TRLFECLayout::k_unMaxFrameBytes is refused through the session's unrecoverable-error path.
    /// unCallerByte is kept with a queued frame and reaches no record.
    virtual bool SubmitFrame(std::vector<std::byte> frame, const TRLFrameDescription_t& description,
                             uint8_t unCallerByte) = 0;
    /// Class-4 records on the link's receive thread: acknowledgements and retransmit requests.
    virtual void HandleControlRecord(const TRLRecord_t& record) = 0;
    /// Frames sent and not yet acknowledged, plus those queued; 0 before the first
    /// acknowledgement after a stream reset.
    virtual int GetFramesInFlight() = 0;
    /// The encoders restart the stream: queued frames are dropped and acknowledgements start over.
    virtual void ReportStreamReset() = 0;
};
