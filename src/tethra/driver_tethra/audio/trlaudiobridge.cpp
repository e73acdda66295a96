/*
 * Keeps one audio thread that records the monitor of the virtual speakers, turns the samples into
 * 16-bit PCM and passes them to SendAggregated, while Play writes the headset's samples into the
 * virtual microphone from the receive thread. AudioThread alternates between CaptureLoop and, when
 * m_bReinitRequested is up, a release and a new Init of all devices. Start, a failed read and
 * device notices just raise that flag, so opening streams stays on the audio thread. Init finds
 * both devices before it opens a stream, and a device whose format it had to change counts as a
 * failure, so that a later pass opens it with the settled format.
 */
#include "tethra/driver_tethra/audio/trlaudiobridge.h"

#include "os/audio/soundstream.h"
#include "tethra/driver_tethra/session/trldriverlog.h"
#include "vrcore/log.h"
#include "vrcore/logflood.h"
#include "vrcore/thread.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Without a sound source the thread tries again twice a second, for as long as the session lasts.
CLogFlood g_retryLog;
CLogFlood g_initLog;
CLogFlood g_speakersMissingLog;
CLogFlood g_devicesMissingLog;

using namespace std::chrono_literals;

// At 48000 Hz a chunk lasts 256 / 48000 s, about 5.3 ms, so the capture loop goes round some 187
// times a second.
constexpr uint32_t k_unCaptureChunkFrames = 256; ///< One full stereo record.
constexpr uint32_t k_unMicrophoneBufferMs = 120;
constexpr AudioDeviceFormat_t SpeakersFormat(int32_t nRate) {
    return {static_cast<uint32_t>(nRate), 2, 16};
}
// 32 bits a sample, to go with the Float32 stream that InitMicrophoneOutput opens on this device.
constexpr AudioDeviceFormat_t MicrophoneFormat(int32_t nRate) {
    return {static_cast<uint32_t>(nRate), 2, 32};
}

} // namespace

// Opens nothing and starts no thread: that waits for Start. The base class takes its default role,
// Server.
TRLAudioBridge::TRLAudioBridge(ITRLAudioSession& session, ITRLAudioBridgeHost& host)
    : TRLAudio(session), m_host(host) {}

// Must run before the members go: the thread uses them and calls into this object, and destroying
// a std::thread that is still joinable ends the process.
TRLAudioBridge::~TRLAudioBridge() {
    Stop();
}

// Returns whether capture is running at this moment, not whether this request succeeded. The first
// call returns false, because the new thread opens the devices after its pauses of 500 ms and 100
// ms.
bool TRLAudioBridge::Start(int32_t nFlag, uint32_t unSampleRate) {
    // The server's retries ask for the default rate: once the headset's records have given
    // theirs, that one holds, or a retry would undo the switch that they asked for.
    const int32_t nHeadsetRate = GetReceivedSampleRate();
    // With nFlag 0, a headset rate of 44100 and a request for 48000, 44100 is stored. While the
    // headset's rate is still -1, or with another nFlag, the requested rate is taken.
    SetPlaybackSampleRate(nFlag == 0 && nHeadsetRate > 0 ? nHeadsetRate
                                                         : static_cast<int32_t>(unSampleRate));
    // The received channel count is -1 until a record has given it. A mismatch is logged and the
    // start goes on.
    if (GetReceivedChannels() > 0 && GetReceivedChannels() != GetPlaybackChannels())
        LogWithLevel(LogLevel_Error, "[Audio] Attempt to set audio rx channels to %d.",
                     GetReceivedChannels());
    // Raised before the thread exists, so that a new thread initialises on its first pass; a
    // running one leaves CaptureLoop when it sees the flag.
    m_bReinitRequested = true;
    const std::lock_guard lock(m_threadMutex);
    // After Stop has joined, the thread is no longer joinable and can be started afresh, which is
    // why the stop flag is cleared here. The mutex keeps two callers from each starting a thread.
    if (!m_thread.joinable()) {
        m_bStop = false;
        m_thread = std::thread(&TRLAudioBridge::AudioThread, this);
    }
    return m_bCaptureReady;
}

