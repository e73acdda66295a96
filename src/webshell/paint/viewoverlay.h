#pragma once

#include "tandril/overlaytypes.h"

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// The overlay that a web view of type "dashboard", "overlay" or "fallback" is shown on: found by
/// its key when an earlier run of the view left it, else made, then placed and set up so that its
/// mouse coordinates are browser pixels.
struct ViewOverlay_t {
    vr::VROverlayHandle_t ulOverlay = vr::k_ulOverlayHandleInvalid;
    vr::VROverlayHandle_t ulThumbnail = vr::k_ulOverlayHandleInvalid; ///< Dashboards only.
    std::string sKey;
    int32_t nBrowserWidth = 0; ///< In pixels, from "pixel_size".
    int32_t nBrowserHeight = 0;
};

/// Reads "pixel_size", "overlay_key", "type", "transform_parent" and "translation" of the view's
/// configuration. Null after a log line when there is no overlay interface, the configuration is
/// bad or the overlay cannot be made.
std::optional<ViewOverlay_t> CreateViewOverlay(std::string_view svViewName,
                                               const Json::Value& configuration);

/// Destroys the overlay and its thumbnail; the handles are invalid afterwards.
void DestroyViewOverlay(ViewOverlay_t& overlay);
