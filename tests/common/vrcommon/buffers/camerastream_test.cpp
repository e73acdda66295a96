/*
 * Tests the ring of buffer numbers and the shared memory through which a camera server and its
 * clients pass frames, and then the external service's shared block. A frame's number goes out
 * through readyFrames and comes back through returnedFrames, while its pixels stay where they are
 * in the shared buffers. The child process plays the client and reports with a line of text, so
 * the parent knows how far it has come.
 */
#include "support/paths/pathsystem.h"
#include "vrcommon/buffers/trackedcameraexternalservicestate.h"
#include "vrcommon/buffers/trackedcamerasharedstate.h"

namespace {

using CameraStream = support::PathSystem;

TEST(CameraFrameRing, HoldsExactly256NumbersAlsoWhereItsCountersWrap) {
    // A counter that goes up by one per number passes from UINT32_MAX to 0 at the tenth, so most
    // of the 256 numbers lie past the wrap.
    TrackedCameraFrameRing_t ring{.unWriteCounter = UINT32_MAX - 9,
                                  .unReadCounter = UINT32_MAX - 9};
    int32_t nPushed = 0;
    while (TrackedCameraFrameRing_Push(ring, nPushed))
        ++nPushed;
    EXPECT_EQ(nPushed, 256);
    for (int32_t n = 0, nPopped = -1; n < nPushed; ++n) {
        ASSERT_TRUE(TrackedCameraFrameRing_Pop(ring, &nPopped));
        ASSERT_EQ(nPopped, n);
    }
    EXPECT_FALSE(TrackedCameraFrameRing_Pop(ring, nullptr));
}

CHILD_PROCESS(ReturnAFrameAndKeepTheLock) {
    CTrackedCameraSharedState stream;
    stream.Init(ECameraStreamRole::Client, 0);
    stream.CreateFrameBuffers(ECameraStreamRole::Client, 3, 64);
    // Still held when the parent kills this process, so no destructor releases it.
    const auto lock = stream.Lock();
    int32_t nBuffer = -1;
    TrackedCameraFrameRing_Pop(stream.GetHeader()->readyFrames, &nBuffer);
    TrackedCameraFrameRing_Push(stream.GetHeader()->returnedFrames, nBuffer);
    support::TellParent(static_cast<const char*>(stream.GetFrameBuffer(nBuffer)));
    support::HearParent();
    return 0;
}

TEST_F(CameraStream, AFrameGoesToAClientAndBackEvenIfItDiesWithTheLock) {
    CTrackedCameraSharedState stream;
    ASSERT_TRUE(stream.Init(ECameraStreamRole::Server, 0));
    ASSERT_TRUE(stream.CreateFrameBuffers(ECameraStreamRole::Server, 3, 64));
    // Three buffers have the numbers 0 to 2; these are the nearest ones outside.
    EXPECT_FALSE(stream.GetFrameBuffer(-1) || stream.GetFrameBuffer(3));
    std::strcpy(static_cast<char*>(stream.GetFrameBuffer(2)), "pixels");
    TrackedCameraFrameRing_Push(stream.GetHeader()->readyFrames, 2);

    auto client = support::StartChild("ReturnAFrameAndKeepTheLock");
    EXPECT_EQ(client.ReadLine(), "pixels");
    // The child sent its line after taking the lock, so the lock is surely held by now.
    EXPECT_FALSE(stream.Lock(0));
    client.Kill();
    EXPECT_TRUE(stream.Lock());
    int32_t nReturned = -1;
    TrackedCameraFrameRing_Pop(stream.GetHeader()->returnedFrames, &nReturned);
    EXPECT_EQ(nReturned, 2);

    stream.Close();
    EXPECT_FALSE(stream.Lock() || stream.GetFrameBuffer(0));
}

TEST_F(CameraStream, TheCompositorOpeningTheServiceClearsWhatAClientLeftThere) {
    CTrackedCameraExternalServiceState client;
    ASSERT_TRUE(client.Init(ECameraStreamRole::Client, 42));
    EXPECT_EQ(client.GetOwner(), 42);
    {
        const auto lock = client.Lock();
        client.GetBlock()->rulUserIds[3] = 7;
        client.GetBlock()->unCompletedFrameCount = 9;
    }
    CTrackedCameraExternalServiceState server;
    ASSERT_TRUE(server.Init(ECameraStreamRole::Server, 1));
    const auto lock = client.Lock();
    // The client mapped the block before the server did, so the zeros show that both see the same
    // memory.
    EXPECT_EQ(client.GetBlock()->rulUserIds[3], 0u);
    EXPECT_EQ(client.GetBlock()->unCompletedFrameCount, 0u);

    server.Shutdown();
    EXPECT_FALSE(server.IsOpen() || server.GetBlock());
}

} // namespace
