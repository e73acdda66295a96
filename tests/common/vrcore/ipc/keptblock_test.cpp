#include "vrcore/ipc/keptblock.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr uint32_t k_unOwner = 77;

struct Board_t {
    uint32_t unOwner;      ///< The mark.
    uint32_t unPublished;  ///< The owner's.
    uint32_t unClientSeen; ///< Another process's.
    uint32_t unInHand;     ///< Let go after a restore.
};

struct BoardFields_t {
    static bool IsWhole(const Board_t& board) { return board.unOwner == k_unOwner; }
    static bool IsZero(const Board_t& board) { return board.unOwner == 0; }
    static void Copy(Board_t& to, const Board_t& from) {
        to.unOwner = from.unOwner;
        to.unPublished = from.unPublished;
        to.unInHand = from.unInHand;
    }
    static void Restored(Board_t& board) { board.unInHand = 0; }
};

using CKeptBoard = CKeptBlock<Board_t, BoardFields_t>;

TEST(KeptBlock, WritesTheOwnersFieldsAgainOnceTheMarkIsGoneAndTheBlockIsWhole) {
    CKeptBoard kept;
    Board_t board{.unOwner = k_unOwner, .unPublished = 5, .unClientSeen = 9, .unInHand = 3};
    EXPECT_FALSE(kept.Keep(board, 0));
    board.unPublished = 6;
    EXPECT_FALSE(kept.Keep(board, 0));

    // Cut: until the count moves, pages may still stand in for the lost ones.
    board = {};
    EXPECT_FALSE(kept.Keep(board, 0));
    EXPECT_EQ(board.unOwner, 0u);

    board = {.unClientSeen = 10}; // Made anew, and written by another process since.
    EXPECT_TRUE(kept.Keep(board, 1));
    EXPECT_EQ(board.unOwner, k_unOwner);
    EXPECT_EQ(board.unPublished, 6u);
    EXPECT_EQ(board.unClientSeen, 10u);
    EXPECT_EQ(board.unInHand, 0u);
    EXPECT_FALSE(kept.Keep(board, 1));

    EXPECT_FALSE(kept.Keep(board, 2)) << "grown";
    board = {};
    EXPECT_FALSE(kept.Keep(board, 2)) << "cut again, not yet whole";
    EXPECT_TRUE(kept.Keep(board, 3));
    EXPECT_EQ(board.unPublished, 6u);
}

TEST(KeptBlock, LeavesABlockAloneThatItNeverSawWhole) {
    CKeptBoard kept;
    Board_t board{.unPublished = 4};
    EXPECT_FALSE(kept.Keep(board, 1));
    EXPECT_EQ(board.unOwner, 0u);
    EXPECT_EQ(board.unPublished, 4u);
}

TEST(KeptBlock, WritesABlockWrittenOverInPlaceAgainAsItStoodBeforeTheStorm) {
    constexpr unsigned k_unQuiet = 4;
    CKeptBoard kept;
    Board_t board{.unOwner = k_unOwner, .unPublished = 5, .unInHand = 3};
    for (int nTurn = 0; nTurn < 20; ++nTurn)
        ASSERT_EQ(kept.Tend(board, 0, k_unQuiet), CKeptBoard::ETurn::Kept);

    // The storm's first writes miss the mark, and are kept: they are never written back.
    board.unPublished = 1234;
    EXPECT_EQ(kept.Tend(board, 0, k_unQuiet), CKeptBoard::ETurn::Kept);
    board = {.unOwner = 0xdead, .unPublished = 99, .unClientSeen = 8, .unInHand = 7};
    EXPECT_EQ(kept.Tend(board, 0, k_unQuiet), CKeptBoard::ETurn::StormFound);
    EXPECT_EQ(board.unOwner, k_unOwner);
    EXPECT_EQ(board.unPublished, 5u);
    EXPECT_EQ(board.unInHand, 0u);
    EXPECT_EQ(board.unClientSeen, 8u);

    // Found again within the quiet, it is not written again at once, but once the quiet is over.
    board.unOwner = 0xbeef;
    EXPECT_EQ(kept.Tend(board, 0, k_unQuiet), CKeptBoard::ETurn::Kept);
    EXPECT_EQ(board.unOwner, 0xbeefu);
    EXPECT_EQ(kept.Tend(board, 0, k_unQuiet), CKeptBoard::ETurn::Kept);
    EXPECT_EQ(kept.Tend(board, 0, k_unQuiet), CKeptBoard::ETurn::Kept);
    EXPECT_EQ(kept.Tend(board, 0, k_unQuiet), CKeptBoard::ETurn::StormFound);
    EXPECT_EQ(board.unOwner, k_unOwner);
    EXPECT_EQ(board.unPublished, 5u);

    // What the owner publishes after the storm is kept as it goes on.
    board.unPublished = 6;
    for (unsigned unTurn = 0; unTurn < k_unQuiet; ++unTurn)
        EXPECT_EQ(kept.Tend(board, 0, k_unQuiet), CKeptBoard::ETurn::Kept);
    EXPECT_EQ(board.unPublished, 6u);

    // A cut reads as zero, and is left until the block is made anew.
    board = {};
    EXPECT_EQ(kept.Tend(board, 0, k_unQuiet), CKeptBoard::ETurn::Kept);
    EXPECT_EQ(board.unOwner, 0u);
    EXPECT_EQ(kept.Tend(board, 1, k_unQuiet), CKeptBoard::ETurn::Remade);
    EXPECT_EQ(board.unOwner, k_unOwner);
    EXPECT_EQ(board.unPublished, 6u);
}

// Turns that come slowly end the quiet by its time limit; without one, only the turns do.
TEST(KeptBlock, AStormFoundAgainAfterTheQuietsTimeLimitIsWrittenAgainWhateverTheTurns) {
    constexpr unsigned k_unQuiet = 1000;
    const struct {
        os::Duration quietAtMost;
        CKeptBoard::ETurn eFoundAgain;
    } cases[] = {
        {os::Duration::zero(), CKeptBoard::ETurn::StormFound},
        {os::k_forever, CKeptBoard::ETurn::Kept},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.quietAtMost == os::k_forever ? "no time limit" : "no quiet");
        CKeptBoard kept;
        Board_t board{.unOwner = k_unOwner, .unPublished = 5};
        for (int nTurn = 0; nTurn < 20; ++nTurn)
            ASSERT_EQ(kept.Tend(board, 0, k_unQuiet, testCase.quietAtMost),
                      CKeptBoard::ETurn::Kept);
        board = {.unOwner = 0xdead, .unPublished = 99};
        EXPECT_EQ(kept.Tend(board, 0, k_unQuiet, testCase.quietAtMost),
                  CKeptBoard::ETurn::StormFound);

        board = {.unOwner = 0xbeef, .unPublished = 98};
        EXPECT_EQ(kept.Tend(board, 0, k_unQuiet, testCase.quietAtMost), testCase.eFoundAgain);
        EXPECT_EQ(board.unPublished,
                  testCase.eFoundAgain == CKeptBoard::ETurn::StormFound ? 5u : 98u);
    }
}

} // namespace
