/*
 * Converts tracking records into device poses and hands them to the host. OnTrackingRecord decodes
 * a record and Intake filters it, feeds the clock, stores the three slots and the pose time, then
 * posts. Posting and GetPose both go through AssemblePose, which copies a stored slot and adds
 * what depends on the current moment: time offset, device offset and validity. The slots are
 * shared between threads under m_slotMutex and the pose time is atomic, while the frame and reset
 * counters belong to the receive thread.
 */
#include "tethra/driver_tethra/devices/trlposeintake.h"

#include "tethra/driver_tethra/devices/trlbasecontrollerdriver.h"

#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/link/trlrecord.h"
#include "tethra/driver_tethra/session/trlclockestimate.h"

#include "vrcore/log.h"

#include "os/clock.h"
#include "tandril/containerhandles.h"
#include "tandril/propertyaccessor.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint8_t k_unStatsEventFirstCopy = 48;
constexpr uint8_t k_unStatsEventRepeat = 49;
/// Records up to this many frames behind the last are late.
constexpr uint32_t k_unLateFrames = 3;
/// Frame ids within this window around the last one need no stream reset: 5 back, 12 ahead.
constexpr uint32_t k_unResetWindowBack = 5;
constexpr uint32_t k_unResetWindow = 17;
constexpr int32_t k_nHeadsetCompensationDefault = 28000;
constexpr int32_t k_nControllerCompensationDefault = 10000;
constexpr uint32_t k_unCompensatedFeatureLevel = 6;
constexpr uint32_t k_unPhaseFeatureLevel = 5;

bool IsHandSlot(int nSlot) {
    return nSlot == 1 || nSlot == 2;
}

} // namespace

// The difference is unsigned, so ids that lie 1 to 3 behind appear as the three largest values,
// and the test also holds when the id wraps. Another copy of the same frame passes if its repeat
// number is higher than the stored one.
bool TRLPoseIntake::IsLate(uint32_t unDiff, uint8_t unRepeat) const {
    if (unDiff >= 0u - k_unLateFrames)
        return true;
    return unDiff == 0 && unRepeat <= m_unLastRepeat;
}

void TRLPoseIntake::Intake(const TRLTrackingRecord_t& record) {
    const uint32_t unDiff = record.unFrameId - m_unLastFrameId;
    if (IsLate(unDiff, record.unRepeat))
        return;

    const uint32_t unNow = m_session.NowMicroseconds();
    m_session.RecordStatsEvent(record.unRepeat > 0 ? k_unStatsEventRepeat : k_unStatsEventFirstCopy,
                               static_cast<uint8_t>(record.unFrameId));
    // Clock values are updated before the ToPcClock calls below, which read them through
    // ClockEstimate and PeerClock.
    m_session.SampleClock(record.unSendTime, unNow);
    m_session.SetPeerClock(record.unPeerClock);

    // Runs while m_unLastFrameId still holds the previous id, which the log line prints.
    CheckStreamReset(record, unDiff);

    {
        // This scope must end before PostPoses: SlotPose takes the same mutex, which is not
        // recursive.
        const std::scoped_lock lock(m_slotMutex);
        const std::array<const TRLPoseRecord_t*, k_nSlotCount> entries = {
            &record.headPose, &record.handPoses[0], &record.handPoses[1]};
        for (int nSlot = 0; nSlot < k_nSlotCount; ++nSlot) {
            // A slot without a device keeps the pose it had.
            if (DeviceIndex(nSlot) == vr::k_unTrackedDeviceIndexInvalid)
                continue;
            m_slots[nSlot] = TRLPoseFromRecord(*entries[nSlot]);
        }
        const TRLPoseRecord_t head = record.headPose;
        std::copy(head.position.begin(), head.position.end(), m_rawHead.begin());
        std::copy(head.orientation.begin(), head.orientation.end(), m_rawHead.begin() + 3);
    }

    // Must be set before PostPoses, since AssemblePose measures the time offset against it.
    m_unPoseTimePc = ToPcClock(record.unPoseTime);
    if (record.unFeatureLevel > k_unPhaseFeatureLevel)
        m_session.SetPhaseReference(ToPcClock(record.unFrameTime));

    PostPoses();

    // A further copy of the same frame has refreshed the poses by now; the steps below run for a
    // new frame id, so its dropped frames are not added twice.
    if (unDiff == 0)
        return;

    m_session.AddDroppedFrames(record.unDroppedFrames);
    m_session.AppendTimeline(1, 5, unNow);
    m_session.AppendTimeline(0, 0, ToPcClock(record.unSendTime));

    m_unLastFrameId = record.unFrameId;
    m_unLastRepeat = record.unRepeat;
    m_session.OnWantedFECSetting(record.unWantedFEC);
    UpdateStatistics(unNow);
}

