#pragma once

#include "tethra/driver_tethra/link/itrlframesender.h"
#include "tethra/driver_tethra/session/itrlencodersession.h"
#include "tethra/driver_tethra/session/trltimingrings.h"
#include "tethra/driver_tethra/video/itrlencoderheadset.h"

#include "tethra/devices/fakes/fakedevicesession.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

// The session and headset that a video encoder sees, for the encoders' tests.

namespace encodertest {

/// The frame transport as far as the encoder sees it: frames in flight and stream resets.
class CFrameSender final : public ITRLFrameSender {
public:
    /// Frames that an encoder may still hold when a test moves on.
    static constexpr size_t k_unSlack = 8;

    bool SubmitFrame(std::vector<std::byte> frame, const TRLFrameDescription_t& description,
                     uint8_t) override {
        {
            const std::scoped_lock lock(m_mutex);
            m_frames.push_back({std::move(frame), description});
        }
        m_added.notify_all();
        return true;
    }
    struct Frame_t {
        std::vector<std::byte> bytes;
        TRLFrameDescription_t description;
    };
    /// The frames sent so far, once there are at least that many; empty after the deadline.
    std::vector<Frame_t>
    WaitForFrames(size_t unCount, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock lock(m_mutex);
        if (!m_added.wait_for(lock, timeout, [&] { return m_frames.size() >= unCount; }))
            return {};
        return m_frames;
    }
    size_t FrameCount() {
        const std::scoped_lock lock(m_mutex);
        return m_frames.size();
    }
    void HandleControlRecord(const TRLRecord_t&) override {}
    int GetFramesInFlight() override { return nInFlight; }
    void ReportStreamReset() override { ++nResets; }

    std::atomic<int> nInFlight = 0;
    std::atomic<int> nResets = 0;

private:
    std::mutex m_mutex;
    std::condition_variable m_added;
    std::vector<Frame_t> m_frames; ///< Under the mutex.
};

/// A session with its statistics and throttle words, and the wire bytes of the last 0.2 s.
class CEncoderSession final : public ITRLEncoderSession {
public:
    ITRLFrameSender* FrameSender() override { return pLinkSender ? pLinkSender : &sender; }
    bool IsOnDongleSubnet() override { return bDongle; }
    double GetStatistic(std::string_view svName, double flDefault) override {
        const std::scoped_lock lock(m_statisticsMutex);
        const auto it = statistics.find(std::string(svName));
        return it == statistics.end() ? flDefault : it->second;
    }
    void SetStatistic(std::string_view svName, double flValue) override {
        const std::scoped_lock lock(m_statisticsMutex);
        statistics[std::string(svName)] = flValue;
    }
    std::optional<std::string> PeerText(std::string_view) override { return std::nullopt; }
    uint64_t WireBytesInWindow(double) override { return ulWireBytes; }
    void SetFrameLogFlag(uint32_t unBit) override { unFlags |= 1u << unBit; }
    std::optional<double> MeanEncodeToSendMs(size_t) override { return std::nullopt; }
    void EncodeStart(uint32_t, uint32_t) override {}
    void EncodeEnd(uint32_t, uint32_t) override {}
    void AppendTimeline(int nRing, uint8_t unKind, uint32_t unTime) override {
        timingRings.Append(nRing, unKind, unTime);
    }
    void AddFramesToThrottle(uint32_t unCount) override { unToThrottle += unCount; }
    uint32_t FramesToThrottle() override { return unToThrottle; }
    void TakeFrameToThrottle() override { unToThrottle -= unToThrottle ? 1 : 0; }
    void SetThrottled(bool bThrottled) override { this->bThrottled = bThrottled; }
    bool IsThrottled() override { return bThrottled; }

    CFrameSender sender;
    TRLTimingRings timingRings;
    /// A real link's frame transport in place of the sender, when set.
    ITRLFrameSender* pLinkSender = nullptr;
    /// Written by the present and output threads; read by a test once they stand still.
    std::map<std::string, double> statistics;
    uint64_t ulWireBytes = 0;
    uint32_t unFlags = 0;
    uint32_t unToThrottle = 0;
    bool bThrottled = false;
    bool bDongle = false;

private:
    std::mutex m_statisticsMutex;
};

class CHeadset final : public ITRLEncoderHeadset {
public:
    explicit CHeadset(fakes::CDeviceSession& session) : m_session(session) {}
    vr::IVRSettings& Settings() override { return m_session.Settings(); }
    vr::IVRPaths* Paths() override { return &m_session.Paths(); }
    float TestedBandwidth() const override { return flTested; }
    float DisplayFrequency() const override { return 90; }
    bool Allows10Bit() const override { return false; }
    bool IsFrameGazeTracked() const override { return bGazeTracked; }
    ITRLEncoderSession* EncoderSession() override { return &encoderSession; }

    float flTested = 0;
    bool bGazeTracked = false;
    CEncoderSession encoderSession;

private:
    fakes::CDeviceSession& m_session;
};

} // namespace encodertest
