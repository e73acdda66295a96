#pragma once

#include "tethra/driver_tethra/devices/itrldevicesession.h"

#include "tethra/driver_tethra/session/itrlposeintake.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

/// Turns the headset's tracking records into the poses of the headset (slot 0) and of both
/// hands (slots 1 and 2): drops late and repeated frames, asks for a stream reset when the frame
/// ids jump, corrects the pose time for the link's clock and posts the poses to the host.
///
/// Threads: Intake on the link's receive thread; AssemblePose on any thread. Each reader copies a
/// whole slot under the slot lock.
class TRLPoseIntake final : public ITRLPoseIntake {
public:
    static constexpr int k_nSlotCount = 3;
    /// Poses further than this from now are not posted; the host keeps the previous one.
    static constexpr double k_flMaxTimeOffsetSeconds = 0.2;

    explicit TRLPoseIntake(ITRLDeviceSession& session) : m_session(session) {}

    void Intake(const TRLTrackingRecord_t& record);

    // ITRLPoseIntake
    void OnTrackingRecord(const TRLRecord_t& record) override;
    vr::DriverPose_t GetPose(ETRLPoseSlot eSlot) const override;

    /// The pose to report now for slot 0 to 2.
    vr::DriverPose_t AssemblePose(int nSlot) const;

    /// The stored pose of a slot, as converted from the record.
    vr::DriverPose_t SlotPose(int nSlot) const;

    /// The host's device index of a slot: 0 for the headset, the hand's active device, or the
    /// invalid index.
    vr::TrackedDeviceIndex_t DeviceIndex(int nSlot);

private:
    /// True when the record is older than the last accepted one or repeats it.
    bool IsLate(uint32_t unDiff, uint8_t unRepeat) const;
    void CheckStreamReset(const TRLTrackingRecord_t& record, uint32_t unDiff);
    /// c + m, microseconds.
    int32_t RoundTrip();
    /// A time of the headset's clock in the PC's: t + c - (c + m) / 2.
    uint32_t ToPcClock(uint32_t unHeadsetTime);
    void PostPoses();
    void UpdateStatistics(uint32_t unNow);

    ITRLDeviceSession& m_session;

    mutable std::mutex m_slotMutex;
    std::array<vr::DriverPose_t, k_nSlotCount> m_slots{};
    std::array<float, 7> m_rawHead{0, 0, 0, 1, 0, 0, 0};
    std::atomic<uint32_t> m_unPoseTimePc = 0;

    // Receive thread only.
    uint32_t m_unLastFrameId = 0;
    uint8_t m_unLastRepeat = 0;
    uint16_t m_usLastResetCounter = 0;
};
