#pragma once

#include "tethra/driver_tethra/devices/itrldevicesession.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

/// The controller families whose properties the driver writes over the headset's own
/// description: what the host needs to find a family's profile, model and icons.
struct TRLControllerFamily_t {
    std::string sTrackingSystem;
    std::string sRenderModel;
    std::string sInputProfile;
    std::string sControllerType;
    /// In the order of properties 5001 to 5007, then 5009 and 5008.
    std::array<std::string, 9> icons;
    bool bLeft;
};

/// The family of a known controller model number, given the headset it came with; none for any
/// other model.
std::optional<TRLControllerFamily_t> TRLControllerFamilyFor(std::string_view svModelNumber,
                                                            EClientHmdType eHeadset);

/// The icon properties in the order of TRLControllerFamily_t::icons.
extern const std::array<vr::ETrackedDeviceProperty, 9> k_eTRLControllerIconProperties;

/// Writes the legacy button and axis properties that every known family has.
void TRLWriteLegacyControllerProperties(vr::IVRProperties& properties,
                                        vr::PropertyContainerHandle_t ulContainer);
