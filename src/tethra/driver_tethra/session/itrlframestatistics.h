#pragma once

#include <cstdint>

struct TRLRecord_t;

/// The frame statistics of the PC's end: packet-pass histograms, frame send and acknowledgement
/// times, and the statistics row that goes to the "ogs" mailbox.
class ITRLFrameStatistics {
public:
    virtual ~ITRLFrameStatistics() = default;

    /// Every tick of the events thread, with the pass rates of both ends.
    virtual void OnTick(uint32_t unItemTime, double flServerPass, double flClientPass) = 0;
    /// The headset's frame acknowledgement record, with its times on the headset's clock.
    virtual void OnFrameAck(const TRLRecord_t& record) = 0;
    virtual void OnFrameSendStart(uint32_t unFrameId, uint32_t unSendId, uint32_t unTime) = 0;
    virtual void OnFrameSendDone(uint32_t unFrameId, uint32_t unTime) = 0;
    /// From the provider's RunFrame; sends a row at most every 10 s while the headset is active.
    virtual void UpdateOGSStatistics() = 0;
};
