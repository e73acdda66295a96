/*
 * Fills a web helper state block row by row, copies it with CopyWebHelperViews and checks the list
 * that results, for an orderly block and for a damaged one.
 */
#include "statuspanel/core/webhelperviews.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The row that AddRow returns is used without a check, so the block must have one free. The
// reference points into the block and lasts no longer than it.
WebHelperRow_t& AddView(VRWebHelperState_t& state, int32_t nBrowserId, std::string_view svTitle,
                        std::string_view svName, uint32_t unDevicesButton) {
    WebHelperRow_t& row = *state.AddRow(nBrowserId);
    SetRowTitle(row, svTitle);
    SetRowName(row, svName);
    row.unDevicesButton = unDevicesButton;
    return row;
}

TEST(WebHelperViews, AreTheRowsInUseInTheirOrder) {
    const auto pState = std::make_unique<VRWebHelperState_t>();
    AddView(*pState, 7, "Gadget Setup", "gadget_setup", 1);
    AddView(*pState, 3, "Loading (settings_desktop)", "settings_desktop", 0);
    AddView(*pState, 9, "Tracker Pairing", "pairing", 1);
    // Removing the middle row must leave no gap: 7 and 9 remain, in that order.
    pState->RemoveRow(3);

    const std::vector<WebHelperView_t> views = CopyWebHelperViews(*pState);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].nBrowserId, 7);
    EXPECT_EQ(views[0].sTitle, "Gadget Setup");
    EXPECT_EQ(views[0].sName, "gadget_setup");
    EXPECT_TRUE(views[0].bDevicesWindow);
    EXPECT_EQ(views[1].sName, "pairing");
    EXPECT_TRUE(CopyWebHelperViews(*std::make_unique<VRWebHelperState_t>()).empty());
}

// Another process wrote the block: a count past the capacity and texts that fill their fields
// to the last byte must neither read past the block nor past a field.
TEST(WebHelperViews, OfAScribbledBlockStayWithinItsRowsAndFields) {
    const auto pState = std::make_unique<VRWebHelperState_t>();
    WebHelperRow_t& row = AddView(*pState, 1, "", "", 2);
    row.rchTitle.fill('t');
    row.rchName.fill('n');
    row.rchOverlayKey.fill('k');
    pState->unRowCount = 1000;

    const std::vector<WebHelperView_t> views = CopyWebHelperViews(*pState);
    // The count of 1000 is cut to the capacity; the block is not rejected. The ASSERT guards the
    // indexing below.
    ASSERT_EQ(views.size(), VRWebHelperState_t::k_unCapacity);
    EXPECT_EQ(views[0].sTitle, std::string(row.rchTitle.size(), 't'));
    EXPECT_EQ(views[0].sName, std::string(row.rchName.size(), 'n'));
    EXPECT_FALSE(views[0].bDevicesWindow) << "only 1 marks a window of the devices menu";
}

} // namespace
