#pragma once

#include "tandril/handles.h"

#include <json/value.h>

// The overlay clients' mailbox messages. Nobody checks that they arrive.

Json::Value TextOrNull(const char* pchText);
Json::Value MakeOverlayMessage(const char* pchType);
/// With the handle as "overlay_handle".
Json::Value MakeOverlayMessage(const char* pchType, vr::VROverlayHandle_t ulOverlay);

/// Asks the dashboard to turn to an overlay, whose key may be null.
void SendDashboardRequest(const char* pchType, const char* pchReason, const char* pchOverlayKey);
void SendLaserMouseHaptic(vr::VROverlayHandle_t ulOverlay, float flSeconds, float flFrequency,
                          float flAmplitude, uint32_t unCursorIndex);
