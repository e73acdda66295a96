#pragma once

#include "tethra/driver_tethra/devices/itrldevicesession.h"

#include <array>
#include <cstdint>
#include <string_view>

/// Model numbers of our own: the dashboard client's prefix and the one headset that has no
/// readable name of its maker's.
inline constexpr std::string_view k_svDashboardClientPrefix = "TRLDASH";
inline constexpr std::string_view k_svViveFocusVisionModel = "TRL Vision Type12";
static_assert(k_svDashboardClientPrefix.size() == 7);
static_assert(k_svViveFocusVisionModel.size() == 17);

/// The headset type of a model number; unknown ones are logged.
EClientHmdType TRLGetHmdModel(std::string_view svModelNumber);

bool TRLHasEyeTracking(EClientHmdType eType);

/// What a recognised model changes when its description arrives.
struct TRLHmdProfile_t {
    /// The dashboard client logs its model number, the unknown headset its type instead.
    const char* pchLog;
    int32_t nEncodeWidth;
    /// 0 x 0 keeps the size.
    uint32_t unRenderWidth, unRenderHeight;
    /// Without a value the gaze stays.
    bool bSetsGaze;
    std::array<float, 3> defaultGaze;
    bool bShaderRecord;
    bool bEyePathValue;
    /// 0: none; else volume steps are supported, with this default count when above 1.
    int nVolumeSteps;
    bool bNoForcedStreamReset;
};

/// None for ClientHmdTypeNone.
const TRLHmdProfile_t* TRLHmdProfileFor(EClientHmdType eType);

/// The properties a headset type gets before its own description overrides them.
struct TRLHmdDefaults_t {
    const char* pchLog; ///< "%i" takes the type; null for none
    const char* pchModelNumber;
    const char* pchTrackingSystem;
    const char* pchControllerType;
    /// 5001 to 5008.
    std::array<const char*, 8> icons;
};

/// None for the types that get no defaults (none, unknown and the dashboard client).
const TRLHmdDefaults_t* TRLHmdDefaultsFor(EClientHmdType eType);
