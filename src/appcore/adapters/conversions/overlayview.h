/*
 * Declares the version 1 calls that acquire and release an overlay's view.
 */
#pragma once

#include "tandril/legacy/servicerecords.h"
#include "tandril/overlayview.h"

namespace vr::adapters {

EVROverlayError AcquireOverlayView_001(VROverlayHandle_t ulOverlay, OverlayView_001_t* pView,
                                       uint32_t unViewSize);
// Needs an earlier successful acquire of the same overlay.
EVROverlayError ReleaseOverlayView_001(VROverlayHandle_t ulOverlay);

} // namespace vr::adapters
