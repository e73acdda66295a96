#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class TRLSoundMonitor;

/// The headset device's switches that the debug panel flips.
enum ETRLDebugHeadsetFlag : uint8_t {
    TRLDebugHeadsetFlag_FoveatedTransmission = 0, ///< gaze-driven foveation ("Eye Trk")
    TRLDebugHeadsetFlag_CentreCross = 1, ///< the marker in the image's centre ("Eye Cross")
    TRLDebugHeadsetFlag_EyeFilter = 2,   ///< smoothing of the gaze ("Eye Filt")
};

/// What the debug panel shows of the headset device.
struct TRLDebugHeadsetState_t {
    std::array<bool, 3> flags{}; ///< by ETRLDebugHeadsetFlag
    uint32_t unEyeSamples = 0;   ///< gaze records taken since the session began
    /// u, v of the left eye's gaze point, then of the right's, as the last frame used them.
    std::array<float, 4> gazePoints{};
    std::string sNetworkTest;    ///< as last received
    float flBandwidthTarget = 0; ///< the selected test bandwidth
};

/// A controller's input as it last arrived.
struct TRLDebugControllerInput_t {
    uint64_t ulClickMask = 0;
    uint64_t ulTouchMask = 0;
    std::array<uint8_t, 8> analog{};
};

/// The devices and the audio of the session, as the debug panel reaches them; built by the
/// driver, which owns them. Any thread.
class ITRLDebugPanelDevices {
public:
    virtual ~ITRLDebugPanelDevices() = default;
    /// None while the session has no headset device.
    virtual std::optional<TRLDebugHeadsetState_t> Headset() = 0;
    virtual void ToggleHeadsetFlag(ETRLDebugHeadsetFlag eFlag) = 0;
    /// The active controller of hand 0 (left) or 1 (right); none when that hand has none.
    virtual std::optional<TRLDebugControllerInput_t> ControllerInput(int32_t nHand) = 0;
    /// The sound sent to the headset, or received from it; null without audio.
    virtual TRLSoundMonitor* SoundMonitor(bool bSent) = 0;
};
