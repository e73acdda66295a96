/*
 * Tests the simulated headset's camera and its two special display outputs by speaking to the
 * server directly, with protobuf requests and shared memory. For the camera, a request makes the
 * buffers, the test attaches to them as a client, and buffer numbers then travel through two
 * rings, one for frames that are ready and one for those returned. For the outputs, the test takes
 * the compositor's part: it fills a shared block, signals a new frame and waits for the driver's
 * answer.
 */
#include "generated_proto/vr_camera_messages.pb.h"
#include "generated_proto/vr_device_messages.pb.h"
#include "support/system/runningsystem.h"
#include "vrcommon/buffers/trackedcamerasharedstate.h"
#include "vrcommon/sharedstate/driverdirectstate.h"
#include "vrcommon/sharedstate/virtualdisplaystate.h"

using namespace vr;
using support::WaitFor;

namespace {

class HeadsetCamera : public support::RunningSystem {
protected:
    CVRMsg_TrackedCamera_EnableResponse Enable(bool bEnable, TrackedDeviceIndex_t unDevice = 0) {
        CVRMsg_TrackedCamera_Enable request;
        request.set_device_index(unDevice);
        request.set_enable(bEnable);
        return Server().Request<VRMsg_TrackedCamera_Enable>(request);
    }
    bool Start() { return Server().Request<VRMsg_TrackedCamera_StartVideoStream>().success(); }
};

TEST_F(HeadsetCamera, BuffersGoRoundBetweenTheDriverAndAClient) {
    // Device 1 has no camera to enable, so the request must fail without disturbing the one for
    // device 0 that follows.
    EXPECT_FALSE(Enable(true, 1).success());
    const auto buffering = Enable(true);
    CTrackedCameraSharedState stream;
    ASSERT_TRUE(buffering.success() && stream.Init(ECameraStreamRole::Client, 0));
    ASSERT_TRUE(stream.CreateFrameBuffers(ECameraStreamRole::Client, buffering.frame_buffer_count(),
                                          buffering.frame_buffer_size()));
    ASSERT_TRUE(Start() && Server().WaitForEvent(VREvent_TrackedCamera_StartVideoStream));

    // Runs once more than there are buffers. With 4 of them, the fifth frame can only come in a
    // buffer that was handed back, which proves that the returned ring is read.
    for (uint32_t unFrame = 0; unFrame <= buffering.frame_buffer_count(); ++unFrame) {
        int32_t nBuffer = 0;
        ASSERT_TRUE(WaitFor([&] {
            // Held for one attempt only, so the driver can get the lock between attempts and push
            // a frame.
            const auto lock = stream.Lock();
            return TrackedCameraFrameRing_Pop(stream.GetHeader()->readyFrames, &nBuffer);
        }));
        EXPECT_EQ(static_cast<CameraFrameRecord_t*>(stream.GetFrameBuffer(nBuffer))->unWidth, 640u);
        const auto lock = stream.Lock();
        // Comes after the frame has been read, since the driver may fill the buffer again once its
        // number is in this ring.
        TrackedCameraFrameRing_Push(stream.GetHeader()->returnedFrames, nBuffer);
    }

    const auto GetState = [&] {
        return Server().Request<VRMsg_TrackedCamera_IsVideoStreamActive>();
    };
    EXPECT_EQ(Enable(false).frame_buffer_count(), 0u);
    EXPECT_FALSE(GetState().active());
    // The stream can be started again after it was disabled, and its clock has to run.
    EXPECT_TRUE(Start() && WaitFor([&] { return GetState().elapsed_time() > 0.1f; }));
    EXPECT_EQ(StopServer(), 0);
}

TEST_F(HeadsetCamera, AFailedDistortionStillHasAllItsPoints) {
    CVRMsg_TrackedCamera_GetDistortion request;
    request.add_coords()->set_u(0.5f);
    request.add_coords()->set_v(0.5f);
    // Camera 0 exists and 9 does not. The failed request still has to answer with two points, so a
    // caller can index them, but with zeros for coordinates.
    for (const uint32_t unCamera : {0, 9}) {
        request.set_camera_index(unCamera);
        const auto response = Server().Request<VRMsg_TrackedCamera_GetDistortion>(request);
        EXPECT_EQ(response.success(), unCamera == 0);
        ASSERT_EQ(response.coords_size(), 2);
        EXPECT_FLOAT_EQ(response.coords(1).v(), unCamera == 0 ? 0.5f : 0);
    }
}

using HeadsetOutput = support::StoppedSystem;

TEST_F(HeadsetOutput, ADirectModeDriverMakesSetsAndTurnsThem) {
    // Set before the start, so the driver finds it when it loads.
    SetSetting("driver_null", "output", "driverDirect");
    StartSystem();
    CVRMsg_CreateSwapTextureSet request;
    request.set_width(16);
    request.set_height(16);
    request.set_format(29);
    request.set_sample_count(1);
    const auto set = Server().Request<VRMsg_CreateSwapTextureSet>(request);
    // The third handle is the last one the test needs: index 2 is waited for below.
    ASSERT_NE(set.texture_handle_2(), 0u);

    DriverDirectChannel_t channel;
    ASSERT_TRUE(channel.Init());
    // The layer is complete before the event is set, because the driver may read it as soon as it
    // wakes.
    channel.block.Lock()->layers[0] = {
        .eyes = {{set.texture_handle_0()}, {set.texture_handle_1()}}};
    channel.pNewFrame->Set();
    EXPECT_TRUE(WaitFor([&] { return channel.block.Lock()->layers[0].runNextIndices[1] == 2; }));
    EXPECT_EQ(StopServer(), 0);
}

TEST_F(HeadsetOutput, AVirtualDisplayGetsFramesAndHasNoSets) {
    SetSetting("driver_null", "output", "virtualDisplay");
    StartSystem();
    EXPECT_EQ(Server().Request<VRMsg_CreateSwapTextureSet>().texture_handle_0(), 0u);

    VirtualDisplayChannel_t channel;
    ASSERT_TRUE(channel.Init());
    // Clears a signal left from before, so the wait below can only be ended by a later one.
    channel.pPresented->Reset();
    channel.block.Lock()->present.ulBackbuffer = 1;
    channel.pNewFrame->Set();
    // Waits for 0 time, so the event is merely polled and WaitFor keeps the time limit.
    EXPECT_TRUE(WaitFor([&] { return channel.pPresented->Wait(0); }));
    EXPECT_EQ(StopServer(), 0);
}

} // namespace