void TRLAudioBridge::Stop() {
    {
        const std::lock_guard lock(m_threadMutex);
        // A thread that joined itself would never return, hence the comparison of ids.
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) {
            {
                // The flag changes under the mutex that Pause waits with. Otherwise it could
                // change between Pause's test and its sleep, the wake-up would be missed, and the
                // join would last the rest of the pause.
                const std::lock_guard pause(m_pauseMutex);
                m_bStop = true;
            }
            m_pauseWake.notify_all();
            m_thread.join();
        }
    }
    // Comes after the join because m_pCapture has no lock: the audio thread may be reading from it
    // until it ends.
    ReleaseDevices();
}

// Called on the audio thread, or by Stop once that thread has been joined. The microphone's stream
// needs its mutex all the same, since Play may be writing to it on the receive thread.
void TRLAudioBridge::ReleaseDevices() {
    m_bCaptureReady = false;
    m_pCapture.reset();
    const std::lock_guard lock(m_microphoneMutex);
    m_pMicrophoneOutput.reset();
}

bool TRLAudioBridge::Pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_pauseMutex);
    // wait_for returns the predicate's value, and tests it before sleeping, so a stop requested
    // earlier ends the pause at once.
    return !m_pauseWake.wait_for(lock, duration, [&] { return m_bStop.load(); });
}

void TRLAudioBridge::AudioThread() {
    SetThreadNameForDebugger("TRLAudioWSAPI::AudioThread");
    TRLLogMessage(false, "AudioThread started\n");
    if (!VRAudioDevices()) {
        TRLLogMessage(false, "Initializing VRAudioDevices\n");
        VRAudioDevices_Init();
    }
    CVRAudioDevices& devices = *VRAudioDevices();
    devices.AddNotification(this);
    while (!m_bStop) {
        // Returns at once when no capture is open; the pause after it then sets the pace at which
        // the loop looks for a new request.
        CaptureLoop();
        if (!Pause(500ms))
            break;
        if (!m_bReinitRequested)
            continue;
        TRLLogFlooded(g_retryLog,
                      "A recoverable error happened to TRLAudioWSAPI.  This will happen until "
                      "there is a sound source available.");
        ReleaseDevices();
        if (!Pause(100ms))
            break;
        // Cleared before Init, not after, so that a Start arriving while Init runs leaves the flag
        // up and gets a pass of its own.
        m_bReinitRequested = false;
        // While this is false, OnAudioDeviceNotice ignores what it is told, so notices that arrive
        // during Init ask for no further pass.
        m_bInitialized = false;
        // The rate that Start stored, which follows the headset's.
        if (Init(GetPlaybackSampleRate())) {
            m_bInitialized = true;
        } else {
            // Init can fail after StartCapture has set this flag, for instance when the
            // microphone's format had to change; clearing it keeps CaptureLoop from running on
            // half a setup. The request flag is down by now, so the next attempt waits for another
            // Start.
            m_bCaptureReady = false;
            m_host.QueueAudioStart();
        }
    }
    // Both breaks out of the loop land here too, so the registration made above is undone before
    // the thread ends and Stop's join returns.
    devices.RemoveNotification(this);
    TRLLogMessage(false, "AudioThread finished\n");
}

// Holds m_deviceMutex throughout, so a notice never compares its id with half-updated ones. A
// false return may leave streams open; the next pass or Stop releases them.
bool TRLAudioBridge::Init(int32_t nSampleRate) {
    const std::lock_guard lock(m_deviceMutex);
    m_bCaptureReady = false;
    m_bMicrophoneReady = false;
    m_bSpeakersRangeWarned = false;
    g_initLog.Log(LogLevel_Info, "WSAPI: TRLAudioWSAPI::Init( %d )", nSampleRate);
    CVRAudioDevices& devices = *VRAudioDevices();
    const auto speakers = FindSpeakers(devices, nSampleRate);
    if (!speakers || !InitMicrophoneInput(devices)) {
        RequestDriverInstall();
        return false;
    }
    // Needs both lookups above to have succeeded, since they are what fills in the two ids.
    m_host.SetAudioDeviceIds(m_sSpeakersId, m_sMicrophoneInputId);
    if (!StartCapture(*speakers))
        return false;
    if (!InitMicrophoneOutput(devices, nSampleRate))
        return false;
    // Set last: until then Play drops the headset's samples.
    m_bMicrophoneReady = true;
    return m_bCaptureReady;
}

