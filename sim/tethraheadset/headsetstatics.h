#pragma once

#include "tethra/driver_tethra/link/cvariabletransport.h"

#include <cstdint>
#include <string>
#include <string_view>

/// The value ids that the headset sets to describe itself.
namespace headsetvalue {
inline constexpr ValueTransportID k_unClientSessionId = 1;
inline constexpr ValueTransportID k_unProjection = 4;
inline constexpr ValueTransportID k_unChaperone = 5;
inline constexpr ValueTransportID k_unEyeToHead = 8;
inline constexpr ValueTransportID k_unRenderTargetSize = 9;
inline constexpr ValueTransportID k_unFrameTime = 12;
inline constexpr ValueTransportID k_unHeadsetDescription = 13;
inline constexpr ValueTransportID k_unLeftDescription = 14;
inline constexpr ValueTransportID k_unRightDescription = 15;
inline constexpr ValueTransportID k_unHeadsetPower = 16;
inline constexpr ValueTransportID k_unLeftPower = 17;
inline constexpr ValueTransportID k_unRightPower = 18;
inline constexpr ValueTransportID k_unDefaults = 21;
inline constexpr ValueTransportID k_unDisplayFrequencies = 32;
inline constexpr ValueTransportID k_unVersionText = 34;
/// AudioLevelRecord: the headset's own volumes, which volume synchronisation follows.
inline constexpr ValueTransportID k_unAudioLevels = 35;
inline constexpr ValueTransportID k_unRemoteClientId = 48;
} // namespace headsetvalue

/// What the headset says about itself.
struct HeadsetModel_t {
    std::string sModelNumber = "Oculus Quest2";
    std::string sSerialNumber = "TSIM0001";
    std::string sLeftControllerModel = "Oculus Quest2 (Left Controller)";
    std::string sRightControllerModel = "Oculus Quest2 (Right Controller)";
    std::string sControllerType = "oculus_touch";
    std::string sVersionText = "1;2;TethraSim 1.0";
    int32_t nRenderWidth = 1832;
    int32_t nRenderHeight = 1920;
    uint32_t unFrameTimeMicroseconds = 13'889;
    float flIpd = 0.064f;
};

/// Pairs the headset with the controllers that a command names ("touch", "veyra"); false, and
/// the model unchanged, for a name it does not know.
bool SetControllerFamily(HeadsetModel_t& model, std::string_view svFamily);

/// Sets every value that the PC waits for before it adds the headset, and the controllers'
/// descriptions (for controllers, kind 0).
void SetHeadsetStatics(CVariableTransport& values, const HeadsetModel_t& model);

/// A hand's description: for its controller (1160 bytes) or, with bHandTracking, for its
/// hand-tracking device (1161 bytes, the last one 1).
void SetHandDescription(CVariableTransport& values, int nHand, const HeadsetModel_t& model,
                        bool bHandTracking);
