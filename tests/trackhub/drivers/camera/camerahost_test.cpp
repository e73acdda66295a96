/*
 * Checks how the camera host passes frames between a driver's camera and clients in shared memory.
 * The fake camera queues records that lie in the buffers the host gave it; the host takes them on
 * a sink call and publishes their indices in the ready ring. The fixture plays the client, pushing
 * indices into the returned ring, from which the host gives buffers back to the camera on its next
 * sink call.
 */
#include "support/paths/pathsystem.h"
#include "trackhub/drivers/camera/trackhubcamerahost.h"
#include "vrcore/timer.h"

#include <gmock/gmock.h>

#include <deque>
#include <thread>

using namespace vr;
using testing::ElementsAre;

namespace {

/// Has three buffers, and its thread is in the sink whenever the stream is stopped.
struct Camera_t final : IVRCameraComponent {
    bool GetFrameBufferingNeeds(int32_t* pnCount, uint32_t* punSize) override {
        *pnCount = 3;
        *punSize = 1024;
        return true;
    }
    bool SetFrameBuffering(int32_t nCount, void** ppBuffers, uint32_t) override {
        // A count of zero empties the list, which is how the tests see that the camera has let go
        // of the host's memory.
        buffers.assign(ppBuffers, ppBuffers + nCount);
        return true;
    }
    bool SetVideoSinkCallback(ICameraVideoSinkCallback* pNewSink) override {
        // Refusing the sink makes enabling fail after the camera may already have been given
        // buffers.
        pSink = bTakesSink ? pNewSink : nullptr;
        return bTakesSink;
    }
    void StopVideoStream() override {
        // The join returns only when the sink call has, so a host that stopped the stream while
        // holding a lock that call needs would hang here. A sink must have been accepted before.
        std::thread([this] { pSink->OnFramesAvailable(); }).join();
    }
    CameraFrameRecord_t* TakeVideoStreamFrame() override {
        CameraFrameRecord_t* pFrame = filled.empty() ? nullptr : filled.front();
        if (pFrame)
            filled.pop_front();
        return pFrame;
    }
    void ReturnVideoStreamFrame(CameraFrameRecord_t* pFrame) override {
        returned.push_back(pFrame->unBufferIndex);
    }

    // Writes the record into the host's own buffer and queues it. The returned reference points
    // into that memory, so a test can read what the host stamped on it later. The server time
    // starts at 1 to show whether it was overwritten. Needs an enabled host, since an index
    // without a buffer throws.
    CameraFrameRecord_t& Fill(uint32_t unBuffer, double flTimeOffset = 0) {
        return *filled.emplace_back(static_cast<CameraFrameRecord_t*>(buffers.at(unBuffer))) = {
                   .unBufferIndex = unBuffer, .flTimeOffset = flTimeOffset, .ulServerTimeTicks = 1};
    }

    bool GetFormatDimensions(uint32_t, uint32_t*, uint32_t*) override { return false; }
    bool SetVideoStreamFormat(uint32_t) override { return false; }
    uint32_t GetVideoStreamFormat() override { return 0; }
    bool StartVideoStream() override { return false; }
    bool IsVideoStreamActive(bool*, float*) override { return false; }
    bool SetAutoExposure(bool) override { return false; }
    bool PauseVideoStream() override { return false; }
    bool ResumeVideoStream() override { return false; }
    bool GetDistortion(uint32_t, float, float, float*, float*) override { return false; }
    bool GetProjection(uint32_t, ECameraFrameType, float, float, HmdMatrix44_t*) override {
        return false;
    }
    bool SetCompatibilityMode(uint32_t) override { return false; }
    bool GetFrameBounds(ECameraFrameType, uint32_t*, uint32_t*, uint32_t*, uint32_t*) override {
        return false;
    }
    bool GetIntrinsics(uint32_t, ECameraFrameType, HmdVector2_t*, HmdVector2_t*, int32_t*,
                       double*) override {
        return false;
    }

    bool bTakesSink = true;
    ICameraVideoSinkCallback* pSink = nullptr;
    std::vector<void*> buffers;
    std::deque<CameraFrameRecord_t*> filled;
    // Buffer indices in the order the host gave them back.
    std::vector<uint32_t> returned;
};

class CameraHost : public support::PathSystem {
protected:
    void SetUp() override { ASSERT_TRUE(m_client.Init(ECameraStreamRole::Client, 0)); }

    void Return(std::initializer_list<int32_t> buffers) {
        for (const int32_t nBuffer : buffers)
            TrackedCameraFrameRing_Push(m_client.GetHeader()->returnedFrames, nBuffer);
        m_host.OnFramesAvailable();
    }

    // Comes before the host, which works on it through a reference, so that it is destroyed after
    // the host.
    Camera_t m_camera;
    CTrackHubCameraHost m_host{0, m_camera};
    CTrackedCameraSharedState m_client;
};

TEST_F(CameraHost, TheDriverKeepsNoBuffersAfterAFailureOrADisable) {
    m_camera.bTakesSink = false;
    // The first call fails, so the second runs too: a failed attempt must not leave the host
    // thinking it is enabled.
    EXPECT_FALSE(m_host.Enable() || m_host.Enable());
    EXPECT_THAT(m_camera.buffers, ElementsAre());

    m_camera.bTakesSink = true;
    EXPECT_THAT(m_host.Enable(), testing::Optional(testing::FieldsAre(3, 1024)));
    m_camera.Fill(0);
    m_host.OnFramesAvailable();
    // Enabling twice succeeds without starting over: the frame published before is still counted
    // in the ready ring.
    EXPECT_TRUE(m_host.Enable());
    EXPECT_EQ(m_client.GetHeader()->readyFrames.unWriteCounter, 1u);

    m_host.Disable();
    EXPECT_THAT(m_camera.buffers, ElementsAre());
}

TEST_F(CameraHost, OnlyBuffersThatClientsHoldGoBackToTheDriver) {
    ASSERT_TRUE(m_host.Enable());
    const CameraFrameRecord_t& stamped = m_camera.Fill(2);
    const CameraFrameRecord_t& late = m_camera.Fill(1, 1000);
    // One sink call first publishes frames 2 and 1, then handles the returns. Of these, -1 and 3
    // are out of range, 0 was never published, and the second 2 is no longer out with a client, so
    // a single buffer goes back.
    Return({-1, 3, 0, 2, 2});
    EXPECT_THAT(m_camera.returned, ElementsAre(2));
    // Without a time offset the record keeps the server time it came with.
    EXPECT_EQ(stamped.ulServerTimeTicks, 1u);
    // An offset of 1000 seconds puts the stamp that far ahead of now. The tolerance accepts 960 to
    // 1000, leaving room for a slow run between the stamp and this check.
    EXPECT_NEAR(TicksToSeconds(late.ulServerTimeTicks - GetTicks()), 980, 20);

    TrackedCameraFrameRing_t& ready = m_client.GetHeader()->readyFrames;
    // Makes the ring look full without publishing anything.
    ready.unWriteCounter = ready.unReadCounter + ready.k_unCapacity;
    m_camera.Fill(0);
    Return({1});
    // With no room in the ring, the new frame stays queued at the camera instead of being taken
    // and lost, while returned buffers are still handed back.
    EXPECT_EQ(m_camera.filled.size(), 1u);
    EXPECT_THAT(m_camera.returned, ElementsAre(2, 1));
}

} // namespace
