#pragma once

#include <string>

/// What the sound bridge asks of the streaming server around it.
class ITRLAudioBridgeHost {
public:
    virtual ~ITRLAudioBridgeHost() = default;

    /// Start is to be called again now, after a failed initialisation.
    virtual void QueueAudioStart() = 0;
    /// The store client installs the virtual devices when it is asked through this link.
    virtual void OpenLink(const std::string& sUrl) = 0;
    /// The headset's default devices, for applications that look for them.
    virtual void SetAudioDeviceIds(const std::string& sPlaybackId,
                                   const std::string& sRecordingId) = 0;
    /// Whether the virtual microphone's volume was set once already on this machine.
    virtual bool IsMicrophoneVolumeInitialized() const = 0;
    virtual void SetMicrophoneVolumeInitialized() = 0;
};
