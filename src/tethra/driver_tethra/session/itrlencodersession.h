#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class ITRLFrameSender;

/// What the headset's video encoder reads and writes of the running session: the frame transport
/// of the link that carries video, the statistics, the frame log and frame times, and the
/// throttle words that the tracking intake and the frame pacing share with it.
class ITRLEncoderSession {
public:
    virtual ~ITRLEncoderSession() = default;

    /// Null while there is no data link.
    virtual ITRLFrameSender* FrameSender() = 0;
    /// The video link's peer is on the wireless dongle's subnet.
    virtual bool IsOnDongleSubnet() = 0;

    virtual double GetStatistic(std::string_view svName, double flDefault) = 0;
    virtual void SetStatistic(std::string_view svName, double flValue) = 0;
    /// A text statistic that the headset sent; empty when it never did.
    virtual std::optional<std::string> PeerText(std::string_view svName) = 0;

    /// Wire bytes of the frame log within that many seconds.
    virtual uint64_t WireBytesInWindow(double flSeconds) = 0;
    /// An event bit of the current frame-log record.
    virtual void SetFrameLogFlag(uint32_t unBit) = 0;
    /// Mean milliseconds from encode start to send start over at most unRecords recent frames,
    /// those within 200 ms of the newest usable one; empty when none is usable.
    virtual std::optional<double> MeanEncodeToSendMs(size_t unRecords) = 0;
    virtual void EncodeStart(uint32_t unFrameId, uint32_t unTime) = 0;
    virtual void EncodeEnd(uint32_t unFrameId, uint32_t unTime) = 0;
    /// An event of the session's timing rings, from the encoder's output thread.
    virtual void AppendTimeline(int nRing, uint8_t unKind, uint32_t unTime) = 0;

    /// Frames that the headset reported dropped and that are still to be throttled for.
    virtual void AddFramesToThrottle(uint32_t unCount) = 0;
    virtual uint32_t FramesToThrottle() = 0;
    /// One less, never below 0.
    virtual void TakeFrameToThrottle() = 0;
    /// The encoder's throttle as the session shows it.
    virtual void SetThrottled(bool bThrottled) = 0;
    virtual bool IsThrottled() = 0;
};
