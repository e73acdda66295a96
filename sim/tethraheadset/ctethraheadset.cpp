#include "tethraheadset/ctethraheadset.h"

#include "tethraheadset/headsetstatics.h"

#include "tethra/driver_tethra/link/trlclock.h"
#include "tethra/driver_tethra/link/trlkeytext.h"
#include "tethra/driver_tethra/link/trlstatusbody.h"
#include "tethra/driver_tethra/link/trlvideorecords.h"
#include "tethra/driver_tethra/link/valuerecord.h"

#include "os/clock.h"
#include "vrcore/log.h"

#include <cmath>
#include <cstring>

namespace {

using namespace std::chrono_literals;
using namespace tethraheadset;

constexpr int64_t k_nValueInterval = 5'000;
constexpr int64_t k_nStatisticsInterval = 1'000'000;
/// Values kept of each of the PC's statistics.
constexpr size_t k_unStatisticHistory = 64;
/// Acknowledgements wait in the transmit buffer; a flushed filler takes them out when nothing
/// else went for this long.
constexpr int64_t k_nFlushInterval = 20'000;
/// The one-way delay that the headset takes before it has timed a frame of the PC's.
constexpr uint32_t k_unAssumedDelay = 150;

TRLPoseRecord_t IdentityPose(float flX, float flY, float flZ) {
    TRLPoseRecord_t pose{};
    pose.position = {flX, flY, flZ};
    pose.orientation = {1, 0, 0, 0};
    pose.driverFromHeadRotation = {1, 0, 0, 0};
    SetPoseState(pose, TRLPoseState_Valid);
    return pose;
}

} // namespace

CTethraHeadset::CTethraHeadset(Options_t options)
    : m_options(std::move(options)), m_unClockOffset(m_options.unClockOffset),
      m_pVideo(std::make_unique<CHeadsetVideo>([this] { return HeadsetMicroseconds(); },
                                               [this](const TRLRecord_t& record) {
                                                   if (m_pLink && !m_bSilent)
                                                       m_pLink->SendRecord(record, true);
                                               })),
      m_pAudio(std::make_unique<CHeadsetAudio>(m_values, [this](const TRLRecord_t& record) {
          if (m_pLink && !m_bSilent)
              m_pLink->SendRecord(record, true);
      })) {
    m_tracking.poses[0] = IdentityPose(0, 1.6f, 0);
    m_tracking.poses[1] = IdentityPose(-0.2f, 1.2f, -0.3f);
    m_tracking.poses[2] = IdentityPose(0.2f, 1.2f, -0.3f);
    m_values.AddVariableListener(
        headsetvalue::k_unAudioLevels,
        [this](ValueTransportID, bool bReceived) {
            if (bReceived)
                ApplyPcLevels();
        },
        this);
}

CTethraHeadset::~CTethraHeadset() {
    Stop();
}

bool CTethraHeadset::Start() {
    const ConnectionString_t& connection = m_options.connection;
    const uint16_t usPort =
        m_options.usServerPort != 0 ? m_options.usServerPort : connection.usPortB;
    m_pLink = std::make_unique<TRLDataLinkUDP>(*this, false, m_options.sServerAddress,
                                               m_options.sBindAddress, connection.eMode, usPort);
    const TRLKeyText key = TRLKeyText::FromKeyPart(connection.sKeyPart);
    if (m_pLink->InitCrypt(key.Buffer(), key.Length(), connection.eMode) != 0 ||
        m_pLink->Init() != 0)
        return false;
    m_worker = std::jthread([this](std::stop_token stop) { Worker(stop); });
    return true;
}

void CTethraHeadset::Stop() {
    m_pAudio->StopMicrophone();
    if (m_worker.joinable()) {
        m_worker.request_stop();
        m_worker.join();
    }
    if (m_pLink)
        m_pLink->Shutdown();
}

uint32_t CTethraHeadset::HeadsetMicroseconds() const {
    return TRLGetMicroseconds32() + m_unClockOffset;
}

void CTethraHeadset::SetFramePeriod(uint32_t unMicroseconds) {
    m_unFramePeriod = unMicroseconds;
    m_values.SetVariableEx(headsetvalue::k_unFrameTime, &unMicroseconds, sizeof(unMicroseconds),
                           false);
}

void CTethraHeadset::SendStatics() {
    SetHeadsetStatics(m_values, Model());
}

HeadsetModel_t CTethraHeadset::Model() const {
    const std::scoped_lock lock(m_modelMutex);
    return m_model;
}

void CTethraHeadset::SetModel(HeadsetModel_t model) {
    const std::scoped_lock lock(m_modelMutex);
    m_model = std::move(model);
}

