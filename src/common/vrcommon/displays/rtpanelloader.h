#pragma once

#include "outside/rtpanel.h"

/// Loads "rtpanel" on first use and counts one more user, unless it fails.
bool RtPanel_Initialize();

/// Counts one user less; the last one releases the display. Does nothing without users.
void RtPanel_Shutdown();

/// Null while there is no user. The entry points stay valid for good.
const RtPanelApi_t* GetRtPanel();

// These need no RtPanel_Initialize. False where the library is missing.
bool WinRT_HasDisplayForEdidVendor(int32_t nEdidVendorId);
bool WinRT_GetAdapterLuidForEdidVendor(int32_t nEdidVendorId, uint64_t* pulLuid);
