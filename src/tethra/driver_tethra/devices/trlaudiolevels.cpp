#include "tethra/driver_tethra/devices/trlaudiolevels.h"

#include "tandril/eventtypes.h"

#include <cstring>

std::optional<uint8_t> TRLAudioLevels::LevelFromFraction(float flFraction, uint32_t unSteps) {
    if (unSteps < 2)
        return std::nullopt;
    int nLevel = static_cast<int>((unSteps - 1) * flFraction);
    if (flFraction > 0 && nLevel == 0)
        nLevel = 1;
    return static_cast<uint8_t>(nLevel);
}

void TRLAudioLevels::SetVolumeSteps(int nSteps) {
    const std::scoped_lock lock(m_mutex);
    m_bVolumeSteps = nSteps > 0;
    m_unDefaultSteps = nSteps > 1 ? static_cast<uint8_t>(nSteps) : 0;
}

void TRLAudioLevels::OnReceived(const AudioLevelRecord& incoming) {
    const std::scoped_lock lock(m_mutex);
    AudioLevelRecord record = incoming;
    if (m_bVolumeSteps && m_bLocalMute) {
        if (m_outgoing.unPlaybackLevelValid == 0 && record.unPlaybackLevelValid &&
            record.unPlaybackLevel > 0) {
            // The wearer turned the volume up on the headset.
            record.unPlaybackMuteValid = 1;
            record.unPlaybackMuted = 0;
            m_bLocalMute = false;
        } else {
            const std::optional<uint8_t> level =
                LevelFromFraction(m_flVolume, record.unPlaybackSteps);
            record.unPlaybackLevelValid = record.unPlaybackSteps >= 2 ? 1 : 0;
            if (level)
                record.unPlaybackLevel = *level;
            record.unPlaybackMuteValid = 1;
            record.unPlaybackMuted = 1;
        }
    }
    m_received = record;
    m_outgoing = record;
    m_outgoing.unPlaybackMuteValid = m_outgoing.unRecordingMuteValid = 0;
    m_outgoing.unPlaybackLevelValid = m_outgoing.unRecordingLevelValid = 0;
    m_bReceived = true;
}

std::optional<AudioLevelRecord> TRLAudioLevels::OnHostEvent(const vr::VREvent_t& event) {
    if (event.eType < vr::VREvent_Audio_PlaybackVolumeChanged ||
        event.eType > vr::VREvent_Audio_RecordingMuteChanged)
        return std::nullopt;
    float flValue = 0;
    bool bValue = false;
    std::memcpy(&flValue, &event.data, sizeof(flValue));
    std::memcpy(&bValue, &event.data, sizeof(bValue));

    const std::scoped_lock lock(m_mutex);
    if (!m_bReceived)
        return std::nullopt;
    const uint32_t unPlaybackSteps =
        m_unDefaultSteps ? m_unDefaultSteps : m_outgoing.unPlaybackSteps;
    switch (event.eType) {
    case vr::VREvent_Audio_PlaybackVolumeChanged: {
        const std::optional<uint8_t> level = LevelFromFraction(flValue, unPlaybackSteps);
        if (!level)
            return std::nullopt;
        m_outgoing.unPlaybackLevel = *level;
        m_outgoing.unPlaybackLevelValid = 1;
        if (m_bVolumeSteps) {
            m_flVolume = flValue;
            if (m_bLocalMute)
                m_outgoing.unPlaybackLevel = 0;
        }
        break;
    }
    case vr::VREvent_Audio_PlaybackMuteChanged:
        m_outgoing.unPlaybackMuteValid = 1;
        m_outgoing.unPlaybackMuted = bValue;
        if (m_bVolumeSteps) {
            m_outgoing.unPlaybackMuteValid = 0;
            m_outgoing.unPlaybackLevelValid = 1;
            if (bValue && !m_bLocalMute) {
                m_bLocalMute = true;
                m_outgoing.unPlaybackLevel = 0;
            } else if (!bValue && m_bLocalMute) {
                m_bLocalMute = false;
                const std::optional<uint8_t> level = LevelFromFraction(m_flVolume, unPlaybackSteps);
                m_outgoing.unPlaybackLevel = level.value_or(m_outgoing.unPlaybackLevel);
                m_outgoing.unPlaybackLevelValid = level.has_value();
            }
        }
        break;
    case vr::VREvent_Audio_RecordingVolumeChanged: {
        const std::optional<uint8_t> level =
            LevelFromFraction(flValue, m_outgoing.unRecordingSteps);
        if (!level)
            return std::nullopt;
        m_outgoing.unRecordingLevel = *level;
        m_outgoing.unRecordingLevelValid = 1;
        break;
    }
    default:
        m_outgoing.unRecordingMuteValid = 1;
        m_outgoing.unRecordingMuted = bValue;
        break;
    }
    return m_outgoing;
}

TRLAudioLevels::Sync_t TRLAudioLevels::Current() const {
    const std::scoped_lock lock(m_mutex);
    return {m_bReceived, m_received};
}
