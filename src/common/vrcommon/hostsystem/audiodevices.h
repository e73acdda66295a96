#pragma once

#include "vrcore/listenerlist.h"
#include "vrcore/thread.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {
class CSoundServer;
struct SoundEndpoint_t;
} // namespace os

enum class EAudioFlow : uint32_t {
    Playback = 0,
    Recording = 1,
};

enum class EAudioDeviceState : uint32_t {
    Active = 0,
    Unplugged = 3,
};

enum class EAudioNotice : uint32_t {
    Added = 0,
    Removed = 1,
    StateChanged = 2,
    DefaultChanged = 4, ///< The id is empty when the flow has no default any more.
};

/// Interleaved samples: 16 bits are signed integers, 32 bits floats.
struct AudioDeviceFormat_t {
    uint32_t unSampleRate = 0;
    uint32_t unChannels = 0;
    uint32_t unBitsPerSample = 0;
    friend bool operator==(const AudioDeviceFormat_t&, const AudioDeviceFormat_t&) = default;
};

struct AudioDeviceInfo_t {
    std::string sId;
    std::string sName; ///< For people, as are the next two.
    std::string sProduct;
    std::string sPort;
    EAudioDeviceState eState = EAudioDeviceState::Active;
    bool bDefault = false;
    uint16_t unVendorId = 0; ///< Both 0 unless it is on USB.
    uint16_t unProductId = 0;
    AudioDeviceFormat_t format; ///< All 0 when the samples are in another form.
    /// Of a playback device: the recording device that hears what it plays.
    std::string sMonitorId;
};

/// A device's volume scale, in decibels as mixers show them: the top is the level at which the
/// device neither amplifies nor attenuates, the bottom its lowest audible step.
struct AudioVolumeRange_t {
    double flMinDecibels = 0;
    double flMaxDecibels = 0;
    double flStepDecibels = 0;    ///< The mean distance between two levels.
    bool bHardwareVolume = false; ///< The device itself sets the level, not the sound server.
    bool bHardwareMute = false;
};

/// A volume as this manager reads it (1 neither amplifies nor attenuates), in decibels.
double AudioVolumeToDecibels(double flVolume);

/// What a device is looked for by, the best match first. What is empty or 0 is not asked for.
struct AudioDeviceQuery_t {
    std::string sId;
    std::string sName;
    uint16_t unVendorId = 0;
    uint16_t unProductId = 0;
    std::string sNamePart; ///< In any case.
    bool bAnyState = false;
};

/// Listeners are called on the manager's own thread, and may call the manager.
class IVRAudioNotification {
public:
    virtual void OnAudioDeviceNotice(EAudioNotice eNotice, const std::string& sId) = 0;

protected:
    ~IVRAudioNotification() = default;
};

class IVRAudioVolumeNotification {
public:
    virtual void OnAudioVolumeChanged(const std::string& sId, float flVolume, bool bMuted) = 0;

protected:
    ~IVRAudioVolumeNotification() = default;
};

/// The machine's playback and recording devices: none while no sound server runs. Any thread may
/// call it; reads never wait for the sound server. Volumes run from 0 to 1.
class CVRAudioDevices final : private CThread {
public:
    CVRAudioDevices();
    ~CVRAudioDevices() override;

    void AddNotification(IVRAudioNotification* pListener) { m_listeners.Add(pListener); }
    void RemoveNotification(IVRAudioNotification* pListener) { m_listeners.Remove(pListener); }

    /// The listener hears of every device.
    void RegisterVolumeCallback(IVRAudioVolumeNotification* pListener) {
        m_volumeListeners.Add(pListener);
    }
    void UnregisterVolumeCallback(IVRAudioVolumeNotification* pListener) {
        m_volumeListeners.Remove(pListener);
    }

    std::vector<AudioDeviceInfo_t> GetDevices(EAudioFlow eFlow) const;
    std::optional<AudioDeviceInfo_t> FindAudioDevice(EAudioFlow eFlow,
                                                     const AudioDeviceQuery_t& query) const;

    /// Empty when there is none.
    std::string GetDefaultDeviceId(EAudioFlow eFlow) const;

    /// An unknown device reads as 1 and not muted.
    float GetDeviceSoundVolume(std::string_view svId) const;
    bool IsDeviceSoundVolumeMute(std::string_view svId) const;
    /// Nothing for an unknown device.
    std::optional<AudioVolumeRange_t> GetDeviceVolumeRange(std::string_view svId) const;
    bool SetDeviceSoundVolume(std::string_view svId, float flVolume);
    bool SetDeviceSoundVolumeMute(std::string_view svId, bool bMuted);
    /// Only a virtual playback device takes another format; it is made anew under its name,
    /// and what played into it or recorded it ends.
    bool SetDeviceFormat(std::string_view svId, const AudioDeviceFormat_t& format);

    /// The same for a flow's default device. Without one, playback reads as 0 and recording as 1.
    float GetDefaultVolume(EAudioFlow eFlow) const;
    bool IsDefaultMuted(EAudioFlow eFlow) const;
    bool SetDefaultVolume(EAudioFlow eFlow, float flVolume);
    bool SetDefaultMuted(EAudioFlow eFlow, bool bMuted);

private:
    using Endpoints_t = std::vector<os::SoundEndpoint_t>;

    int Run() override;
    void Connect();
    std::shared_ptr<os::CSoundServer> GetServer() const;
    std::shared_ptr<const Endpoints_t> GetEndpoints() const;
    void Refresh();
    void Announce(const Endpoints_t& before, const Endpoints_t& after);
    template <class Function>
    bool Change(std::string_view svId, const char* pchWhat, Function change);

    CThreadEvent m_stop{true};
    std::mutex m_refreshMutex; ///< Keeps an older list from replacing a newer one.

    mutable std::mutex m_mutex;
    std::shared_ptr<os::CSoundServer> m_pServer;
    std::shared_ptr<const Endpoints_t> m_pEndpoints;

    std::shared_ptr<const Endpoints_t> m_pAnnounced; ///< The thread's own.
    CListenerList<IVRAudioNotification> m_listeners;
    CListenerList<IVRAudioVolumeNotification> m_volumeListeners;
};

/// The process's manager: null before Init and after Shutdown, which the main thread calls.
CVRAudioDevices* VRAudioDevices();
void VRAudioDevices_Init();
void VRAudioDevices_Shutdown();