void TRLPoseIntake::CheckStreamReset(const TRLTrackingRecord_t& record, uint32_t unDiff) {
    // Adding 5 shifts the allowed range to 0 to 17, so one unsigned comparison covers both sides:
    // 12 ahead gives 17 and passes, 13 ahead gives 18 and resets, and 6 behind wraps to a huge
    // value and resets.
    if (unDiff + k_unResetWindowBack > k_unResetWindow) {
        LogInfo("Reset video stream because frame ID was not what we expected. wgp id (%d) - last "
                "id (%d) = diff: (%d)\n",
                static_cast<int>(record.unFrameId), static_cast<int>(m_unLastFrameId),
                static_cast<int>(unDiff));
    } else if (record.usResetCounter != m_usLastResetCounter) {
        LogInfo("Reset video stream because we had a stream reset request [wgpReset:%d != "
                "lastReset:%d]\n",
                record.usResetCounter, m_usLastResetCounter);
    } else {
        return;
    }
    // Stored for both causes, so a counter change that arrives with an id jump does not cause a
    // second reset on the next record.
    m_usLastResetCounter = record.usResetCounter;
    m_session.ResetVideoStream();
    m_session.SendDebugText("[TRLS] ResetVideoStream");
}

int32_t TRLPoseIntake::RoundTrip() {
    return TRLRoundTrip(m_session.ClockEstimate(), m_session.PeerClock());
}

uint32_t TRLPoseIntake::ToPcClock(uint32_t unHeadsetTime) {
    return TRLHeadsetToPcTime(unHeadsetTime, m_session.ClockEstimate(), m_session.PeerClock());
}

void TRLPoseIntake::PostPoses() {
    for (int nSlot = 0; nSlot < k_nSlotCount; ++nSlot) {
        if (IsHandSlot(nSlot)) {
            const int nHand = nSlot - 1;
            // While hand tracking is switched off, a hand whose active device is the tracked one
            // gets no update.
            if (m_session.ActiveKind(nHand) == TRLControllerKind_HandTracking &&
                !m_session.IsHandTrackingEnabled())
                continue;
        }
        const vr::TrackedDeviceIndex_t unDevice = DeviceIndex(nSlot);
        if (unDevice == vr::k_unTrackedDeviceIndexInvalid)
            continue;
        const vr::DriverPose_t pose = AssemblePose(nSlot);
        // Hand-tracked poses pass this test because AssemblePose sets their offset to 0.
        if (std::abs(pose.timeOffset) >= k_flMaxTimeOffsetSeconds)
            continue;
        m_session.Host().TrackedDevicePoseUpdated(unDevice, pose, sizeof(pose));
    }
}

void TRLPoseIntake::UpdateStatistics(uint32_t unNow) {
    // The round trip is in microseconds and the statistic in milliseconds: 4500 is stored as 4.5.
    m_session.SetStatistic("sPingMS", static_cast<double>(RoundTrip()) / 1000);
    m_session.SetStatistic("sTimeConf", m_session.ClockConfidence());
    m_session.SetStatistic("tsLastWGP", unNow);
    m_session.NoteRecordArrival();
    // This path receives the system's tick count, not the microsecond clock used for the
    // statistics above.
    const uint64_t ulCounter = static_cast<uint64_t>(os::GetTicks());
    vr::CPathAccessor(&m_session.Paths())
        .Set(vr::k_ulRootPathContainer, "/link_stream_packet_time", ulCounter);
}

