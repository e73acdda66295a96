#pragma once

#include "tandril/errors.h"
#include "tandril/handles.h"

#include <string>

namespace vr {

/// The overlays as code inside the compositor looks them up.
class IVRSystemLayerInternal {
public:
    virtual EVROverlayError FindOverlay(const char* pchKey, VROverlayHandle_t* pulOverlay) = 0;
    /// Empty for a handle that names no overlay.
    virtual std::string GetOverlayKey(VROverlayHandle_t ulOverlay) = 0;

protected:
    ~IVRSystemLayerInternal() = default;
};

inline constexpr char IVRSystemLayerInternal_Version[] = "IVRSystemLayerInternal_XXX";

} // namespace vr
