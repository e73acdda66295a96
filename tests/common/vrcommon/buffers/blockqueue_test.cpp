/*
 * Tests a queue of shared-memory blocks that one writer fills and several readers take, in one
 * process and across processes. The writer acquires a block, fills it and its properties, and
 * releases it; a reader acquires a finished block by read type and must release it before it can
 * be written again. The fixture creates the queue and stamps each frame's number into all its
 * words, so a mixed or stale block can be recognised. Clients reach the same queue through their
 * own manager once the fixture serves its paths. The last test runs nine reader processes against
 * a writing thread.
 */
#include "support/logcapture.h"
#include "support/paths/pathsystem.h"
#include "vrcommon/buffers/blockqueueheader.h"
#include "vrcommon/buffers/vrblockqueuemanager.h"
#include "vrcore/asserthandler.h"
#include "vrcore/ipc/sharedblock.h"

#include <gmock/gmock.h>

#include <thread>

using namespace vr;

namespace {

using Handle = PropertyContainerHandle_t;

constexpr const char* k_pchPath = "/camera/frames";
constexpr uint32_t k_unFrameWords = 4096;
constexpr uint32_t k_unHeaderSize = 100;

class BlockQueue : public support::PathSystem {
protected:
    // By default the creator takes a reader's place, as the tests that read through the fixture
    // need. Passing 0 leaves all places to clients.
    void Create(uint32_t unBlockCount, uint32_t unFlags = BlockQueueFlag_CreatorIsReader) {
        ASSERT_EQ(m_queues.CreateQueue(&m_ulQueue, k_pchPath, k_unFrameWords * sizeof(int32_t),
                                       k_unHeaderSize, unBlockCount, unFlags),
                  BlockQueueError_None);
    }

    /// The number goes into every word and into "/frame".
    EBlockQueueError Write(int32_t nFrame) {
        Handle ulBlock;
        void* pData;
        if (const auto eError = m_queues.AcquireWriteBlock(m_ulQueue, &ulBlock, &pData))
            return eError;
        std::fill_n(static_cast<int32_t*>(pData), k_unFrameWords, nFrame);
        // The property must be set before the release, since a reader may take the block right
        // after it.
        m_paths.Set(ulBlock, "/frame", nFrame);
        return m_queues.ReleaseWriteBlock(m_ulQueue, ulBlock);
    }

    /// Leaves the block held, as m_ulHeld.
    std::optional<int32_t> Acquire(EBlockQueueReadType eType) {
        const void* pData;
        const auto eError = m_queues.AcquireReadBlock(m_ulQueue, &m_ulHeld, &pData, eType);
        // An empty queue is the one failure a test may expect here, and it becomes nullopt; any
        // other error fails the test.
        if (eError == BlockQueueError_None)
            return *static_cast<const int32_t*>(pData);
        EXPECT_EQ(eError, BlockQueueError_NoBlockAvailable);
        return std::nullopt;
    }

    // Releases the block at once, so that reading does not keep the writer from it.
    std::optional<int32_t> Read(EBlockQueueReadType eType) {
        const auto nFrame = Acquire(eType);
        if (nFrame) {
            EXPECT_EQ(m_queues.ReleaseReadBlock(m_ulQueue, m_ulHeld), BlockQueueError_None);
        }
        return nFrame;
    }

