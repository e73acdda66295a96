/*
 * Turns the shared block's rows into entries with strings of their own; no rows give an empty
 * list, and a devices button value other than exactly 1 leaves bDevicesWindow false.
 */
#include "statuspanel/core/webhelperviews.h"

#include "vrcore/strings.h"

std::vector<WebHelperView_t> CopyWebHelperViews(const VRWebHelperState_t& state) {
    std::vector<WebHelperView_t> views;
    const uint32_t unCount = state.RowCount();
    views.reserve(unCount);
    for (uint32_t unRow = 0; unRow < unCount; ++unRow) {
        const WebHelperRow_t& row = state.rows[unRow];
        views.push_back({.nBrowserId = row.nBrowserId,
                         .sTitle = std::string(StringFromBuffer(row.rchTitle)),
                         .sName = std::string(StringFromBuffer(row.rchName)),
                         .bDevicesWindow = row.unDevicesButton == 1});
    }
    return views;
}
