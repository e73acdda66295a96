#include "tethra/driver_tethra/audio/trlserveraudio.h"

#include "tethra/driver_tethra/link/trldatalink.h"
#include "tethra/driver_tethra/session/trlserver.h"
#include "vrcore/process.h"

namespace {

constexpr const char* k_pchSection = "driver_tethra";
constexpr const char* k_pchMicrophoneVolumeKey = "micVolumeHasBeenInitialized";
/// The frame log's column for sound.
constexpr int k_nSoundColumn = 4;

} // namespace

TRLServerAudio::TRLServerAudio(TRLServer& server, TRLStatsTable& stats,
                               DeviceIdsSink_t setDeviceIds)
    : m_server(server), m_setDeviceIds(std::move(setDeviceIds)), m_transmitMonitor(stats),
      m_receiveMonitor(stats), m_bridge(*this, *this) {}

TRLServerAudio::~TRLServerAudio() {
    m_bridge.Stop();
}

bool TRLServerAudio::Start(int32_t nFlag, uint32_t unSampleRate) {
    return m_bridge.Start(nFlag, unSampleRate);
}

void TRLServerAudio::Stop() {
    m_bridge.Stop();
}

void TRLServerAudio::UpdateStatistics() {
    m_transmitMonitor.Update();
    m_receiveMonitor.Update();
}

bool TRLServerAudio::IsConnected() const {
    return m_server.IsConnectionActive();
}

bool TRLServerAudio::HasDataLink() const {
    return m_server.GetCurrentLink() != nullptr;
}

void TRLServerAudio::SendRecord(const TRLRecord_t& record) {
    if (TRLDataLink* pLink = m_server.GetCurrentLink())
        pLink->SendRecord(record, false);
}

void TRLServerAudio::AddSoundBytes(uint32_t unBytes) {
    m_server.AddFrameLogBytes(k_nSoundColumn, unBytes);
}

void TRLServerAudio::AddTransmitSamples(std::span<const int16_t> samples, size_t unFrames,
                                        uint32_t unChannels) {
    m_transmitMonitor.AddSamples(samples, unFrames, unChannels);
}

void TRLServerAudio::AddReceiveSamples(std::span<const int16_t> samples, size_t unFrames,
                                       uint32_t unChannels) {
    m_receiveMonitor.AddSamples(samples, unFrames, unChannels);
}

CVariableTransport& TRLServerAudio::Values() {
    return m_server.Values();
}

void TRLServerAudio::QueueAudioStart() {
    m_server.QueueWorkItem(TRLWorkItem_StartAudio);
}

void TRLServerAudio::OpenLink(const std::string& sUrl) {
    ShellOpen(sUrl);
}

void TRLServerAudio::SetAudioDeviceIds(const std::string& sPlaybackId,
                                       const std::string& sRecordingId) {
    if (m_setDeviceIds)
        m_setDeviceIds(sPlaybackId, sRecordingId);
}

bool TRLServerAudio::IsMicrophoneVolumeInitialized() const {
    vr::IVRSettings* pSettings = m_server.Host().Interfaces().pSettings;
    return pSettings && pSettings->GetBool(k_pchSection, k_pchMicrophoneVolumeKey, nullptr);
}

void TRLServerAudio::SetMicrophoneVolumeInitialized() {
    if (vr::IVRSettings* pSettings = m_server.Host().Interfaces().pSettings)
        pSettings->SetBool(k_pchSection, k_pchMicrophoneVolumeKey, true, nullptr);
}
