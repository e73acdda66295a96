#include "driver_null/simulatedcamera.h"
#include "support/paths/pathsystem.h"
#include "vrcommon/buffers/vrblockqueuemanager.h"
#include "vrcommon/images/image.h"

using namespace support;
using namespace vr;

namespace {

constexpr uint32_t k_unWidth = CameraScene_t::k_unWidth;
constexpr uint32_t k_unHeight = CameraScene_t::k_unHeight;

/// The luma, blue and red difference of a pixel; for JPEG, its colour.
std::array<int, 3> ReadPixel(uint32_t unFormat, std::span<const uint8_t> frame, uint32_t x,
                             uint32_t y) {
    if (unFormat == CameraStreamFormat_NV12) {
        const uint8_t* pChroma = &frame[(k_unHeight + y / 2) * k_unWidth + x];
        return {frame[y * k_unWidth + x], pChroma[0], pChroma[1]};
    }
    if (unFormat == CameraStreamFormat_YUYV) {
        const uint8_t* pPair = &frame[(y * k_unWidth + x) * 2];
        return {pPair[0], pPair[1], pPair[3]};
    }
    const Image_t image = DecodeImage(frame).value();
    return {image.Pixel(x, y)[0], image.Pixel(x, y)[1], image.Pixel(x, y)[2]};
}

/// The test plays the server and the compositor.
class SimulatedCamera : public PathSystem, IVRDriverContext, protected ICameraVideoSinkCallback {
protected:
    void* GetGenericInterface(const char* pchVersion, EVRInitError*) override {
        return FindOfferedInterface(
            pchVersion, {{IVRBlockQueue_Version, static_cast<IVRBlockQueue*>(&m_queues)},
                         {IVRPaths_Version, static_cast<IVRPaths*>(&m_pathManager)}});
    }
    DriverHandle_t GetDriverHandle() override { return 0; }
    void OnFramesAvailable() override { ++m_nFrames; }

    bool WaitForFrames(int nCount) {
        const int nAwaited = m_nFrames + nCount;
        return WaitFor([&] { return m_nFrames >= nAwaited; });
    }

    CVRBlockQueueManager m_queues{m_propertyManager, m_pathManager, &m_pathManager};
    std::atomic<int> m_nFrames = 0;
    std::vector<uint64_t> m_buffer =
        std::vector<uint64_t>(CCameraStream::k_unBufferSize / sizeof(uint64_t));
    CSimulatedCamera m_camera{{.pContext = this, .properties = m_properties},
                              CameraStreamFormat_NV12};
};

TEST_F(SimulatedCamera, FillsTheQueueInEachFormat) {
    const struct {
        uint32_t unFormat;
        std::array<int, 3> upperLeft, lowerLeft;
    } k_cases[] = {
        {CameraStreamFormat_NV12, {81, 90, 240}, {41, 240, 110}},
        {CameraStreamFormat_YUYV, {81, 90, 240}, {41, 240, 110}},
        {CameraStreamFormat_JPEG, {255, 0, 0}, {0, 0, 255}},
    };
    const auto pServer = Serve();
    PathClient_t client;
    CVRBlockQueueManager queues(client.propertyManager, client.pathManager, nullptr);
    PropertyContainerHandle_t ulQueue = 0, ulBlock = 0;
    ASSERT_EQ(queues.ConnectQueue(&ulQueue, k_pchRawFrameQueuePath), BlockQueueError_None);
    m_camera.SetVideoSinkCallback(this);

    for (const auto& [unFormat, upperLeft, lowerLeft] : k_cases) {
        ASSERT_TRUE(m_camera.SetVideoStreamFormat(unFormat));
        m_camera.StartVideoStream();
        ASSERT_TRUE(WaitForFrames(2));
        m_camera.StopVideoStream();
        EXPECT_EQ(client.paths.Get<int32_t>(ulQueue, k_pchRawFrameFormatPath), int(unFormat));

        const void* pData = nullptr;
        ASSERT_EQ(queues.AcquireReadBlock(ulQueue, &ulBlock, &pData, BlockQueueRead_Newest),
                  BlockQueueError_None);
        EXPECT_GT(client.paths.Get<double>(ulBlock, k_pchRawFrameElapsedTimePath), 0);
        const std::span frame(static_cast<const uint8_t*>(pData),
                              client.paths.Get<int32_t>(ulBlock, k_pchRawFrameSizePath));
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(ReadPixel(unFormat, frame, 100, 100)[i], upperLeft[i], 2) << unFormat;
            EXPECT_NEAR(ReadPixel(unFormat, frame, 100, 400)[i], lowerLeft[i], 2) << unFormat;
        }
        queues.ReleaseReadBlock(ulQueue, ulBlock);
    }
}

TEST_F(SimulatedCamera, LeavesATakenBufferAloneUntilItIsReturned) {
    void* pBuffer = m_buffer.data();
    EXPECT_FALSE(m_camera.SetFrameBuffering(1, &pBuffer, CCameraStream::k_unBufferSize - 1));
    ASSERT_TRUE(m_camera.SetFrameBuffering(1, &pBuffer, CCameraStream::k_unBufferSize));
    m_camera.SetVideoSinkCallback(this);
    EXPECT_FALSE(m_camera.ResumeVideoStream());
    m_camera.StartVideoStream();
    EXPECT_FALSE(m_camera.SetVideoStreamFormat(CameraStreamFormat_JPEG));

    ASSERT_TRUE(WaitForFrames(1));
    CameraFrameRecord_t* const pFrame = m_camera.TakeVideoStreamFrame();
    ASSERT_EQ(pFrame, pBuffer);
    ASSERT_TRUE(WaitForFrames(2));
    EXPECT_EQ(m_camera.TakeVideoStreamFrame(), nullptr);
    EXPECT_EQ(pFrame->unFrameSequence, 1u);

    m_camera.ReturnVideoStreamFrame(pFrame);
    ASSERT_TRUE(WaitForFrames(2));
    ASSERT_EQ(m_camera.TakeVideoStreamFrame(), pFrame);
    EXPECT_GT(pFrame->unFrameSequence, 3u);
}

} // namespace
