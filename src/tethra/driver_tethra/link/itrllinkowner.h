#pragma once

#include "tethra/driver_tethra/link/itrlcontrolconnection.h"
#include "tethra/driver_tethra/link/trlrecord.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

class ITRLFrameRender;
class TRLDataLink;
class TRLDataLinkUDP;

/// The settings of section "driver_tethra" that a link reads, as the owner found them.
struct TRLLinkSettings_t {
    int32_t nTimedRetry = 1;             ///< "enableTimedRetry"
    int32_t nQoS = 0;                    ///< "enableQoS"
    bool bForceBaselineVideoFEC = false; ///< "forceBaselineVideoFEC"
    /// "asyncSend": frames are queued for the frame transport's own thread, not sent on the
    /// encoder's.
    bool bAsyncSend = false;
};

/// What a link needs of the session that owns it: where received records go, the session values
/// and statistics, the value transport. Calls come from the link's receive thread unless noted.
class ITRLLinkOwner {
public:
    virtual ~ITRLLinkOwner() = default;

    /// The PC's end of the session: its statistics are named "s...", the other's "c...".
    virtual bool IsServerSide() const = 0;
    /// The headset's frame period; the receive time-out follows it. Any thread.
    virtual uint32_t GetFramePeriodMicroseconds() const { return 0; }
    /// While true, every datagram is answered with notice 20 and dropped.
    virtual bool IsShutdownPending() const { return false; }

    /// A reliable message, once and in order.
    virtual void OnReliableMessage(const TRLRecord_t&, TRLDataLink&) {}
    /// A session message (class 3).
    virtual void OnMessage(const TRLRecord_t& record, TRLDataLink& link) = 0;
    virtual void OnDebugMessage(const TRLRecord_t&) {}
    virtual void OnHostInfoRequest(const TRLRecord_t&, TRLDataLink&) {}
    virtual void OnReplyRecord(const TRLRecord_t&, TRLDataLink&) {}
    virtual void OnFECControlRecord(const TRLRecord_t&, TRLDataLink&) {}
    virtual void OnAudioRecord(const TRLRecord_t&, TRLDataLink&) {}
    /// A notice from the peer: a code of ETRLNoticeCode, or a keepalive.
    virtual void OnNotice(uint32_t, TRLDataLink&) {}

    /// The session's statistics table. Any thread.
    virtual double GetSessionValue(std::string_view, double flDefault) const { return flDefault; }
    virtual void SetSessionValue(std::string_view, double) {}
    /// Bytes for a column of the frame log: 0 the wire, 7 notes. Any thread.
    virtual void AddFrameLogBytes(int, uint32_t) {}
    /// Closes the frame log's record: a frame was sent, or received whole.
    virtual void AdvanceFrameLog() {}
    /// One of the frame transport's trace marks (a character) with its value, kept for the
    /// headset while event debugging is on. Any thread.
    virtual void RecordTraceMark(char, uint32_t) {}

    /// Read when the link starts; called from the thread that calls Init.
    virtual TRLLinkSettings_t ReadLinkSettings() const { return {}; }
    /// A 4-byte value for the headset through the value transport.
    virtual void PublishLinkOption(uint32_t, int32_t) {}
    /// The 4-byte value of that id that the value transport holds; none until 4 or more bytes
    /// came. Any thread.
    virtual std::optional<int32_t> ReadLinkOption(uint32_t) const { return std::nullopt; }
    /// The frame transport's view of the session. The link that carries its records: the
    /// session's first data link, whichever link owns the transport; null before there is one.
    virtual TRLDataLink* GetFirstDataLink() { return nullptr; }
    /// The clock estimate that every frame's metadata carries. Any thread.
    virtual uint32_t GetClockEstimate() const { return 0; }
    /// Sending of a frame begins and ends; unFrameIndex is the description's first word.
    virtual void OnFrameSendStart(uint32_t, uint32_t, uint32_t) {}
    virtual void OnFrameSendDone(uint32_t, uint32_t) {}
    /// Completes a frame's metadata record before each send: the status body. Its size.
    virtual size_t FillOutgoingRecord(TRLRecord_t&) { return 0; }
    /// -22 for a frame too big to send, -1 when the receiving side had to reset.
    virtual void HandleUnrecoverableError(int32_t) {}
    /// A frame acknowledgement (class 4, type 15) from the headset, whole: its times are the
    /// headset's.
    virtual void OnFrameAck(const TRLRecord_t&) {}
    /// A frame's metadata record arrived at the receiving side; the time noted.
    virtual int64_t NoteRecordArrival() { return 0; }
    /// Where received frames are decoded; null when this end has no decoder.
    virtual ITRLFrameRender* GetFrameRender() { return nullptr; }
    /// Every metadata record that reaches the receiving side, before the frame transport takes
    /// or drops it: its status body is the receiver's to read.
    virtual void OnFrameMetadata(const TRLRecord_t&) {}

    /// Null when the session has no control connection.
    virtual std::unique_ptr<ITRLControlConnection> CreateControlConnection(TRLDataLinkUDP&) {
        return nullptr;
    }
};
