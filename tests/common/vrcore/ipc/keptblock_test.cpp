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

} // namespace
