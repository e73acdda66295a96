/*
 * Exercises the shared table of web helper rows inside one process, with no helper running and no
 * lock taken. Each test gets a private zeroed block from NewBlock and calls the table's own
 * methods on it, so the checks cover row identity, order, text limits and capacity.
 */
#include "vrcommon/sharedstate/webhelperstate.h"

#include "vrcore/strings.h"

#include <gtest/gtest.h>

#include <cstring>

#include <memory>
#include <string>

namespace {

std::unique_ptr<VRWebHelperState_t> NewBlock() {
    // The block is shared memory in use: a new one is all zero, and no constructor runs.
    auto pBlock = std::make_unique<VRWebHelperState_t>();
    // make_unique has run the member initialisers; wiping their values keeps a row method from
    // relying on them.
    std::memset(pBlock.get(), 0, sizeof(VRWebHelperState_t));
    return pBlock;
}

TEST(WebHelperState, AddingABrowserTwiceGivesItsRowAgain) {
    auto pBlock = NewBlock();
    WebHelperRow_t* pFirst = pBlock->AddRow(7);
    ASSERT_NE(pFirst, nullptr);
    SetRowName(*pFirst, "dashboard");
    // Adding a known id must return the row untouched: the name set above survives.
    EXPECT_EQ(pBlock->AddRow(7), pFirst);
    EXPECT_EQ(pBlock->RowCount(), 1u);
    EXPECT_EQ(StringFromBuffer(pFirst->rchName), "dashboard");
    EXPECT_EQ(pBlock->AddRow(WebHelperRow_t::k_nNoBrowser), nullptr);
    EXPECT_EQ(pBlock->FindRow(WebHelperRow_t::k_nNoBrowser), nullptr);
}

TEST(WebHelperState, RemovingTheMiddleRowKeepsTheOrderOfTheOthers) {
    auto pBlock = NewBlock();
    for (int32_t nId : {1, 2, 3})
        pBlock->AddRow(nId)->ulOverlayHandle = 100 + nId;
    pBlock->RemoveRow(2);
    // Removing an unknown id changes nothing, so the count stays at 2.
    pBlock->RemoveRow(42);
    ASSERT_EQ(pBlock->RowCount(), 2u);
    EXPECT_EQ(pBlock->rows[0].nBrowserId, 1);
    EXPECT_EQ(pBlock->rows[1].nBrowserId, 3);
    // Handle 103 moved with its row from index 2 to index 1.
    EXPECT_EQ(pBlock->FindRowByOverlay(103), &pBlock->rows[1]);
    EXPECT_EQ(pBlock->FindRowByOverlay(102), nullptr);
    EXPECT_EQ(pBlock->FindRowByOverlay(0), nullptr);
}

TEST(WebHelperState, LongTextsAreCutAndTerminated) {
    auto pBlock = NewBlock();
    WebHelperRow_t& row = *pBlock->AddRow(1);
    SetRowName(row, std::string(300, 'n'));
    SetRowOverlayKey(row, std::string(200, 'k'));
    SetRowTitle(row, std::string(400, 't'));
    EXPECT_EQ(StringFromBuffer(row.rchName), std::string(256, 'n'));
    EXPECT_EQ(StringFromBuffer(row.rchOverlayKey), std::string(128, 'k'));
    EXPECT_EQ(StringFromBuffer(row.rchTitle), std::string(256, 't'));
}

TEST(WebHelperState, TheSixtyFifthViewGetsNoRow) {
    auto pBlock = NewBlock();
    // Id 0 is a real browser even in a zeroed block, so ids 0 to 63 fill all 64 rows.
    for (int32_t nId = 0; nId < 64; ++nId)
        ASSERT_NE(pBlock->AddRow(nId), nullptr);
    EXPECT_EQ(pBlock->AddRow(64), nullptr);
    EXPECT_EQ(pBlock->RowCount(), 64u);
}

TEST(WebHelperState, ACountBeyondTheRowsIsNotBelieved) {
    auto pBlock = NewBlock();
    // The stored count is clamped: 5000 reads as 64, which bounds the search and makes the table
    // full.
    pBlock->unRowCount = 5000;
    EXPECT_EQ(pBlock->RowCount(), 64u);
    EXPECT_EQ(pBlock->FindRow(12345), nullptr);
    EXPECT_EQ(pBlock->AddRow(12345), nullptr);
}

} // namespace
