#pragma once

#include "tethra/driver_tethra/audio/itrlaudiobridgehost.h"
#include "tethra/driver_tethra/audio/itrlaudiosession.h"
#include "tethra/driver_tethra/audio/trlaudiobridge.h"
#include "tethra/driver_tethra/session/trlsoundmonitor.h"

#include <functional>
#include <memory>
#include <string>

class TRLServer;
class TRLStatsTable;

/// The session server's audio part: the sound bridge, with the server as its session and host.
class TRLServerAudio final : public ITRLAudioBridge,
                             private ITRLAudioSession,
                             private ITRLAudioBridgeHost {
public:
    using DeviceIdsSink_t = std::function<void(const std::string&, const std::string&)>;

    TRLServerAudio(TRLServer& server, TRLStatsTable& stats, DeviceIdsSink_t setDeviceIds);
    ~TRLServerAudio() override;

    bool Start(int32_t nFlag, uint32_t unSampleRate) override;
    void Stop() override;
    void Tick() override { m_bridge.Tick(); }
    void UpdateStatistics() override;
    void OnAudioRecord(const TRLRecord_t& record) override { m_bridge.OnAudioRecord(record); }
    void SetVolumeSync(bool bOn) override { m_bridge.SetVolumeSync(bOn); }
    /// The sound sent to the headset, or received from it, as the debug window shows it.
    TRLSoundMonitor& SoundMonitor(bool bSent) {
        return bSent ? m_transmitMonitor : m_receiveMonitor;
    }

private:
    bool IsConnected() const override;
    bool HasDataLink() const override;
    void SendRecord(const TRLRecord_t& record) override;
    void AddSoundBytes(uint32_t unBytes) override;
    void AddTransmitSamples(std::span<const int16_t> samples, size_t unFrames,
                            uint32_t unChannels) override;
    void AddReceiveSamples(std::span<const int16_t> samples, size_t unFrames,
                           uint32_t unChannels) override;
    CVariableTransport& Values() override;

    void QueueAudioStart() override;
    void OpenLink(const std::string& sUrl) override;
    void SetAudioDeviceIds(const std::string& sPlaybackId,
                           const std::string& sRecordingId) override;
    bool IsMicrophoneVolumeInitialized() const override;
    void SetMicrophoneVolumeInitialized() override;

    TRLServer& m_server;
    DeviceIdsSink_t m_setDeviceIds;
    TRLSoundMonitor m_transmitMonitor;
    TRLSoundMonitor m_receiveMonitor;
    TRLAudioBridge m_bridge; ///< Last: its thread uses the members above.
};