std::optional<AudioDeviceInfo_t> TRLAudioBridge::FindSpeakers(CVRAudioDevices& devices,
                                                              int32_t nSampleRate) {
    // bAnyState lets a disabled device be found as well, so that the log can tell disabled from
    // missing.
    const auto speakers = devices.FindAudioDevice(EAudioFlow::Playback,
                                                  {.sName = k_pchSpeakersName, .bAnyState = true});
    if (!speakers) {
        g_speakersMissingLog.Log(LogLevel_Info, "WSAPI: FAILED to find Quarn Streaming Speakers\n");
        return std::nullopt;
    }
    if (!IsEnabled(*speakers))
        return std::nullopt;
    LogInfo("WSAPI: Found Quarn Streaming Speakers: %s\n", speakers->sId.c_str());
    bool bChanged = false;
    if (!SetEndpointParameters(devices, *speakers, SpeakersFormat(nSampleRate), bChanged))
        return std::nullopt;
    // The device info in hand still holds the old format, and StartCapture would build its stream
    // from it. Going from 48000 to 44100, this pass sets the format and gives up; the next finds
    // it equal and carries on.
    if (bChanged) {
        LogInfo("Audio (WASAPI): Speakers format changed. Reinitializing.\n");
        return std::nullopt;
    }
    m_sSpeakersId = speakers->sId;
    const auto range = ActivateEndpoint(devices, EAudioFlow::Playback, speakers->sId);
    if (!range) {
        LogInfo("WSAPI: FAILED to get Quarn Streaming Speakers audio client\n");
        return std::nullopt;
    }
    if (range->bHardwareVolume)
        TRLLogMessage(false, "IAudioEndpointVolume supports hardware volume\n");
    if (range->bHardwareMute)
        TRLLogMessage(false, "IAudioEndpointVolume supports hardware mute\n");
    return speakers;
}

bool TRLAudioBridge::IsEnabled(const AudioDeviceInfo_t& device) {
    if (device.eState == EAudioDeviceState::Active)
        return true;
    LogInfo("WSAPI: Found Quarn Streaming Speakers but it is disabled (%d): %s\n",
            static_cast<int>(device.eState), device.sId.c_str());
    return false;
}

bool TRLAudioBridge::StartCapture(const AudioDeviceInfo_t& speakers) {
    // Recording the monitor of the speakers is the loopback capture of what they play.
    const os::SoundSpec_t spec = {os::ESoundSampleFormat::Float32, speakers.format.unSampleRate,
                                  speakers.format.unChannels};
    int nError = 0;
    // Rate and channels are the device's own, but the samples are asked for as floats although the
    // device is set to 16 bits, so that CaptureLoop can apply its gain before rounding.
    m_pCapture = os::CSoundStream::Record("driver_tethra", speakers.sMonitorId, spec,
                                          k_unCaptureChunkFrames, &nError);
    if (!m_pCapture) {
        TRLLogMessage(false, "AUDIO FAULURE on m_pAudioClient->Initialize HR Returned: %d\n",
                      nError);
        LogInfo("Audio (PulseAudio): recording %s failed: %s\n", speakers.sMonitorId.c_str(),
                os::CSoundStream::ErrorText(nError).c_str());
        return false;
    }
    TRLLogMessage(false,
                  "bufferFrameCount = %d, samples per sec = %d, channels = %d "
                  "bits_per_sample=%d nBlockAlign=%d\n",
                  k_unCaptureChunkFrames, spec.unSampleRate, spec.unChannels, 32,
                  static_cast<int>(m_pCapture->FrameBytes()));
    SetCaptureFormat(static_cast<int32_t>(spec.unChannels),
                     static_cast<int32_t>(spec.unSampleRate));
    m_bCaptureReady = true;
    LogInfo("WSAPI: SUCCESS: m_pCaptureClient=%p\n", static_cast<void*>(m_pCapture.get()));
    return true;
}

