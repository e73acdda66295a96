/*
 * Checks that calls on shared buffers, block queues and camera streams come back with an error
 * while a stopped process holds their mutex, and that they work again once that process is dead.
 * Each test first sets up its objects, then lets a child take the mutex by name and stops it
 * there. The calls run through WhileTheHolderIsStopped, which bounds how long they may take. After
 * KillTheHolder the test looks for anything that the refused calls may have lost or left half
 * done. The log is checked too, so that a stuck mutex is reported without a line for each refused
 * call.
 */
#include "support/childprocess.h"
#include "support/logcapture.h"
#include "support/paths/pathsystem.h"
#include "vrcommon/buffers/trackedcameraexternalservicestate.h"
#include "vrcommon/buffers/trackedcamerasharedstate.h"
#include "vrcommon/buffers/vrblockqueuemanager.h"
#include "vrcommon/buffers/vriobuffer.h"
#include "vrcore/ipc/sharedresourcenamespace.h"
#include "vrcore/strings.h"

#include <gmock/gmock.h>

#include <cinttypes>
#include <functional>
#include <future>

#include <unistd.h>

using namespace vr;
using testing::ElementsAre;

namespace {

using Handle = PropertyContainerHandle_t;

/// Takes the mutex of that name in the running system's namespace and keeps it until it is killed.
CHILD_PROCESS(HoldMutex) {
    const auto pMutex = CreateNamespacedMutex(arguments.at(0));
    if (!pMutex || !pMutex->Wait(IPC::k_unWaitForever))
        return 1;
    support::TellParent("locked");
    // A handled signal makes pause return, so the loop is needed to keep the process, and with it
    // the mutex, alive.
    for (;;)
        pause();
}

/// A process that took a mutex and was then stopped, as a debugger or a shell's ^Z would.
class StoppedHolder : public support::PathSystem {
protected:
    void StopInTheHoldOf(const std::string& sMutexName) {
        m_holder.emplace(support::StartChild("HoldMutex", {sMutexName}));
        // The line is sent only after the mutex is taken. Stopping the child before it arrives
        // could leave the mutex free and the test without meaning.
        ASSERT_EQ(m_holder->ReadLine(), "locked");
        m_holder->Signal(os::ESignal::Stop);
    }

    /// A dead holder passes the mutex to the next taker.
    void KillTheHolder() { m_holder->Kill(); }

    /// The call's result, which must come while the holder stays stopped. One that waits for the
    /// holder fails the test, and gets its answer once the holder is gone. The mutex's patience
    /// is well within a client's wait, but a busy machine may stretch any wait past it: a holder
    /// killed while the call still waited would hand the call its mutex.
    template <class Call>
    auto WhileTheHolderIsStopped(Call call) {
        // The call gets a thread of its own so that this one can watch the time. The future of
        // std::async waits for its thread even when destroyed, so a call that hangs has to be
        // freed by killing the holder before this method can return.
        auto result = std::async(std::launch::async, call);
        if (result.wait_for(support::k_patience) != std::future_status::ready) {
            ADD_FAILURE() << "the call waits for the stopped process";
            KillTheHolder();
        }
        return result.get();
    }