void CTethraHeadset::SetClientSessionId(uint64_t ulId) {
    m_values.SetVariableEx(headsetvalue::k_unClientSessionId, &ulId, sizeof(ulId), false);
}

void CTethraHeadset::Listen(ValueTransportID unId) {
    {
        const std::scoped_lock lock(m_receivedMutex);
        m_listenerCalls.try_emplace(unId, 0);
    }
    m_values.AddVariableListener(
        unId,
        [this](ValueTransportID unHeard, bool bReceived) {
            if (!bReceived)
                return;
            const std::scoped_lock lock(m_receivedMutex);
            ++m_listenerCalls[unHeard];
        },
        this);
}

int CTethraHeadset::ListenerCalls(ValueTransportID unId) const {
    const std::scoped_lock lock(m_receivedMutex);
    const auto found = m_listenerCalls.find(unId);
    return found == m_listenerCalls.end() ? 0 : found->second;
}

void CTethraHeadset::SetLevels(uint8_t unLevel, uint8_t unSteps) {
    AudioLevelRecord record{};
    {
        const std::scoped_lock lock(m_receivedMutex);
        AudioLevelRecord& levels = m_levels.record;
        levels.unPlaybackMuted = levels.unRecordingMuted = 0;
        levels.unPlaybackSteps = levels.unRecordingSteps = unSteps;
        levels.unPlaybackLevel = levels.unRecordingLevel = unLevel;
        record = levels;
    }
    // From the headset, the first four bytes say that every field is valid.
    record.unPlaybackMuteValid = record.unRecordingMuteValid = 1;
    record.unPlaybackLevelValid = record.unRecordingLevelValid = 1;
    m_values.SetVariableEx(headsetvalue::k_unAudioLevels, &record, sizeof(record), false);
}

CTethraHeadset::Levels_t CTethraHeadset::Levels() const {
    const std::scoped_lock lock(m_receivedMutex);
    return m_levels;
}

void CTethraHeadset::ApplyPcLevels() {
    AudioLevelRecord request{};
    const int32_t nLength =
        m_values.GetVariable(headsetvalue::k_unAudioLevels, &request, sizeof(request));
    const std::scoped_lock lock(m_receivedMutex);
    AudioLevelRecord& levels = m_levels.record;
    if (nLength != static_cast<int32_t>(sizeof(request)) ||
        (request.unPlaybackLevelValid && request.unPlaybackLevel >= levels.unPlaybackSteps) ||
        (request.unRecordingLevelValid && request.unRecordingLevel >= levels.unRecordingSteps)) {
        ++m_levels.nRefused;
        return;
    }
    if (request.unPlaybackMuteValid)
        levels.unPlaybackMuted = request.unPlaybackMuted != 0;
    if (request.unRecordingMuteValid)
        levels.unRecordingMuted = request.unRecordingMuted != 0;
    if (request.unPlaybackLevelValid)
        levels.unPlaybackLevel = request.unPlaybackLevel;
    if (request.unRecordingLevelValid)
        levels.unRecordingLevel = request.unRecordingLevel;
    ++m_levels.nApplied;
}

void CTethraHeadset::RequestTracking(bool bKeepFrameId) {
    const std::scoped_lock lock(m_stateMutex);
    // The record carries the fields as they stand now: a command after this one that changes a
    // field goes into the next record, however soon the worker sends.
    m_trackingRequests.push_back(TakeTrackingFields(bKeepFrameId));
}

tethraheadset::TrackingRecordFields_t CTethraHeadset::TakeTrackingFields(bool bKeepFrameId) {
    tethraheadset::TrackingRecordFields_t fields = m_tracking;
    if (!bKeepFrameId)
        ++m_tracking.unFrameId;
    return fields;
}

void CTethraHeadset::SendTracking(tethraheadset::TrackingRecordFields_t fields) {
    const uint32_t unNow = HeadsetMicroseconds();
    fields.unSendTime = unNow;
    fields.unPoseTime = unNow;
    fields.unFrameTime = unNow;
    fields.unPeerClock = PeerClock();
    TRLRecordPtr pRecord = MakeTrackingRecord(fields, k_unTrackingValueRoom);
    // The values ride behind the fixed part, as far as they fit.
    const size_t unValues = m_values.BuildPayload(
        pRecord->payload + TRLTrackingRecord_t::k_usMinLength, k_unTrackingValueRoom);
    pRecord->header.usLength = static_cast<uint16_t>(TRLTrackingRecord_t::k_usMinLength + unValues);
    if (!m_bSilent)
        m_pLink->SendRecord(*pRecord, true);
}

bool CTethraHeadset::SendRecord(const TRLRecord_t& record) {
    return !m_bSilent && m_pLink->SendRecord(record, true);
}

