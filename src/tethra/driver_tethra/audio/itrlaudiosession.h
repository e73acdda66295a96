#pragma once

#include "tethra/driver_tethra/link/trlrecord.h"

#include <cstddef>
#include <cstdint>
#include <span>

class CVariableTransport;

/// What the audio transport needs of its streaming session.
class ITRLAudioSession {
public:
    virtual ~ITRLAudioSession() = default;

    /// Audio is captured for the headset only while this holds.
    virtual bool IsConnected() const = 0;
    virtual bool HasDataLink() const = 0;
    /// Hands one record to the current data link, unflushed; the caller keeps the record.
    virtual void SendRecord(const TRLRecord_t& record) = 0;
    /// Counts record payload bytes in the frame log's sound column.
    virtual void AddSoundBytes(uint32_t unBytes) = 0;
    /// The sound monitors of the two directions: interleaved frames of unChannels.
    virtual void AddTransmitSamples(std::span<const int16_t> samples, size_t unFrames,
                                    uint32_t unChannels) = 0;
    virtual void AddReceiveSamples(std::span<const int16_t> samples, size_t unFrames,
                                   uint32_t unChannels) = 0;
    /// The session's value table; it outlives every listener added to it.
    virtual CVariableTransport& Values() = 0;
};