bool TRLAudioBridge::InitMicrophoneInput(CVRAudioDevices& devices) {
    const auto microphone = devices.FindAudioDevice(
        EAudioFlow::Recording, {.sName = k_pchMicrophoneName, .bAnyState = true});
    if (!microphone) {
        LogInfo("WASAPI: FAILED to find Quarn Streaming Microphone\n");
        return false;
    }
    if (!IsEnabled(*microphone))
        return false;
    // The recording side is a source over the microphone's playback side, whose format it
    // takes: setting that side's format below sets this one's too.
    m_flMicrophoneGain = k_flDefaultMicrophoneGain;
    // The gain cancels the top of the device's scale: a maximum of 30 dB gives 10^(-30/20), about
    // 0.0316, and a maximum of 0 dB gives 1. Without a range the default set above stays, not the
    // value of an earlier pass.
    if (const auto range = ActivateEndpoint(devices, EAudioFlow::Recording, microphone->sId)) {
        // Recorded at the top of its scale, the headset's microphone comes out at full level.
        m_flMicrophoneGain = static_cast<float>(std::pow(10.0, -range->flMaxDecibels / 20.0));
        LogInfo("Audio (WASAPI): Mic recording volume range: %f - %f (%f). Scale %f\n",
                range->flMinDecibels, range->flMaxDecibels, range->flStepDecibels,
                double{m_flMicrophoneGain});
    } else {
        LogInfo("Audio (WASAPI) warning: Failed to get mic recording endpoint volume\n");
    }
    // The host remembers that this was done, so later passes leave the volume alone. It is told
    // only if both calls worked; otherwise the next Init tries again.
    if (!m_host.IsMicrophoneVolumeInitialized()) {
        TRLLogMessage(false, "Initializing streaming microphone volume to 100\n");
        const bool bVolume = devices.SetDeviceSoundVolume(microphone->sId, 1.0f);
        if (!bVolume)
            TRLLogMessage(false, "Warning: Failed to set microphone volume\n");
        const bool bMute = devices.SetDeviceSoundVolumeMute(microphone->sId, false);
        if (!bMute)
            TRLLogMessage(false, "Warning: Failed to set microphone mute\n");
        if (bVolume && bMute)
            m_host.SetMicrophoneVolumeInitialized();
    }
    m_sMicrophoneInputId = microphone->sId;
    return true;
}

// Looks up the same name as InitMicrophoneInput, but on the playback side, into which the
// headset's sound is written. A changed format ends the pass here as it does in FindSpeakers.
bool TRLAudioBridge::InitMicrophoneOutput(CVRAudioDevices& devices, int32_t nSampleRate) {
    const auto output = devices.FindAudioDevice(EAudioFlow::Playback,
                                                {.sName = k_pchMicrophoneName, .bAnyState = true});
    if (!output || !IsEnabled(*output)) {
        TRLLogMessage(false, "WARNING: Could not find quarn streaming microphone output.");
        return false;
    }
    bool bChanged = false;
    if (!SetEndpointParameters(devices, *output, MicrophoneFormat(nSampleRate), bChanged))
        return false;
    if (bChanged) {
        TRLLogMessage(false, "Audio (WSAPI): Microphone output format changed. Reinitializing.");
        return false;
    }
    const auto range = ActivateEndpoint(devices, EAudioFlow::Playback, output->sId);
    if (!range) {
        LogInfo("WSAPI: FAILED to get Quarn Streaming Speakers mic render client\n");
        LogInfo("WSAPI: Warning: Failed to find Quarn Streaming Audio Devices.\n");
        return false;
    }
    LogInfo("Audio (WASAPI): Mic playback volume range: %f - %f (%f)\n", range->flMinDecibels,
            range->flMaxDecibels, range->flStepDecibels);
    // Unlike the recording side's volume, this one is set on every pass. A failure is logged and
    // does not stop the initialisation.
    if (!devices.SetDeviceSoundVolume(output->sId, 1.0f))
        TRLLogMessage(false, "Warning: Failed to set microphone out volume\n");
    if (!devices.SetDeviceSoundVolumeMute(output->sId, false))
        TRLLogMessage(false, "Warning: Failed to set microphone out mute\n");
    m_sMicrophoneOutputId = output->sId;
    const uint32_t unRate = static_cast<uint32_t>(nSampleRate);
    int nError = 0;
    // The buffer length is in frames: 48000 * 120 / 1000 = 5760. The stream is opened into a local
    // variable, so Play is not kept waiting on the mutex while the device opens.
    auto pOutput = os::CSoundStream::Play("driver_tethra", output->sId,
                                          {os::ESoundSampleFormat::Float32, unRate, 2},
                                          unRate * k_unMicrophoneBufferMs / 1000, &nError);
    if (!pOutput) {
        TRLLogMessage(false, "AUDIO MIC FAULURE on m_pAudioClient->Initialize HR Returned: %d\n",
                      nError);
        LogInfo("Audio (PulseAudio): playing into %s failed: %s\n", output->sId.c_str(),
                os::CSoundStream::ErrorText(nError).c_str());
        return false;
    }
    const std::lock_guard lock(m_microphoneMutex);
    m_pMicrophoneOutput = std::move(pOutput);
    return true;
}