void CTethraHeadset::SendValues() {
    const TRLRecordPtr pRecord = BuildValueRecord(m_values);
    if (pRecord->header.usLength > 0 && !m_bSilent)
        m_pLink->SendRecord(*pRecord, true);
}

void CTethraHeadset::SendStatistics() {
    std::vector<StatisticRecord_t> records;
    {
        const std::scoped_lock lock(m_receivedMutex);
        for (const auto& [sName, flValue] : m_statistics) {
            if (sName.empty() || sName[0] != 'c')
                continue; // only what the headset measured
            StatisticRecord_t record{};
            std::memcpy(record.name.data(), sName.data(), std::min(sName.size(), size_t{20}));
            record.flValue = flValue;
            record.nTime = static_cast<int32_t>(HeadsetMicroseconds());
            records.push_back(record);
        }
    }
    const size_t unMost = k_unTRLMaxRecordPayload / sizeof(StatisticRecord_t);
    for (size_t unFirst = 0; unFirst < records.size(); unFirst += unMost) {
        const size_t unCount = std::min(unMost, records.size() - unFirst);
        TRLRecordPtr pRecord =
            TRLNewRecord(TRLRecordClass_Session, HeadsetRecord_Statistics, 0,
                         static_cast<uint16_t>(unCount * sizeof(StatisticRecord_t)));
        std::memcpy(pRecord->payload, records.data() + unFirst,
                    unCount * sizeof(StatisticRecord_t));
        if (!m_bSilent)
            m_pLink->SendRecord(*pRecord, false);
    }
}

void CTethraHeadset::Worker(std::stop_token stop) {
    int64_t nNextTracking = TRLGetMicroseconds();
    int64_t nNextValues = nNextTracking;
    int64_t nNextStatistics = nNextTracking + k_nStatisticsInterval;
    while (!stop.stop_requested()) {
        os::SleepFor(1ms);
        if (!m_bSilent)
            m_pLink->Tick();
        std::vector<tethraheadset::TrackingRecordFields_t> requests;
        {
            const std::scoped_lock lock(m_stateMutex);
            requests.swap(m_trackingRequests);
        }
        for (const tethraheadset::TrackingRecordFields_t& fields : requests)
            SendTracking(fields);
        const int64_t nNow = TRLGetMicroseconds();
        const double flHz = m_flTrackingHz;
        if (flHz > 0 && nNow >= nNextTracking) {
            tethraheadset::TrackingRecordFields_t fields;
            {
                const std::scoped_lock lock(m_stateMutex);
                fields = TakeTrackingFields(false);
            }
            SendTracking(fields);
            const auto nPeriod = static_cast<int64_t>(1e6 / flHz);
            nNextTracking = std::max(nNextTracking + nPeriod, nNow - nPeriod);
        } else if (flHz <= 0) {
            nNextTracking = nNow;
        }
        if (nNow >= nNextValues) {
            SendValues();
            nNextValues = nNow + k_nValueInterval;
        }
        if (nNow >= nNextStatistics) {
            SendStatistics();
            nNextStatistics = nNow + k_nStatisticsInterval;
        }
        if (!m_bSilent && nNow - m_pLink->GetLastSendMicroseconds() > k_nFlushInterval) {
            TRLRecord_t filler;
            filler.header = {TRLRecordClass_Filler, 0, 0, 0, 0};
            m_pLink->SendRecord(filler, true);
        }
    }
}

bool CTethraHeadset::ConnectControl(uint16_t usPort) {
    m_control = CControlClient::Connect(m_options.sServerAddress, usPort, m_options.sBindAddress);
    return m_control.has_value();
}

CTethraHeadset::Received_t CTethraHeadset::Received() const {
    const std::scoped_lock lock(m_receivedMutex);
    return m_received;
}

void CTethraHeadset::OnReliableMessage(const TRLRecord_t& record, TRLDataLink& link) {
    OnMessage(record, link);
}

void CTethraHeadset::OnMessage(const TRLRecord_t& record, TRLDataLink&) {
    const uint8_t unType = record.header.unType;
    if (unType == HeadsetRecord_Values) {
        const auto payload = record.Payload();
        m_values.ProcessPayload(payload.data(), payload.size());
    }
    const std::scoped_lock lock(m_receivedMutex);
    ++m_received.sessionRecords[unType];
    switch (unType) {
    case HeadsetRecord_EndOfSession:
        ++m_received.nEndOfSession;
        break;
    case HeadsetRecord_EchoReply:
        ++m_received.nEchoReplies;
        break;
    case HeadsetRecord_Haptic:
        if (const auto haptic = ReadHapticRecord(record))
            m_received.haptics.push_back(*haptic);
        break;
    default:
        break;
    }
}

