#pragma once

#include "tethra/driver_tethra/audio/itrlaudiobridgehost.h"
#include "tethra/driver_tethra/audio/trlaudio.h"
#include "vrcommon/hostsystem/audiodevices.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace os {
class CSoundStream;
}

/// Connects the session's audio to the two virtual devices that the store client installs: what
/// the PC plays into the speakers is recorded from their monitor and sent to the headset, and the
/// headset's microphone is played into the microphone device, whose recording side applications
/// use. Every (re)initialisation releases and reopens all streams.
///
/// Threads: the audio thread captures and initialises, and alone touches the capture stream;
/// Play runs on the data link's receive thread; device notices come on the audio-device
/// manager's thread and only ask for a new initialisation. m_deviceMutex guards initialisation
/// and the device ids, m_microphoneMutex the microphone's stream, which Play writes.
class TRLAudioBridge final : public TRLAudio, private IVRAudioNotification {
public:
    static constexpr const char* k_pchSpeakersName = "Quarn Streaming Speakers";
    static constexpr const char* k_pchMicrophoneName = "Quarn Streaming Microphone";
    static constexpr const char* k_pchInstallLink = "quarn://installaudiocapturedriver";
    /// -30 dB until the microphone's volume range says otherwise.
    static constexpr float k_flDefaultMicrophoneGain = 0.031623f;

    TRLAudioBridge(ITRLAudioSession& session, ITRLAudioBridgeHost& host);
    ~TRLAudioBridge() override;

    bool Start(int32_t nFlag, uint32_t unSampleRate) override;
    /// Stops and joins the audio thread, then releases the devices. Not from the audio thread.
    void Stop() override;

    bool IsCaptureReady() const { return m_bCaptureReady; }
    bool IsMicrophoneReady() const { return m_bMicrophoneReady; }

private:
    void Play(std::span<const int16_t> samples, size_t unFrames) override;
    void OnAudioDeviceNotice(EAudioNotice eNotice, const std::string& sId) override;

    void AudioThread();
    /// False when the stop flag was set meanwhile.
    bool Pause(std::chrono::milliseconds duration);
    bool Init(int32_t nSampleRate);
    /// The speakers, found active in the format that the headset takes.
    std::optional<AudioDeviceInfo_t> FindSpeakers(CVRAudioDevices& devices, int32_t nSampleRate);
    static bool IsEnabled(const AudioDeviceInfo_t& device);
    bool StartCapture(const AudioDeviceInfo_t& speakers);
    bool InitMicrophoneInput(CVRAudioDevices& devices);
    bool InitMicrophoneOutput(CVRAudioDevices& devices, int32_t nSampleRate);
    void RequestDriverInstall();
    /// True with bChanged false when the device already had the format.
    bool SetEndpointParameters(CVRAudioDevices& devices, const AudioDeviceInfo_t& device,
                               const AudioDeviceFormat_t& format, bool& bChanged);
    /// The device's volume scale, once it is seen among the active ones again; nothing when it
    /// has gone.
    static std::optional<AudioVolumeRange_t>
    ActivateEndpoint(CVRAudioDevices& devices, EAudioFlow eFlow, const std::string& sId);
    void CaptureLoop();
    float CaptureGain(CVRAudioDevices& devices, bool& bMuted);
    void ReleaseDevices();

    ITRLAudioBridgeHost& m_host;

    std::atomic<bool> m_bStop = false;
    std::atomic<bool> m_bReinitRequested = false;
    std::atomic<bool> m_bInitialized = false;
    std::atomic<bool> m_bCaptureReady = false;
    std::atomic<bool> m_bMicrophoneReady = true;
    bool m_bDriverInstallRequested = false; ///< Audio thread.
    bool m_bLastMuted = false;              ///< Audio thread.
    bool m_bSpeakersRangeWarned = false;    ///< Audio thread.

    std::mutex m_threadMutex; ///< Start and Stop; never held while the thread takes a lock.
    std::thread m_thread;
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseWake;

    std::mutex m_deviceMutex;
    std::unique_ptr<os::CSoundStream> m_pCapture; ///< Audio thread.
    std::string m_sSpeakersId;
    std::string m_sMicrophoneOutputId;
    std::string m_sMicrophoneInputId;
    std::atomic<float> m_flMicrophoneGain = k_flDefaultMicrophoneGain;

    std::mutex m_microphoneMutex;
    std::unique_ptr<os::CSoundStream> m_pMicrophoneOutput;
    std::vector<float> m_captureBuffer; ///< Audio thread.
    std::vector<int16_t> m_sendBuffer;  ///< Audio thread.
};