// Opens nothing: it returns the volume range. The result is empty both when the device is not
// among the active ones and when its range cannot be read.
std::optional<AudioVolumeRange_t> TRLAudioBridge::ActivateEndpoint(CVRAudioDevices& devices,
                                                                   EAudioFlow eFlow,
                                                                   const std::string& sId) {
    // The device may have gone since it was found: look again among the active ones.
    bool bFound = false;
    for (const AudioDeviceInfo_t& device : devices.GetDevices(eFlow)) {
        if (device.eState != EAudioDeviceState::Active)
            continue;
        LogInfo("WASAPI: Found Device: %s\n", device.sId.c_str());
        if (device.sId == sId) {
            LogInfo("WASAPI: Found Device ID match\n");
            bFound = true;
            break;
        }
    }
    return bFound ? devices.GetDeviceVolumeRange(sId) : std::nullopt;
}

void TRLAudioBridge::RequestDriverInstall() {
    g_devicesMissingLog.Log(LogLevel_Info,
                            "WSAPI: Warning: Failed to find Quarn Streaming Audio Devices.\n");
    // exchange returns the old value, so the link is opened once in this object's lifetime however
    // often Init fails.
    if (std::exchange(m_bDriverInstallRequested, true))
        return;
    LogInfo("WSAPI: Requesting Quarn Streaming Audio Device driver install.\n");
    m_host.OpenLink(k_pchInstallLink);
}

bool TRLAudioBridge::SetEndpointParameters(CVRAudioDevices& devices,
                                           const AudioDeviceInfo_t& device,
                                           const AudioDeviceFormat_t& format, bool& bChanged) {
    bChanged = false;
    if (device.format == format)
        return true;
    if (!devices.SetDeviceFormat(device.sId, format)) {
        LogInfo("Audio (WASAPI): SetEndpointParameters(): SetDeviceFormat failed: hr = 0x%08x\n",
                0x80004005u);
        return false;
    }
    bChanged = true;
    return true;
}

// Runs until a stop, a request for a new initialisation or a failed read, and gives no reason
// back: AudioThread looks at the flags itself.
void TRLAudioBridge::CaptureLoop() {
    if (!m_bCaptureReady || !m_pCapture)
        return;
    CVRAudioDevices& devices = *VRAudioDevices();
    while (!m_bStop && !m_bReinitRequested) {
        // In exact mode, whatever the last round left aggregated goes out now and does not wait
        // through the blocking read below.
        if (IsExactMode())
            FlushAggregate();
        bool bMuted = devices.IsDeviceSoundVolumeMute(m_sSpeakersId);
        if (bMuted != m_bLastMuted) {
            TRLLogMessage(false, "Audio %s\n", bMuted ? "muted" : "unmuted");
            m_bLastMuted = bMuted;
        }
        // May lift the mute and clear bMuted, so it has to come after the mute state is logged and
        // before the samples are converted.
        const float flGain = CaptureGain(devices, bMuted);

        // Read without a lock: the capture stream is the audio thread's alone, and a lock held
        // through this blocking read would keep the microphone's records waiting behind it.
        const uint32_t unChannels = m_pCapture->Spec().unChannels;
        m_captureBuffer.resize(size_t{k_unCaptureChunkFrames} * unChannels);
        if (!m_pCapture->Read(std::as_writable_bytes(std::span(m_captureBuffer)))) {
            LogInfo("Audio (PulseAudio): recording Quarn Streaming Speakers failed: %s\n",
                    os::CSoundStream::ErrorText(m_pCapture->LastError()).c_str());
            m_bReinitRequested = true;
            return;
        }
        m_sendBuffer.resize(m_captureBuffer.size());
        // Clamping comes before the cast, as a float outside the range of int16_t has no defined
        // conversion. With a gain of 2, 0.25 becomes 16383 and 0.75 is held at 32767. Muted sound
        // is sent as zeros, so records keep flowing.
        std::ranges::transform(m_captureBuffer, m_sendBuffer.begin(), [&](float flSample) {
            return bMuted ? int16_t{0}
                          : static_cast<int16_t>(std::clamp(flGain * flSample, -1.0f, 1.0f) *
                                                 32767.0f);
        });
        SendAggregated(m_sendBuffer, k_unCaptureChunkFrames);
    }
}