vr::TrackedDeviceIndex_t TRLPoseIntake::DeviceIndex(int nSlot) {
    if (nSlot == 0)
        return 0;
    if (!IsHandSlot(nSlot))
        return vr::k_unTrackedDeviceIndexInvalid;
    const int nHand = nSlot - 1;
    TRLBaseControllerDriver* pDevice =
        m_session.ControllerDevice(nHand, m_session.ActiveKind(nHand));
    // A hand may have no device of its active kind; callers skip the slot when they get the
    // invalid index.
    if (!pDevice) {
        LogInfo("Invalid index: %i\n", nSlot);
        return vr::k_unTrackedDeviceIndexInvalid;
    }
    return pDevice->ObjectId();
}

vr::DriverPose_t TRLPoseIntake::AssemblePose(int nSlot) const {
    // Keeps a bad slot number away from SlotPose, whose at() would throw.
    if (nSlot < 0 || nSlot >= k_nSlotCount)
        return {};
    vr::DriverPose_t pose = SlotPose(nSlot);
    const bool bHand = IsHandSlot(nSlot);
    TRLBaseControllerDriver* pDevice = nullptr;
    if (bHand) {
        const int nHand = nSlot - 1;
        pDevice = m_session.ControllerDevice(nHand, m_session.ActiveKind(nHand));
        vr::HmdQuaternion_t qRotation;
        vr::HmdVector3_t vTranslation;
        // Without a device, or when it reports no offset, the pose keeps the values converted from
        // the record.
        if (pDevice && pDevice->GetDriverFromHeadOffset(qRotation, vTranslation)) {
            pose.qDriverFromHeadRotation = qRotation;
            pose.vDriverFromHeadTranslation = {vTranslation.v[0], vTranslation.v[1],
                                               vTranslation.v[2]};
        }
    }

    // The statistics table holds any number; a second's worth is far beyond any compensation.
    const double flCompensation =
        bHand ? m_session.GetStatistic("dCTRCompUS", k_nControllerCompensationDefault)
              : m_session.GetStatistic("dHMDCompUS", k_nHeadsetCompensationDefault);
    // Casting a double that int64_t cannot hold is undefined, so the value is limited before the
    // cast.
    int64_t nCompensation = static_cast<int64_t>(std::clamp(flCompensation, -1e9, 1e9));
    // From this level on, the headset's default is taken off for hands as well. With default
    // statistics the headset ends at 28000 - 28000 = 0 and a controller at 10000 - 28000 = -18000,
    // which adds 0.018 s to its offset.
    if (m_session.ClientFeatureLevel() >= k_unCompensatedFeatureLevel)
        nCompensation -= k_nHeadsetCompensationDefault;

    const int64_t nAhead =
        TRLMicrosecondsBetween(m_session.NowMicroseconds(), m_unPoseTimePc.load()) - nCompensation;
    pose.timeOffset += nAhead * 0.000001;

    // Has to follow the offset calculation, which it overrides.
    if (bHand && m_session.ActiveKind(nSlot - 1) == TRLControllerKind_HandTracking)
        pose.timeOffset = 0;
    // Hands are reported as not valid while the remote side is not running; the headset's pose
    // keeps its own flag.
    if (bHand && !m_session.IsRemoteRunning())
        pose.bPoseValid = false;
    return pose;
}

vr::DriverPose_t TRLPoseIntake::SlotPose(int nSlot) const {
    const std::scoped_lock lock(m_slotMutex);
    return m_slots.at(nSlot);
}

void TRLPoseIntake::OnTrackingRecord(const TRLRecord_t& record) {
    // A record that cannot be read is dropped before it changes any state.
    if (const std::optional<TRLTrackingRecord_t> tracking = TRLReadTrackingRecord(record.Wire()))
        Intake(*tracking);
}

vr::DriverPose_t TRLPoseIntake::GetPose(ETRLPoseSlot eSlot) const {
    return AssemblePose(static_cast<int>(eSlot));
}