void CTethraHeadset::OnDebugMessage(const TRLRecord_t& record) {
    const auto payload = record.Payload();
    if (payload.size() < 4)
        return;
    // A time, then the text; the terminator travels uncounted.
    const std::string sText(
        reinterpret_cast<const char*>(payload.data()) + 4,
        strnlen(reinterpret_cast<const char*>(payload.data()) + 4, payload.size() - 4));
    const std::scoped_lock lock(m_receivedMutex);
    m_received.debugTexts.push_back(sText);
}

void CTethraHeadset::OnReplyRecord(const TRLRecord_t& record, TRLDataLink&) {
    if (record.header.unType != HeadsetRecord_HostInfoReply)
        return;
    const std::scoped_lock lock(m_receivedMutex);
    ++m_received.nHostInfoReplies;
}

void CTethraHeadset::OnAudioRecord(const TRLRecord_t& record, TRLDataLink&) {
    m_pAudio->OnAudioRecord(record);
}

uint32_t CTethraHeadset::PeerClock() const {
    if (m_bPcClockSampled)
        return static_cast<uint32_t>(m_pcClock.GetEstimate());
    return m_unClockOffset + k_unAssumedDelay;
}

void CTethraHeadset::OnFrameMetadata(const TRLRecord_t& record) {
    // The first copy of a frame's metadata leaves as its sending begins, at the time it carries.
    if (record.header.usExtra == 0 && record.header.usLength >= sizeof(TRLFrameMetadata_t)) {
        TRLFrameMetadata_t metadata;
        std::memcpy(&metadata, record.payload, sizeof(metadata));
        m_pcClock.Sample(metadata.unSendStartTime, HeadsetMicroseconds());
        m_bPcClockSampled = true;
    }
    std::string_view svReason;
    const std::optional<TRLStatusBody_t> body = TRLReadStatusBody(record, &svReason);
    if (!body) {
        LogInfo("Headset: the status body of frame %u is refused: %.*s\n", record.header.usSequence,
                static_cast<int>(svReason.size()), svReason.data());
        const std::scoped_lock lock(m_receivedMutex);
        ++m_received.nStatusErrors;
        m_received.sStatusError = std::string(svReason);
        return;
    }
    if (!body->values.empty())
        m_values.ProcessPayload(body->values.data(), body->values.size());
    const std::scoped_lock lock(m_receivedMutex);
    for (size_t unAt = 0; unAt < body->statistics.size();
         unAt += TRLStatusLayout::k_unStatisticsRecordBytes) {
        StatisticRecord_t statistic;
        std::memcpy(&statistic, body->statistics.data() + unAt, sizeof(statistic));
        const std::string sName(statistic.name.data(),
                                strnlen(statistic.name.data(), statistic.name.size()));
        if (sName.empty())
            continue;
        // A copy: the record is packed, and its value lies where no reference may bind.
        const double flValue = statistic.flValue;
        m_statistics[sName] = flValue;
        std::deque<double>& history = m_statisticHistory[sName];
        if (history.empty() || history.back() != flValue)
            history.push_back(flValue);
        if (history.size() > k_unStatisticHistory)
            history.pop_front();
    }
    ++m_received.nStatusBodies;
    bool bFelt = false;
    for (size_t unHand = 0; unHand < 2; ++unHand) {
        std::memcpy(&m_received.pulses[unHand], body->head.handPulses[unHand].data(),
                    sizeof(TRLHapticPulse_t));
        bFelt = bFelt || m_received.pulses[unHand].unAmplitude != 0;
    }
    if (bFelt)
        ++m_received.nPulsesFelt;
}

void CTethraHeadset::OnNotice(uint32_t unCode, TRLDataLink&) {
    const std::scoped_lock lock(m_receivedMutex);
    m_received.notices.push_back(unCode);
}

double CTethraHeadset::GetSessionValue(std::string_view svName, double flDefault) const {
    const std::scoped_lock lock(m_receivedMutex);
    const auto found = m_statistics.find(svName);
    return found == m_statistics.end() ? flDefault : found->second;
}

std::vector<double> CTethraHeadset::StatisticHistory(std::string_view svName) const {
    const std::scoped_lock lock(m_receivedMutex);
    const auto found = m_statisticHistory.find(svName);
    if (found == m_statisticHistory.end())
        return {};
    return {found->second.begin(), found->second.end()};
}

void CTethraHeadset::SetSessionValue(std::string_view svName, double flValue) {
    const std::scoped_lock lock(m_receivedMutex);
    m_statistics[std::string(svName)] = flValue;
}

std::optional<int32_t> CTethraHeadset::ReadLinkOption(uint32_t unId) const {
    int32_t nValue = 0;
    if (m_values.GetVariable(unId, &nValue, sizeof(nValue)) < static_cast<int32_t>(sizeof(nValue)))
        return std::nullopt;
    return nValue;
}