float TRLAudioBridge::CaptureGain(CVRAudioDevices& devices, bool& bMuted) {
    // With volume sync off the samples go out as recorded and a mute stays in force.
    if (!IsVolumeSyncOn() || m_pCapture->Spec().eFormat != os::ESoundSampleFormat::Float32)
        return 1.0f;
    const auto range = devices.GetDeviceVolumeRange(m_sSpeakersId);
    if (!range) {
        // The speakers have gone: their notice brings a new initialisation.
        if (!std::exchange(m_bSpeakersRangeWarned, true))
            LogInfo("Audio (PulseAudio): the volume range of %s cannot be read\n",
                    m_sSpeakersId.c_str());
        return 1.0f;
    }
    // bMuted is cleared only if the device accepted the change; otherwise this chunk is still sent
    // as silence.
    if (bMuted && devices.SetDeviceSoundVolumeMute(m_sSpeakersId, false))
        bMuted = false;
    // The headset applies its own volume: undo the PC's attenuation.
    const double flLevel = AudioVolumeToDecibels(devices.GetDeviceSoundVolume(m_sSpeakersId));
    // With a maximum of 0 dB and a level of -6 dB this gives 10^(6/20), about 2; at the maximum it
    // gives 1.
    return static_cast<float>(std::pow(10.0, (range->flMaxDecibels - flLevel) / 20.0));
}

void TRLAudioBridge::Play(std::span<const int16_t> samples, size_t unFrames) {
    {
        // Stop frees the stream on another thread.
        const std::lock_guard lock(m_microphoneMutex);
        // Returns from the whole function, so the session does not get these samples either.
        if (!m_pMicrophoneOutput || !m_bMicrophoneReady || m_bStop)
            return;
        const float flScale = m_flMicrophoneGain / 32768.0f;
        const uint32_t unChannels = m_pMicrophoneOutput->Spec().unChannels;
        std::vector<float> out;
        out.reserve(unFrames * unChannels);
        // The input is mono and each sample is written once per channel of a stereo stream. At a
        // gain of 1, 16384 becomes 16384 / 32768 = 0.5. The second bound stops at the end of the
        // span if unFrames claims more.
        for (size_t n = 0; n < unFrames && n < samples.size(); ++n)
            out.insert(out.end(), unChannels == 2 ? 2 : 1, samples[n] * flScale);
        m_pMicrophoneOutput->Write(std::as_bytes(std::span(out)));
    }
    Session().AddReceiveSamples(samples, unFrames, static_cast<uint32_t>(GetPlaybackChannels()));
}

void TRLAudioBridge::OnAudioDeviceNotice(EAudioNotice eNotice, const std::string& sId) {
    if (!m_bInitialized ||
        (eNotice != EAudioNotice::Removed && eNotice != EAudioNotice::StateChanged))
        return;
    // Init writes the ids under this mutex.
    const std::lock_guard lock(m_deviceMutex);
    const char* pchChanged =
        sId == m_sSpeakersId ? "Audio (WASAPI): Quarn Streaming Speakers "
                               "changed (%d)\n"
        : sId == m_sMicrophoneOutputId
            ? "Audio (WASAPI): Quarn Streaming Microphone output changed (%d)\n"
        : sId == m_sMicrophoneInputId
            ? "Audio (WASAPI): Quarn Streaming Microphone input changed (%d)\n"
            : nullptr;
    // The notice was about some other device, which needs no new initialisation.
    if (!pchChanged)
        return;
    LogInfo(pchChanged, static_cast<int>(eNotice));
    // The streams are not touched here: the audio thread sees the flag once its current read
    // returns, then releases and reopens them.
    m_bReinitRequested = true;
}