    support::CLogCapture m_log;

private:
    // Filled anew by each StopInTheHoldOf, so one test can go through several mutexes in turn.
    std::optional<support::CChildProcess> m_holder;
};

TEST_F(StoppedHolder, IOBufferCallsFailInTimeAndTheReaderGoesOnWhereItWasOnceTheHolderDies) {
    constexpr const char* k_pchPath = "/sensor/imu";
    CVRIOBuffer buffers(m_propertyManager);
    IOBufferHandle_t ulWriter = 0, ulReader = 0;
    ASSERT_EQ(buffers.Open(k_pchPath, IOBufferMode_Create | IOBufferMode_Write, sizeof(int32_t), 8,
                           &ulWriter),
              IOBuffer_Success);
    // The reader gives a count of 0, as the creator has already set the ring's size to 8 numbers.
    ASSERT_EQ(buffers.Open(k_pchPath, IOBufferMode_Read, sizeof(int32_t), 0, &ulReader),
              IOBuffer_Success);
    const auto Write = [&](int32_t nValue) {
        return buffers.Write(ulWriter, &nValue, sizeof(nValue));
    };
    std::vector<int32_t> read(8);
    const auto Read = [&] {
        uint32_t unBytes = 0;
        const EIOBufferError eError =
            buffers.Read(ulReader, read.data(), uint32_t(read.size() * sizeof(int32_t)), &unBytes);
        // The vector's size is both the room offered to the next read and the result of the last
        // one, so it has to be set back to 8 before a read that follows a short or refused one.
        read.resize(unBytes / sizeof(int32_t));
        return eError;
    };
    ASSERT_EQ(Write(1), IOBuffer_Success);

    // The buffer's mutex is named after its property container, in upper-case hex: a handle of
    // 0x2A would give VR_IOBm_2A.
    StopInTheHoldOf(FormatString("VR_IOBm_%" PRIX64, buffers.GetPropertyContainer(ulWriter)));
    EXPECT_EQ(WhileTheHolderIsStopped([&] { return Write(2); }), IOBuffer_InvalidArgument);
    EXPECT_EQ(WhileTheHolderIsStopped(Read), IOBuffer_InvalidArgument);
    EXPECT_EQ(WhileTheHolderIsStopped([&] {
                  IOBufferHandle_t ulAnother;
                  return buffers.Open(k_pchPath, IOBufferMode_Read, sizeof(int32_t), 0, &ulAnother);
              }),
              IOBuffer_InvalidArgument);
    // Three calls were refused, but the stuck mutex is reported once.
    EXPECT_EQ(m_log.Count("fails until it is free"), 1u) << m_log.Text();

    KillTheHolder();
    EXPECT_EQ(Write(3), IOBuffer_Success);
    read.resize(8);
    EXPECT_EQ(Read(), IOBuffer_Success);
    // The 2 is missing because its write was refused. The 1 is still there because the refused
    // read did not move the reader on.
    EXPECT_THAT(read, ElementsAre(1, 3));
    EXPECT_TRUE(m_log.Contains("is free again")) << m_log.Text();
    EXPECT_EQ(buffers.Close(ulReader), IOBuffer_Success);
    // The refused Open must not have been counted as a reader, or the count would still be above
    // zero after the only real reader has closed.
    EXPECT_FALSE(buffers.HasReaders(ulWriter)) << "the count went down";
}

TEST_F(StoppedHolder, BlockQueueCallsFailInTimeAndNoBlockIsLostOnceTheHolderDies) {
    constexpr const char* k_pchPath = "/camera/frames";
    CVRBlockQueueManager queues(m_propertyManager, m_pathManager, &m_pathManager);
    Handle ulQueue = 0;
    // The queue has just two blocks, so one that is lost soon shows.
    ASSERT_EQ(queues.CreateQueue(&ulQueue, k_pchPath, 16, 16, 2, BlockQueueFlag_CreatorIsReader),
              BlockQueueError_None);
    const auto Write = [&](int32_t nFrame) {
        Handle ulBlock;
        void* pData;
        // An error from acquiring ends the write here, so the caller sees that code and no block
        // is released that was not acquired.
        if (const auto eError = queues.AcquireWriteBlock(ulQueue, &ulBlock, &pData))
            return eError;
        *static_cast<int32_t*>(pData) = nFrame;
        return queues.ReleaseWriteBlock(ulQueue, ulBlock);
    };
    Handle ulHeld = 0;
    const void* pHeldData = nullptr;
    ASSERT_EQ(Write(1), BlockQueueError_None);
    // This block is held across the whole stop, to find out what a refused release does to it.
    ASSERT_EQ(queues.AcquireReadBlock(ulQueue, &ulHeld, &pHeldData, BlockQueueRead_Newest),
              BlockQueueError_None);

    StopInTheHoldOf(std::string("BlockQueueHeaderMutex_") + k_pchPath);
    EXPECT_EQ(WhileTheHolderIsStopped([&] { return Write(2); }), BlockQueueError_NoBlockAvailable);
    EXPECT_EQ(WhileTheHolderIsStopped([&] {
                  Handle ulBlock;
                  const void* pData;
                  // The wait of 100 has to cover the time spent on the mutex too, not only the
                  // time spent waiting for a new frame.
                  return queues.WaitAndAcquireReadBlock(ulQueue, &ulBlock, &pData,
                                                        BlockQueueRead_Newest, 100);
              }),
              BlockQueueError_NoBlockAvailable);
    EXPECT_EQ(WhileTheHolderIsStopped([&] { return queues.ReleaseReadBlock(ulQueue, ulHeld); }),
              BlockQueueError_InternalFailure);
    EXPECT_EQ(*static_cast<const int32_t*>(pHeldData), 1) << "the held block stays the reader's";

    KillTheHolder();
    // The same handle is released a second time. That works because the refused release changed
    // nothing: the block still counted as held by this reader.
    EXPECT_EQ(queues.ReleaseReadBlock(ulQueue, ulHeld), BlockQueueError_None);
    // Both blocks come round again: neither was left counted as held.
    for (int32_t nFrame = 2; nFrame <= 5; ++nFrame) {
        // Four frames go through two blocks, so each block must be used again. With one still
        // counted as held, a later write or read would fail or give an older frame than nFrame.
        ASSERT_EQ(Write(nFrame), BlockQueueError_None) << nFrame;
        Handle ulBlock;
        const void* pData;
        ASSERT_EQ(queues.AcquireReadBlock(ulQueue, &ulBlock, &pData, BlockQueueRead_Newest),
                  BlockQueueError_None);
        EXPECT_EQ(*static_cast<const int32_t*>(pData), nFrame);
        EXPECT_EQ(queues.ReleaseReadBlock(ulQueue, ulBlock), BlockQueueError_None);
    }
}

// A camera mutex by name, with the two calls that need it: a server opening the shared memory and
// a client locking it. Both give true when they got through.
struct CameraMutex_t {
    const char* pchName;
    std::function<bool()> startServer;
    std::function<bool()> takeClientLock;
};

TEST_F(StoppedHolder, TheCameraStreamsLocksAreRefusedInTimeAndTakenOnceTheHolderDies) {
    CTrackedCameraSharedState stream;
    CTrackedCameraExternalServiceState service;
    ASSERT_TRUE(stream.Init(ECameraStreamRole::Client, 0));
    ASSERT_TRUE(service.Init(ECameraStreamRole::Client, 0));
    // The client side is opened once, before any holder exists, while each startServer call opens
    // a new object that is gone again when the call returns. The lock from takeClientLock also
    // ends with its call, so nothing stays locked for the next step.
    const CameraMutex_t mutexes[] = {
        {"VR_TrackedCameraMutex",
         [] { return CTrackedCameraSharedState().Init(ECameraStreamRole::Server, 0); },
         [&] { return bool(stream.Lock()); }},
        {"VR_TrackedCameraExternalServiceMutex",
         [] { return CTrackedCameraExternalServiceState().Init(ECameraStreamRole::Server, 0); },
         [&] { return bool(service.Lock()); }},
    };
    for (const CameraMutex_t& mutex : mutexes) {
        SCOPED_TRACE(mutex.pchName);
        StopInTheHoldOf(mutex.pchName);
        EXPECT_EQ(WhileTheHolderIsStopped(mutex.takeClientLock), false);
        EXPECT_EQ(WhileTheHolderIsStopped(mutex.startServer), false);
        KillTheHolder();
        EXPECT_TRUE(mutex.takeClientLock());
        EXPECT_TRUE(mutex.startServer());
    }
    // Four calls were refused, two for each mutex, and each mutex is reported once.
    EXPECT_EQ(m_log.Count("fails until it is free"), 2u) << m_log.Text();
}

} // namespace