    // The last argument is what allows queues to be created; the clients below pass null and can
    // only connect.
    CVRBlockQueueManager m_queues{m_propertyManager, m_pathManager, &m_pathManager};
    Handle m_ulQueue = 0;
    Handle m_ulHeld = 0;
};

TEST_F(BlockQueue, AReaderLearnsHowMuchEachBlockHolds) {
    Create(2);
    Handle ulReader = 0;
    ASSERT_EQ(m_queues.ConnectQueue(&ulReader, k_pchPath), BlockQueueError_None);
    // The size may be larger than the 16384 bytes asked for, so equality is not demanded.
    EXPECT_GE(m_paths.Get<uint64_t>(ulReader, k_pchBlockQueueDataSizePath),
              k_unFrameWords * sizeof(int32_t));
}

TEST_F(BlockQueue, EachReadTypeChoosesItsBlock) {
    Create(3);
    EXPECT_EQ(Read(BlockQueueRead_Newest), std::nullopt);
    for (const int32_t nFrame : {1, 2, 3, 4})
        Write(nFrame);

    Handle ulUnfinished;
    void* pData;
    // With three blocks, frame 4 has replaced frame 1. This write takes the oldest block left,
    // that of frame 2, and keeps it unfinished.
    m_queues.AcquireWriteBlock(m_ulQueue, &ulUnfinished, &pData);
    EXPECT_EQ(Read(BlockQueueRead_Next), 3) << "1 is overwritten, and 2 is being overwritten";
    EXPECT_EQ(Read(BlockQueueRead_NewestUnread), 4);
    EXPECT_EQ(Read(BlockQueueRead_NewestUnread), std::nullopt);
    EXPECT_EQ(Read(BlockQueueRead_Next), std::nullopt);
    // The newest block can be read again, unlike with the two types that look for unread ones.
    EXPECT_EQ(Read(BlockQueueRead_Newest), 4);

    const void* pFrame;
    EXPECT_EQ(
        m_queues.WaitAndAcquireReadBlock(m_ulQueue, &m_ulHeld, &pFrame, BlockQueueRead_Next, 5),
        BlockQueueError_NoBlockAvailable);
    // A block held for writing cannot be given back as one held for reading.
    EXPECT_EQ(m_queues.ReleaseReadBlock(m_ulQueue, ulUnfinished), BlockQueueError_InvalidHandle);
}

TEST_F(BlockQueue, TheWriterNeverGetsAHeldBlock) {
    Create(2);
    Write(1);
    EXPECT_EQ(Acquire(BlockQueueRead_Newest), 1);
    EXPECT_EQ(Write(2), BlockQueueError_None);
    // One block is held by the reader and the other is the newest, which the writer does not take
    // either. The release below frees the first.
    EXPECT_EQ(Write(3), BlockQueueError_NoBlockAvailable);
    m_queues.ReleaseReadBlock(m_ulQueue, m_ulHeld);
    EXPECT_EQ(Write(3), BlockQueueError_None);
}

TEST_F(BlockQueue, OnlyTheIdStaysWithABlock) {
    Create(2);
    Handle ulBlock;
    void* pData;
    m_queues.AcquireWriteBlock(m_ulQueue, &ulBlock, &pData);
    m_paths.Set(ulBlock, "/block_id", 77);
    m_paths.Set(ulBlock, "/frame", 1);
    m_queues.ReleaseWriteBlock(m_ulQueue, ulBlock);
    // Goes into the other block, so the next acquire comes back to the first one.
    Write(2);
    m_queues.AcquireWriteBlock(m_ulQueue, &ulBlock, &pData);
    EXPECT_EQ(m_paths.Get<int32_t>(ulBlock, "/block_id"), 77);
    // Properties of the old frame are cleared when the block is reused; the id survives.
    EXPECT_FALSE(m_paths.Has(ulBlock, "/frame"));
}

TEST_F(BlockQueue, ALeavingReaderGivesBackItsBlocksAndItsPlace) {
    Create(2, 0);
    // Keeps the paths served for as long as the client needs them.
    const auto pServer = Serve();
    support::PathClient_t client;
    CVRBlockQueueManager queues(client.propertyManager, client.pathManager, nullptr);
    Handle ulQueue, ulBlock;
    const void* pData;
    EXPECT_EQ(queues.CreateQueue(&ulQueue, "/own", 16, 16, 1, 0),
              BlockQueueError_CreationNotAvailable);
    EXPECT_EQ(queues.ConnectQueue(&ulQueue, "/missing"), BlockQueueError_NotFound);
    ASSERT_EQ(queues.ConnectQueue(&ulQueue, k_pchPath), BlockQueueError_None);
    Write(1);
    queues.AcquireReadBlock(ulQueue, &ulBlock, &pData, BlockQueueRead_Newest);
    // Fills the second block while the client holds the first, so a further write depends on the
    // client giving its block back.
    Write(2);

    bool bHasReader = false;
    m_queues.QueueHasReader(m_ulQueue, &bHasReader);
    EXPECT_TRUE(bHasReader);
    // From a client this gives up its connection and the block it still holds. The queue itself
    // lives on, as the next write shows.
    EXPECT_EQ(queues.DestroyQueue(ulQueue), BlockQueueError_None);
    m_queues.QueueHasReader(m_ulQueue, &bHasReader);
    EXPECT_FALSE(bHasReader);
    EXPECT_EQ(Write(3), BlockQueueError_None);
    EXPECT_FALSE(client.paths.Has(ulBlock, "/frame"));

    m_queues.DestroyQueue(m_ulQueue);
    EXPECT_EQ(queues.ConnectQueue(&ulQueue, k_pchPath), BlockQueueError_NotFound);
    // The path is free again, and a queue of another size may take it.
    Create(4);
}

TEST_F(BlockQueue, BadShapesAndASecondQueueAreRefused) {
    Create(2);
    const struct {
        // Empty data, a header below 16 bytes, no blocks and 129 blocks are refused. 2^30 * 4 is
        // 2^32 and overflows 32 bits, and the last shape reaches UINT32_MAX with its header alone,
        // leaving no room for rounding up.
        uint32_t unData, unHeader, unCount;
    } shapes[] = {{0, 16, 1},    {16, 15, 1},       {16, 16, 0},
                  {16, 16, 129}, {1u << 30, 16, 4}, {UINT32_MAX - 16, 16, 1}};
    Handle ulQueue;
    for (const auto& [unData, unHeader, unCount] : shapes) {
        EXPECT_EQ(m_queues.CreateQueue(&ulQueue, "/new", unData, unHeader, unCount, 0),
                  BlockQueueError_InvalidArgument)
            << unData << " " << unHeader << " " << unCount;
    }
    // This shape is valid, so the refusal comes from the path alone. The existing queue must still
    // work afterwards.
    EXPECT_EQ(m_queues.CreateQueue(&ulQueue, k_pchPath, 16, 16, 1, 0),
              BlockQueueError_AlreadyExists);
    Write(1);
    EXPECT_EQ(Read(BlockQueueRead_Newest), 1);
}

TEST_F(BlockQueue, CountsThatAReaderZeroedGiveAWarningAndTheQueueGoesOn) {
    std::vector<std::string> asserts;
    // Collects asserts in place of the usual handling, so the test can show that none was raised.
    const CAssertHandlerRegistration handler(
        [&](const char* pchText, auto...) { asserts.emplace_back(pchText); });
    const support::CLogCapture log;
    Create(2);
    Write(1);
    ASSERT_EQ(Acquire(BlockQueueRead_Newest), 1);

    // Every reader maps the header writable, as a client does.
    CSharedBlock<BlockQueueHeader_t> header;
    // Opens the queue's own header by the names under which the queue made it.
    ASSERT_TRUE(header.Init({.sName = std::string("BlockQueueHeader_") + k_pchPath,
                             .sMutexName = std::string("BlockQueueHeaderMutex_") + k_pchPath,
                             .bLeaf = true}));
    for (BlockQueueHeader_t::Block_t& block : header.Lock()->vecBlocks)
        block.unReferences = 0;

    // The count is already 0, so the release must leave it there, log a warning and still succeed.
    EXPECT_EQ(m_queues.ReleaseReadBlock(m_ulQueue, m_ulHeld), BlockQueueError_None);
    EXPECT_EQ(Write(2), BlockQueueError_None) << "It lets go of the newest block, 1";
    EXPECT_EQ(Read(BlockQueueRead_Newest), 2);
    EXPECT_THAT(asserts, testing::IsEmpty());
    EXPECT_TRUE(log.Contains("given back more often than taken")) << log.Text();
}

/// Tries to connect for each line that it hears, and says the result. Once connected, it checks
/// fifty frames, says "verified" and stays until it is killed.
CHILD_PROCESS(VerifyFrames) {
    support::PathClient_t client;
    CVRBlockQueueManager queues(client.propertyManager, client.pathManager, nullptr);
    Handle ulQueue;
    // One attempt for each line heard. A refused reader waits here for its next chance, and ends
    // with 1 when no more lines come.
    for (auto eError = BlockQueueError_NotFound; eError != BlockQueueError_None;) {
        if (!support::HearParent())
            return 1;
        eError = queues.ConnectQueue(&ulQueue, k_pchPath);
        support::TellParent(std::to_string(eError));
    }
    if (client.paths.Get<int32_t>(ulQueue, "/words") != k_unFrameWords)
        return 2;

    for (int32_t nCount = 0, nLast = 0; nCount < 50; ++nCount) {
        Handle ulBlock;
        const void* pData;
        // Waits without a limit for the next frame, so a nonzero result is an error and not a
        // timeout.
        if (queues.WaitAndAcquireReadBlock(ulQueue, &ulBlock, &pData, BlockQueueRead_Next,
                                           UINT32_MAX)) {
            return 3;
        }
        const int32_t nFrame = client.paths.Get<int32_t>(ulBlock, "/frame");
        const std::span words(static_cast<const int32_t*>(pData), k_unFrameWords);
        // Numbers must rise but may skip, as a slow reader misses overwritten frames. All 4096
        // words must carry the frame's number, or the block was changed while it was held.
        if (nFrame <= std::exchange(nLast, nFrame) ||
            std::ranges::count(words, nFrame) != k_unFrameWords) {
            return 4;
        }
        queues.ReleaseReadBlock(ulQueue, ulBlock);
    }
    support::TellParent("verified");
    // Blocks here still connected, so the reader keeps its place until it is killed.
    support::HearParent();
    return 0;
}

TEST_F(BlockQueue, EightReadersVerifyFramesAndANinthWaitsForAPlace) {
    Create(4, 0);
    // Set before any child connects, as each one checks it right after connecting.
    m_paths.Set<int32_t>(m_ulQueue, "/words", k_unFrameWords);
    const auto pServer = Serve();
    // Declared after the server, so it is stopped and joined before the server goes away. A write
    // that finds no free block is simply dropped, and the loop goes on with the next number.
    std::jthread writer([this](std::stop_token stop) {
        for (int32_t nFrame = 1; !stop.stop_requested(); ++nFrame) {
            Write(nFrame);
            std::this_thread::yield();
        }
    });

    std::vector<support::CChildProcess> readers;
    for (int i = 0; i < 9; ++i)
        readers.push_back(support::StartChild("VerifyFrames"));
    // Sent after all nine have started, so they compete for the places.
    for (auto& reader : readers)
        reader.WriteLine("connect");

    std::vector<support::CChildProcess*> admitted, refused;
    for (auto& reader : readers) {
        const auto sResult = reader.ReadLine();
        (sResult == "0" ? admitted : refused).push_back(&reader);
        // Whichever reader comes last is refused; the order is left open.
        EXPECT_THAT(sResult, testing::AnyOf("0", std::to_string(BlockQueueError_TooManyReaders)));
    }
    ASSERT_EQ(admitted.size(), 8u);
    for (auto* pReader : admitted)
        EXPECT_EQ(pReader->ReadLine(), "verified");

    // A killed reader cannot disconnect, so its place must be recovered without its help before
    // the refused one can get in.
    admitted.front()->Kill();
    refused.front()->WriteLine("connect");
    EXPECT_EQ(refused.front()->ReadLine(), "0");
    // The late reader must pass the same fifty-frame check, which shows that the queue still runs
    // after the kill.
    EXPECT_EQ(refused.front()->ReadLine(), "verified");
}

} // namespace
