#pragma once

#include "tandril/events.h"

namespace vr {

/// Lets a program send events to an overlay, as the laser pointer does.
class IVRExternalEventSource {
public:
    virtual void PostExternalEvent(VROverlayHandle_t ulOverlay, const VREvent_t& event) = 0;

protected:
    ~IVRExternalEventSource() = default;
};

inline constexpr char IVRExternalEventSource_Version[] = "IVRExternalEventSource_001";

} // namespace vr
