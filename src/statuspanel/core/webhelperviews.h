#pragma once

#include "vrcommon/sharedstate/webhelperstate.h"

#include <cstdint>
#include <string>
#include <vector>

/// One of the web helper's views as the status app's menus list it: a copy of its row, so that
/// the menus are built with the block's lock let go.
struct WebHelperView_t {
    int32_t nBrowserId = WebHelperRow_t::k_nNoBrowser;
    std::string sTitle;
    std::string sName; ///< What "show_window" takes to show the view.
    bool bDevicesWindow = false;
};

/// The rows in use, in the web helper's order. The caller holds the block's lock. Another process
/// wrote the rows: the count is bounded by the capacity and a text without its terminator ends at
/// its field's end.
std::vector<WebHelperView_t> CopyWebHelperViews(const VRWebHelperState_t& state);
