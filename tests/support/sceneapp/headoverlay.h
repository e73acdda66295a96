#pragma once

#include "tandril/tandril_api.h"

namespace support {

/// Gives the overlay its width and its place relative to the head, and shows it; the first error.
inline vr::EVROverlayError ShowRelativeToTheHead(vr::VROverlayHandle_t ulOverlay, float flWidth,
                                                 const vr::HmdMatrix34_t& xfFromHead) {
    for (const vr::EVROverlayError eError :
         {vr::VROverlay()->SetOverlayWidthInMeters(ulOverlay, flWidth),
          vr::VROverlay()->SetOverlayTransformTrackedDeviceRelative(
              ulOverlay, vr::k_unTrackedDeviceIndex_Hmd, &xfFromHead),
          vr::VROverlay()->ShowOverlay(ulOverlay)})
        if (eError)
            return eError;
    return vr::VROverlayError_None;
}

} // namespace support
