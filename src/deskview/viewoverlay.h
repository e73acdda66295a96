#pragma once

#include "deskview/desktopgeometry.h"

#include "tandril/errors.h"
#include "tandril/events.h"
#include "tandril/handles.h"

#include <optional>

class CXDisplay;

/// What desktop and window views do alike with their dashboard overlay, from any thread. Each is
/// false, or does nothing, for the invalid handle or without the overlay interface.
namespace viewoverlay {

bool PollNextEvent(vr::VROverlayHandle_t ulOverlay, vr::VREvent_t* pEvent, uint32_t unEventSize);
bool IsVisible(vr::VROverlayHandle_t ulOverlay);
/// The desktop keyboard, laid over the overlay's whole mouse area.
bool ShowKeyboard(vr::VROverlayHandle_t ulOverlay);
/// The overlay that draws the cursor on this one.
vr::EVROverlayError SetCursor(vr::VROverlayHandle_t ulOverlay, vr::VROverlayHandle_t ulCursor);

/// Where the pointer is on the virtual desktop; empty when the server did not say.
std::optional<DesktopPoint_t> QueryPointer(const CXDisplay& display);

} // namespace viewoverlay
