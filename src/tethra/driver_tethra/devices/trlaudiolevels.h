#pragma once

#include "tethra/driver_tethra/devices/trldevicewire.h"

#include "tandril/events.h"

#include <mutex>
#include <optional>

/// Keeps the PC's and the headset's playback and recording volume and mute in step. The headset
/// reports its levels (value 35); the PC's volume events answer with the record to apply.
///
/// Threads: OnReceived on the value listeners' thread, OnHostEvent on the frame thread.
class TRLAudioLevels {
public:
    /// (steps - 1) * fraction, at least 1 for a fraction above 0; none below 2 steps.
    static std::optional<uint8_t> LevelFromFraction(float flFraction, uint32_t unSteps);

    /// 0 steps: the headset has no volume steps; 1: steps, with the count the headset gives.
    void SetVolumeSteps(int nSteps);

    void OnReceived(const AudioLevelRecord& record);
    /// The record to send for host events 2100 to 2103, when there is one.
    std::optional<AudioLevelRecord> OnHostEvent(const vr::VREvent_t& event);

    struct Sync_t {
        bool bReceived;
        AudioLevelRecord received;
    };
    Sync_t Current() const;

private:
    mutable std::mutex m_mutex;
    AudioLevelRecord m_received{};
    AudioLevelRecord m_outgoing{};
    bool m_bReceived = false;
    bool m_bVolumeSteps = false;
    uint8_t m_unDefaultSteps = 0;
    bool m_bLocalMute = false;
    float m_flVolume = 0;
};
