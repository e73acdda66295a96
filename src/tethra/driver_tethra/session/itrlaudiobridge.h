#pragma once

#include <cstdint>

struct TRLRecord_t;

/// The session's sound both ways, as the session root ticks it.
class ITRLAudioBridge {
public:
    virtual ~ITRLAudioBridge() = default;

    /// False when the devices are not there yet; the session asks again a second later.
    virtual bool Start(int32_t nDevice, uint32_t unSampleRate) = 0;
    virtual void Stop() = 0;
    /// Every tick of the events thread.
    virtual void Tick() = 0;
    /// While on, the PC's volume does not attenuate what the headset gets: it applies its own.
    virtual void SetVolumeSync(bool bOn) = 0;
    /// After each tracking record.
    virtual void UpdateStatistics() = 0;
    /// An audio record of any of the three audio classes. The data link's receive thread.
    virtual void OnAudioRecord(const TRLRecord_t& record) = 0;
};
