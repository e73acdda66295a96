/*
 * Checks the client library's camera and passthrough calls from one process, which also plays the
 * far side of the conversation. For the camera, a pipe server answers the connect, acquire and
 * release requests, while the test writes frames, texture handles and user ids into the shared
 * service block that the library reads. For passthrough, the test opens the shared state block
 * itself and compares what the library returns with what was put there. Each fixture sets up its
 * side before it calls Init, and changes a block only under that block's lock. Tests that look at
 * pixels share textures whose texels hold their own coordinates, so a wrong row, offset or crop
 * shows as a wrong number.
 */
#define GL_GLEXT_PROTOTYPES
#include "generated_proto/vr_camera_messages.pb.h"
#include "generated_proto/vr_compositor_messages.pb.h"
#include "gpu/device.h"
#include "support/flagbytes.h"
#include "support/ipc/pipeserver.h"
#include "system/clientlibrary/clientfixture.h"
#include "tandril/internal/camerapassthroughinternal.h"
#include "tandril/internal/trackedcamerainternal.h"
#include "vrcommon/buffers/trackedcameraexternalservicestate.h"
#include "vrcommon/math/matrix34.h"
#include "vrcommon/sharedstate/camerapassthroughstate.h"
#include "vrcore/timer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <functional>
#include <vector>

using namespace support;
using namespace vr;

namespace {

TANDRIL_ACCESSOR(IVRTrackedCamera, Camera)
TANDRIL_ACCESSOR(IVRTrackedCameraInternal, CameraInternal)
TANDRIL_ACCESSOR(IVRCameraPassthroughInternal, Passthrough)

constexpr TrackedCameraHandle_t k_ulStream = 7001;

/// Answers the compositor's pipe as a compositor with a camera service would: each acquisition
/// is granted with one handle, which the test then lists in the service's block.
class CCameraCompositor {
public:
    // The handlers are registered on each connection by the callback, not once on the server, so a
    // new message type has to be added inside this lambda.
    CCameraCompositor()
        : m_server(k_pchCompositorPipeName, [](CConnectionThread& connection) {
              connection.RegisterHandler<VRMsg_CompositorConnect>([](auto&, auto&, auto& response) {
                  response.set_error(SceneMixerError_None);
                  return true;
              });
              // Each acquisition gets the same number, so a test can compare with k_ulStream. The
              // reply alone does not make the handle usable: it must also stand in the block's
              // user list, which CameraClient::Acquire sees to.
              connection.RegisterHandler<VRMsg_TrackedCamera_AcquireVideoStreamingService>(
                  [](auto&, auto&, auto& response) {
                      response.set_handle(k_ulStream);
                      return true;
                  });
              // Release is granted here whatever the handle, so an InvalidHandle from
              // ReleaseVideoStreamingService is the library's own verdict and not this reply.
              connection.RegisterHandler<VRMsg_TrackedCamera_ReleaseVideoStreamingService>(
                  [](auto&, auto&, auto& response) {
                      response.set_success(true);
                      return true;
                  });
          }) {}

private:
    CPipeServer m_server;
};

/// The test's process is an overlay application, and plays the compositor's camera service too.
class CameraClient : public ClientLibrary {
protected:
    // The pipe server and the service block are both in place before Init, so that the library
    // never meets a half-built compositor.
    void SetUp() override {
        StartSystem();
        m_compositor.emplace();
        // The Server role is the compositor's side of the block; an ordinary reader opens it as
        // Client.
        ASSERT_TRUE(m_service.Init(ECameraStreamRole::Server, 0));
        ASSERT_EQ(Init(VRApplication_Overlay), VRInitError_None);
        ASSERT_TRUE(Camera() && CameraInternal());
    }

    /// Writes the block under its mutex, as the compositor does.
    void EditService(const std::function<void(TrackedCameraExternalServiceBlock_t&)>& edit) {
        // The lock lives until the function returns, so all that one edit changes appears as a
        // single change to a reader that takes the same mutex. Fields that belong together, such
        // as a frame and the completed count, should go into one edit.
        const auto lock = m_service.Lock();
        edit(*m_service.GetBlock());
    }

    // Gets a handle as a client would, then does the compositor's half by listing it. Without the
    // second step the library would turn the handle down with InvalidHandle in later calls.
    TrackedCameraHandle_t Acquire() {
        TrackedCameraHandle_t ulStream = 0;
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. After a failure the caller gets whatever ulStream holds.
        EXPECT_EQ(Camera()->AcquireVideoStreamingService(0, &ulStream), VRTrackedCameraError_None);
        // The place in the list matters only in that the test which takes the handle away again
        // writes 0 to this same index.
        EditService([](auto& block) { block.rulUserIds[2] = k_ulStream; });
        return ulStream;
    }

    /// A completed frame in slot 1, with a texture that the test never opens.
    void CompleteFrame(uint32_t unSequence) {
        EditService([&](auto& block) {
            // Neither handle belongs to a real texture, so a test that uses this frame must ask
            // for the header alone or expect to be refused.
            block.rulDecodedTextures[1] = 0x51;
            block.rulUndistortedTextures[1] = 0x52;
            block.frames[1].unFrameSequence = unSequence;
            // The count tells the library which slot is the newest, so the two must be changed
            // together. The tests pair 5 with slot 1, 2 with slot 2 and 3 with slot 3, which
            // agrees with the count modulo 4.
            block.unCompletedFrameCount = 5;
        });
    }

    std::optional<CCameraCompositor> m_compositor;
    CTrackedCameraExternalServiceState m_service;
};

// Asks the same questions of device 1, which must be turned down as a device without a camera, and
// of device 0, which must not be.
TEST_F(CameraClient, OnlyTheHeadsetHasACamera) {
    bool bHasCamera = false;
    EXPECT_EQ(Camera()->HasCamera(0, &bHasCamera), VRTrackedCameraError_None);
    EXPECT_TRUE(bHasCamera);

    uint32_t unValue = 1;
    HmdVector2_t vValue{};
    HmdMatrix44_t matrix{};
    TrackedCameraHandle_t ulStream = 1;
    // Each entry hides all arguments but the device, so one loop can run them all. The order
    // counts: for device 0, Enable comes before StartVideoStream, and that before
    // GetVideoStreamFrame.
    const std::vector<std::function<EVRTrackedCameraError(TrackedDeviceIndex_t)>> calls = {
        [&](auto unDevice) { return Camera()->HasCamera(unDevice, &bHasCamera); },
        [&](auto unDevice) {
            // One variable takes all three outputs, since the loop looks at nothing but the
            // returned error.
            return Camera()->GetFrameSize(unDevice, CameraFrameType_Distorted, &unValue, &unValue,
                                          &unValue);
        },
        [&](auto unDevice) {
            return Camera()->GetFocalLengthAndCenter(unDevice, 0, CameraFrameType_UndistortedFull,
                                                     &vValue, &vValue);
        },
        [&](auto unDevice) { return Camera()->AcquireVideoStreamingService(unDevice, &ulStream); },
        [&](auto unDevice) { return CameraInternal()->GetVideoStreamFormat(unDevice, &unValue); },
        [&](auto unDevice) { return CameraInternal()->Enable(unDevice, true); },
        [&](auto unDevice) { return CameraInternal()->StartVideoStream(unDevice); },
        [&](auto unDevice) { return CameraInternal()->GetVideoStreamFrame(unDevice, nullptr); },
    };
    for (size_t n = 0; n < calls.size(); ++n) {
        EXPECT_EQ(calls[n](1), VRTrackedCameraError_NotSupportedForThisDevice) << n;
        // Device 0 need not succeed, as some calls get arguments that may fail for other reasons.
        // The error just may not be the one about the device.
        EXPECT_NE(calls[n](0), VRTrackedCameraError_NotSupportedForThisDevice) << n;
    }
    // The loop's last acquisition left a granted handle here. A known value other than 0 makes
    // sure that the 0 expected below was written by the refused call.
    ulStream = 1;
    EXPECT_EQ(Camera()->AcquireVideoStreamingService(1, &ulStream),
              VRTrackedCameraError_NotSupportedForThisDevice);
    EXPECT_EQ(ulStream, 0u) << "cleared before the device is checked";

    for (const auto eType : {CameraFrameType_Distorted, CameraFrameType_UndistortedFull}) {
        // Focal length, centre and projection describe a pinhole picture, which one still bent by
        // the lens is not. Both calls therefore refuse the distorted type, and with the same
        // error.
        const auto eExpected = eType == CameraFrameType_Distorted
                                   ? VRTrackedCameraError_InvalidArgument
                                   : VRTrackedCameraError_None;
        EXPECT_EQ(Camera()->GetFocalLengthAndCenter(0, 0, eType, &vValue, &vValue), eExpected);
        EXPECT_EQ(Camera()->GetProjection(0, 0, eType, 0.1f, 10, &matrix), eExpected);
    }
}

// Follows the raw frames through their whole life: refused before the stream is enabled, taken and
// given back three times, and refused again once it is disabled.
TEST_F(CameraClient, TheServersRawFramesAreTakenOnceAndGiveBack) {
    // The null pointer is deliberate: the error has to be about the stream, which shows that the
    // missing setup is noticed first.
    ASSERT_EQ(CameraInternal()->GetVideoStreamFrame(0, nullptr),
              VRTrackedCameraError_StreamSetupFailure);
    ASSERT_EQ(CameraInternal()->Enable(0, true), VRTrackedCameraError_None);
    ASSERT_EQ(CameraInternal()->StartVideoStream(0), VRTrackedCameraError_None);

    uint32_t unWidth = 0, unHeight = 0, unFormat = 0;
    ASSERT_EQ(CameraInternal()->GetVideoStreamFormat(0, &unFormat), VRTrackedCameraError_None);
    // The format just read is the key to the dimensions, and these are what each frame's record
    // has to repeat.
    ASSERT_EQ(CameraInternal()->GetFormatDimensions(0, unFormat, &unWidth, &unHeight),
              VRTrackedCameraError_None);
    std::vector<uint32_t> sequences;
    for (int nFrame = 0; nFrame < 3; ++nFrame) {
        // Cleared for each round, so that the record examined below was handed out in this round
        // and not in the one before.
        const CameraFrameRecord_t* pFrame = nullptr;
        // Frames come at the camera's own pace, so the call is repeated until it has one to give.
        ASSERT_TRUE(WaitFor([&] {
            return CameraInternal()->GetVideoStreamFrame(0, &pFrame) == VRTrackedCameraError_None;
        }));
        EXPECT_EQ(pFrame->unWidth, unWidth);
        EXPECT_EQ(pFrame->unHeight, unHeight);
        // The picture lies directly behind its record in the same memory: pFrame + 1 is the first
        // byte after the record. Whoever changes the record's size moves the pixels with it.
        EXPECT_EQ(pFrame->pData, pFrame + 1);
        // The number is copied out before the release, since the record is no longer the test's to
        // read afterwards.
        sequences.push_back(pFrame->unFrameSequence);
        EXPECT_EQ(CameraInternal()->ReleaseVideoStreamFrame(0, pFrame), VRTrackedCameraError_None);
    }
    // Strictly less, so the same frame handed out twice would fail here with two equal numbers.
    EXPECT_LT(sequences[0], sequences[1]);
    EXPECT_LT(sequences[1], sequences[2]);

    // A record made on the stack, which the library never handed out, with a buffer index that
    // none of its frames would carry. It must be refused, as must a null record.
    CameraFrameRecord_t stranger{};
    stranger.unBufferIndex = 999;
    EXPECT_EQ(CameraInternal()->ReleaseVideoStreamFrame(0, &stranger),
              VRTrackedCameraError_OperationFailed);
    EXPECT_EQ(CameraInternal()->ReleaseVideoStreamFrame(0, nullptr),
              VRTrackedCameraError_OperationFailed);

    // Disabling brings back the very error that the first call of the test got, so the state is as
    // it was before Enable.
    EXPECT_EQ(CameraInternal()->Enable(0, false), VRTrackedCameraError_None);
    EXPECT_EQ(CameraInternal()->GetVideoStreamFrame(0, nullptr),
              VRTrackedCameraError_StreamSetupFailure);
}

// Takes CopyVideoStreamFrame through its refusals one by one: an unlisted handle, no finished
// frame, bad sizes, a bad frame type, and at last a handle that was taken off the list.
TEST_F(CameraClient, StreamedFramesAreCheckedBeforeTheyAreRead) {
    uint32_t unWidth = 0, unHeight = 0, unSize = 0;
    ASSERT_EQ(Camera()->GetFrameSize(0, CameraFrameType_Distorted, &unWidth, &unHeight, &unSize),
              VRTrackedCameraError_None);
    // Four bytes to a pixel and no padding between rows: a picture of 640 x 480, for instance,
    // needs 1,228,800 bytes.
    ASSERT_EQ(unSize, unWidth * unHeight * 4);
    ASSERT_GT(unSize, 0u);

    CameraFrameHeader_t header{};
    // The number is the one that will be granted later, but nobody has acquired it yet and the
    // block does not list it.
    EXPECT_EQ(Camera()->CopyVideoStreamFrame(k_ulStream, CameraFrameType_Distorted, nullptr, 0,
                                             &header, sizeof(header)),
              VRTrackedCameraError_InvalidHandle);
    const TrackedCameraHandle_t ulStream = Acquire();
    ASSERT_EQ(ulStream, k_ulStream);
    // Now the handle is listed but no frame has been completed, so the error moves on from the
    // handle to the frame.
    EXPECT_EQ(Camera()->CopyVideoStreamFrame(ulStream, CameraFrameType_Distorted, nullptr, 0,
                                             &header, sizeof(header)),
              VRTrackedCameraError_NoFrameAvailable);
    CompleteFrame(42);

    // Holds a full frame in each of the cases below; what varies is the size that the call is
    // told.
    std::vector<uint8_t> buffer(unSize);
    struct Case_t {
        const char* pchCase;
        // A plain number, so that a row can hold a value which the enumeration lacks, such as 3.
        // It is cast at the call.
        uint32_t unFrameType;
        uint32_t unBufferSize;
        uint32_t unHeaderSize;
        EVRTrackedCameraError eExpected;
    };
    // Each row spoils one argument of a call that is otherwise good. A header size of 112 passes
    // the version check, as the last row gets beyond it to the texture, while 100 does not.
    const Case_t cases[] = {
        {"one byte short", CameraFrameType_Distorted, unSize - 1, 112,
         VRTrackedCameraError_InvalidFrameBufferSize},
        {"a buffer of no size", CameraFrameType_Distorted, 0, 112,
         VRTrackedCameraError_InvalidFrameBufferSize},
        {"an earlier header", CameraFrameType_Distorted, unSize, 100,
         VRTrackedCameraError_InvalidFrameHeaderVersion},
        {"no such frame type", 3, unSize, 112, VRTrackedCameraError_InvalidSharedTextureHandle},
    };
    for (const Case_t& c : cases)
        EXPECT_EQ(Camera()->CopyVideoStreamFrame(ulStream, ECameraFrameType(c.unFrameType),
                                                 buffer.data(), c.unBufferSize, &header,
                                                 c.unHeaderSize),
                  c.eExpected)
            << c.pchCase;

    // A null buffer with size 0 asks for the header alone and succeeds. That differs from the
    // second row above, where a real buffer of size 0 is an error.
    ASSERT_EQ(Camera()->CopyVideoStreamFrame(ulStream, CameraFrameType_Distorted, nullptr, 0,
                                             &header, sizeof(header)),
              VRTrackedCameraError_None);
    EXPECT_EQ(header.unFrameSequence, 42u);
    EXPECT_EQ(header.unWidth, unWidth);
    EXPECT_EQ(header.unBytesPerPixel, 4u);

    // Another process released the handle: the compositor has taken it off its list.
    EditService([](auto& block) { block.rulUserIds[2] = 0; });
    // The list is consulted again at this call: having once acquired the handle does not keep it
    // valid.
    EXPECT_EQ(Camera()->CopyVideoStreamFrame(ulStream, CameraFrameType_Distorted, nullptr, 0,
                                             &header, sizeof(header)),
              VRTrackedCameraError_InvalidHandle);
    // The pipe handler would have answered this release with success, so the refusal comes from
    // the library, which saw that the handle is no longer listed.
    EXPECT_EQ(Camera()->ReleaseVideoStreamingService(ulStream), VRTrackedCameraError_InvalidHandle);
}

/// Clients map the compositor's block writable, so what a reader is handed of a frame's pose
/// holds yes or no whatever another process left in its flags.
TEST_F(CameraClient, AStreamedFramesPoseFlagsReadAsYesOrNo) {
    const TrackedCameraHandle_t ulStream = Acquire();
    // The same slot is written anew for each byte, so no round depends on what the last one left.
    for (const uint8_t ubByte : k_rgubFlagBytes) {
        SCOPED_TRACE(testing::Message() << "byte " << int(ubByte));
        CompleteFrame(7);
        EditService([&](auto& block) {
            // A pose handed on as valid is a rotation, whatever its flags say.
            block.frames[1].pose.xfDeviceToAbsoluteTracking = k_identityMatrix34;
            // Assigning the byte to a bool would turn a 2 into true before it is stored, and the
            // odd value under test would be lost. Scribble is used to get the byte in as it is.
            Scribble(block.frames[1].pose.bPoseIsValid, ubByte);
            Scribble(block.frames[1].pose.bDeviceConnected, ubByte);
        });

        CameraFrameHeader_t header{};
        ASSERT_EQ(Camera()->CopyVideoStreamFrame(ulStream, CameraFrameType_Distorted, nullptr, 0,
                                                 &header, sizeof(header)),
                  VRTrackedCameraError_None);
        // Compared as bytes, because comparing bools could hide a 2. A 0 must stay 0, and 1, 2 or
        // 255 must each arrive as exactly 1.
        EXPECT_EQ(int(ByteOf(header.pose.bPoseIsValid)), ubByte != 0 ? 1 : 0);
        EXPECT_EQ(int(ByteOf(header.pose.bDeviceConnected)), ubByte != 0 ? 1 : 0);
    }
}

/// A texture to share whose every texel tells where it is: x in the low half, y in the high.
gpu::CRef<gpu::ITexture> MakeCoordinateTexture(gpu::IDevice& device, uint32_t unWidth,
                                               uint32_t unHeight) {
    // The shared flag is what allows GetSharedHandle to give out a handle that another device can
    // open.
    auto pTexture = device.CreateTexture({.unWidth = unWidth,
                                          .unHeight = unHeight,
                                          .eFormat = gpu::EFormat::R8G8B8A8_UNorm,
                                          .unBindFlags = gpu::Bind_ShaderResource,
                                          .unMiscFlags = gpu::Misc_Shared});
    std::vector<uint32_t> texels(size_t{unWidth} * unHeight);
    // The shift binds tighter than the or: the texel at x 5, y 2 holds 5 | 2 << 16, which is
    // 131077. Both coordinates have to stay below 65536 to keep to their halves.
    for (uint32_t y = 0; y < unHeight; ++y)
        for (uint32_t x = 0; x < unWidth; ++x)
            texels[size_t{y} * unWidth + x] = x | y << 16;
    device.GetImmediateContext().UpdateTexture(*pTexture, 0, nullptr, texels.data(), 0);
    // Another device reads it, which sees only what this one's GPU has finished.
    EXPECT_EQ(device.GetImmediateContext().WaitForIdle(), gpu::EResult::Ok);
    return pTexture;
}

// Shares two real textures through the block, then checks single pixels of the copied full and
// cropped pictures against the coordinates they should hold.
TEST_F(CameraClient, StreamedPixelsArriveAsTheCompositorLeftThem) {
    uint32_t unWidth = 0, unHeight = 0, unFullWidth = 0, unFullHeight = 0;
    uint32_t unX = 0, unY = 0, unCropWidth = 0, unCropHeight = 0;
    ASSERT_EQ(Camera()->GetFrameSize(0, CameraFrameType_Distorted, &unWidth, &unHeight, nullptr),
              VRTrackedCameraError_None);
    ASSERT_EQ(Camera()->GetFrameSize(0, CameraFrameType_UndistortedFull, &unFullWidth,
                                     &unFullHeight, nullptr),
              VRTrackedCameraError_None);
    // The crop's corner and size within the full undistorted frame, in pixels. They predict the
    // values expected at the end.
    ASSERT_EQ(CameraInternal()->GetFrameBounds(0, CameraFrameType_UndistortedCropped, &unX, &unY,
                                               &unCropWidth, &unCropHeight, nullptr),
              VRTrackedCameraError_None);
    const auto pDevice = gpu::CreateDevice();
    ASSERT_TRUE(pDevice);
    // The block carries nothing but handles, so these references have to outlive the copies below.
    const auto pDecoded = MakeCoordinateTexture(*pDevice, unWidth, unHeight);
    const auto pUndistorted = MakeCoordinateTexture(*pDevice, unFullWidth, unFullHeight);
    ASSERT_TRUE(pDecoded && pUndistorted);

    const TrackedCameraHandle_t ulStream = Acquire();
    // The textures go into slot 2 and the count is set to 2 in the same edit, so the library picks
    // this slot as the newest.
    EditService([&](auto& block) {
        block.rulDecodedTextures[2] = pDecoded->GetSharedHandle();
        block.rulUndistortedTextures[2] = pUndistorted->GetSharedHandle();
        block.unCompletedFrameCount = 2;
    });

    std::vector<uint32_t> pixels(size_t{unWidth} * unHeight);
    // The buffer's size is given in bytes, hence the 4. This time the header is left out with a
    // null pointer and size 0, and the pixels come alone.
    ASSERT_EQ(Camera()->CopyVideoStreamFrame(ulStream, CameraFrameType_Distorted, pixels.data(),
                                             uint32_t(pixels.size() * 4), nullptr, 0),
              VRTrackedCameraError_None);
    // A pixel of the last row, where an error in the row length adds up: if each row came with
    // padding, this place would hold another row's or column's coordinates.
    EXPECT_EQ(pixels[size_t{unWidth} * (unHeight - 1) + 5], 5u | (unHeight - 1) << 16);

    std::vector<uint32_t> cropped(size_t{unCropWidth} * unCropHeight);
    ASSERT_EQ(Camera()->CopyVideoStreamFrame(ulStream, CameraFrameType_UndistortedCropped,
                                             cropped.data(), uint32_t(cropped.size() * 4), nullptr,
                                             0),
              VRTrackedCameraError_None);
    // The first pixel must be the crop's corner in the full frame, not the full frame's own
    // corner.
    EXPECT_EQ(cropped[0], unX | unY << 16);
    // The last column is one less than corner plus width: a crop from x 100 that is 200 wide ends
    // at 299.
    EXPECT_EQ(cropped.back(), (unX + unCropWidth - 1) | (unY + unCropHeight - 1) << 16);
}

// Makes an OpenGL context current on this thread with no window, config or surface, so the test
// runs on a machine without a display. It returns nothing because ASSERT needs a void function.
void MakeGLContext() {
    const EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, {}, nullptr);
    // EGL creates contexts for OpenGL ES unless told otherwise, so desktop OpenGL is bound before
    // the context is made.
    ASSERT_TRUE(eglInitialize(display, nullptr, nullptr) && eglBindAPI(EGL_OPENGL_API));
    const EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, {}, nullptr);
    ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context));
}

// Reads a shared texture back through OpenGL, then checks that the name is reused, how unlocking
// treats wrong names, and that the name dies with the handle.
TEST_F(CameraClient, AStreamedFrameIsAnOpenGLTextureUntilTheHandleGoes) {
    uint32_t unWidth = 0, unHeight = 0;
    ASSERT_EQ(
        Camera()->GetFrameSize(0, CameraFrameType_UndistortedFull, &unWidth, &unHeight, nullptr),
        VRTrackedCameraError_None);
    const auto pDevice = gpu::CreateDevice();
    ASSERT_TRUE(pDevice);
    const auto pUndistorted = MakeCoordinateTexture(*pDevice, unWidth, unHeight);
    const TrackedCameraHandle_t ulStream = Acquire();
    // Just the undistorted texture is filled in, as both frame types asked for below are taken
    // from it. Slot 3 goes with count 3.
    EditService([&](auto& block) {
        block.rulUndistortedTextures[3] = pUndistorted->GetSharedHandle();
        block.frames[3].unFrameSequence = 77;
        block.unCompletedFrameCount = 3;
    });
    // Texture names belong to the context that is current, so this has to come before the library
    // is asked for one.
    MakeGLContext();

    uint32_t unTexture = 0;
    CameraFrameHeader_t header{};
    ASSERT_EQ(Camera()->GetVideoStreamTextureGL(ulStream, CameraFrameType_UndistortedFull,
                                                &unTexture, &header, sizeof(header)),
              VRTrackedCameraError_None);
    EXPECT_EQ(header.unFrameSequence, 77u);
    EXPECT_EQ(header.unWidth, unWidth);
    std::vector<uint32_t> pixels(size_t{unWidth} * unHeight);
    // Reads the texture by its name, without binding it. The function is declared because
    // GL_GLEXT_PROTOTYPES is defined before GL/gl.h is included. The size in bytes limits what may
    // be written.
    glGetTextureImage(unTexture, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(pixels.size() * 4),
                      pixels.data());
    // Column 9 of row 3 holds 9 | 3 << 16, which is 196617. A picture turned upside down would
    // show the row unHeight - 4 here.
    EXPECT_EQ(pixels[size_t{unWidth} * 3 + 9], 9u | 3u << 16);

    uint32_t unAgain = 0;
    EXPECT_EQ(Camera()->GetVideoStreamTextureGL(ulStream, CameraFrameType_UndistortedFull, &unAgain,
                                                nullptr, 0),
              VRTrackedCameraError_None);
    EXPECT_EQ(unAgain, unTexture) << "one name per frame slot";
    // The cropped frame shares that texture, but its header tells the rectangle's size.
    uint32_t unCroppedWidth = 0, unCroppedHeight = 0;
    ASSERT_EQ(Camera()->GetFrameSize(0, CameraFrameType_UndistortedCropped, &unCroppedWidth,
                                     &unCroppedHeight, nullptr),
              VRTrackedCameraError_None);
    // If both sizes were the same, the header checks below would pass whichever of them was
    // reported.
    ASSERT_NE(unCroppedWidth, unWidth);
    EXPECT_EQ(Camera()->GetVideoStreamTextureGL(ulStream, CameraFrameType_UndistortedCropped,
                                                &unAgain, &header, sizeof(header)),
              VRTrackedCameraError_None);
    EXPECT_EQ(unAgain, unTexture);
    EXPECT_EQ(header.unWidth, unCroppedWidth);
    EXPECT_EQ(header.unHeight, unCroppedHeight);
    // Neither 0 nor a number that was not handed out may be unlocked; after both refusals the real
    // name still can be.
    EXPECT_EQ(Camera()->UnlockVideoStreamTextureGL(ulStream, 0),
              VRTrackedCameraError_InvalidGLTextureId);
    EXPECT_EQ(Camera()->UnlockVideoStreamTextureGL(ulStream, unTexture + 100),
              VRTrackedCameraError_InvalidGLTextureId);
    EXPECT_EQ(Camera()->UnlockVideoStreamTextureGL(ulStream, unTexture), VRTrackedCameraError_None);

    EXPECT_EQ(Camera()->ReleaseVideoStreamingService(ulStream), VRTrackedCameraError_None);
    // The context is still current, so the answer means that releasing the handle deleted the
    // texture and not that nobody could look.
    EXPECT_FALSE(glIsTexture(unTexture));
}

// Compares two accounts of the same crop: the rectangle in pixels and the texture bounds as
// fractions of the full frame.
TEST_F(CameraClient, TheCroppedFramesBoundsAreAPartOfTheFullFrame) {
    uint32_t unX = 0, unY = 0, unCropWidth = 0, unCropHeight = 0, unFullWidth = 0, unFullHeight = 0;
    ASSERT_EQ(CameraInternal()->GetFrameBounds(0, CameraFrameType_UndistortedCropped, &unX, &unY,
                                               &unCropWidth, &unCropHeight, nullptr),
              VRTrackedCameraError_None);
    ASSERT_EQ(Camera()->GetFrameSize(0, CameraFrameType_UndistortedFull, &unFullWidth,
                                     &unFullHeight, nullptr),
              VRTrackedCameraError_None);
    // Both sides are divisors below, so neither may be 0.
    ASSERT_GT(unFullWidth * unFullHeight, 0u);

    VRTextureBounds_t bounds{};
    uint32_t unWidth = 0, unHeight = 0;
    ASSERT_EQ(Camera()->GetVideoStreamTextureBounds(0, CameraFrameType_UndistortedCropped, &bounds,
                                                    &unWidth, &unHeight),
              VRTrackedCameraError_None);
    // The size that comes with the bounds is the whole texture's, even though the cropped type was
    // asked for.
    EXPECT_EQ(unWidth, unFullWidth);
    EXPECT_EQ(unHeight, unFullHeight);
    // A crop that starts at x 160 in a frame 640 wide gives 0.25.
    EXPECT_FLOAT_EQ(bounds.uMin, float(unX) / unFullWidth);
    // The lower bound is start plus height: y 60 with 360 rows in a frame of 480 gives 420 / 480,
    // which is 0.875.
    EXPECT_FLOAT_EQ(bounds.vMax, float(unY + unCropHeight) / unFullHeight);
}

// Sends more points than fit in one request and checks the far end of the answer, where a mistake
// in splitting them would show.
TEST_F(CameraClient, DistortionIsAskedInChunksAndKeepsEveryPoint) {
    // A grid of 100 columns and 120 rows. It has to stay larger than one chunk, or nothing is
    // split.
    constexpr uint32_t k_unCount = 12000;
    // The outputs start at -1, which no input has, so a point that was never written can be told
    // from one that was.
    std::vector<float> u(k_unCount), v(k_unCount), uOut(k_unCount, -1), vOut(k_unCount, -1);
    // The second division is between integers and gives the row: n = 250 becomes u 0.5 and v 2 /
    // 120.
    for (uint32_t n = 0; n < k_unCount; ++n) {
        u[n] = float(n % 100) / 100;
        v[n] = float(n / 100) / 120;
    }
    // A count of 0 is an error, not a request that succeeds by doing nothing.
    EXPECT_EQ(
        CameraInternal()->GetDistortion(0, 0, u.data(), v.data(), uOut.data(), vOut.data(), 0),
        VRTrackedCameraError_InvalidArgument);
    ASSERT_EQ(CameraInternal()->GetDistortion(0, 0, u.data(), v.data(), uOut.data(), vOut.data(),
                                              k_unCount),
              VRTrackedCameraError_None);
    // The last chunk's points are answered too, not left as they came in.
    std::vector<float> uLast(1), vLast(1);
    // The last point is asked for once more by itself, so that its answer cannot depend on how the
    // large request was divided.
    ASSERT_EQ(
        CameraInternal()->GetDistortion(0, 0, &u.back(), &v.back(), uLast.data(), vLast.data(), 1),
        VRTrackedCameraError_None);
    EXPECT_FLOAT_EQ(uOut.back(), uLast[0]);
    EXPECT_FLOAT_EQ(vOut.back(), vLast[0]);

    // The 9 in place of 0 is the sole difference from the call that succeeded, so it is what makes
    // this one fail.
    EXPECT_EQ(CameraInternal()->GetDistortion(0, 9, u.data(), v.data(), uOut.data(), vOut.data(),
                                              k_unCount),
              VRTrackedCameraError_OperationFailed);
    // uOut still held the earlier answers when the failing call began, so the inputs found here
    // were written by that call.
    EXPECT_EQ(uOut[0], u[0]) << "a failed chunk leaves the inputs";
}

/// The test's process is a program that shows the room, and plays the server's part in the block.
class PassthroughClient : public ClientLibrary {
protected:
    // The block is opened before Init so that the library finds it there. Unlike CameraClient,
    // this fixture serves no compositor pipe.
    void SetUp() override {
        StartSystem();
        ASSERT_TRUE(m_block.Init());
        ASSERT_EQ(Init(VRApplication_Background), VRInitError_None);
        ASSERT_TRUE(Passthrough());
    }

    // Lock() gives access and holds the lock for as long as its result lives: to the end of the
    // statement when used directly, to the end of the scope when kept in a variable.
    CSharedBlock<CameraPassthroughState_t> m_block;
};

TEST_F(PassthroughClient, WithoutAStreamSetUpTheStreamOperationsRefuse) {
    bool bValue = false;
    EPassthroughImageState rgeStates[16]{};
    PassthroughImageData_t data{};
    PassthroughStreamInfo_t info{};
    uint64_t ulImage = 0;
    int32_t nDescriptor = 0;
    // Wrapped to take the stream's number alone, so that each operation can be tried on several
    // streams.
    const std::vector<std::function<EPassthroughError(uint32_t)>> streamCalls = {
        [&](uint32_t unStream) { return Passthrough()->GetStreamExclusiveUse(unStream, &bValue); },
        [&](uint32_t unStream) {
            return Passthrough()->GetStreamImageStates(unStream, Eye_Left, rgeStates,
                                                       sizeof(rgeStates));
        },
        [&](uint32_t unStream) {
            return Passthrough()->SetStreamImageInUse(unStream, Eye_Left, 0);
        },
        [&](uint32_t unStream) {
            return Passthrough()->SetStreamImageData(unStream, Eye_Right, 0, &data);
        },
        [&](uint32_t unStream) { return Passthrough()->GetStreamInfo(unStream, &info); },
        [&](uint32_t unStream) {
            return Passthrough()->GetStreamImageHandle(unStream, Eye_Left, 0, &ulImage);
        },
        [&](uint32_t unStream) {
            return Passthrough()->GetCameraFrameFileDescriptor(unStream, Eye_Left, 0, &nDescriptor);
        },
    };
    // An image count by itself does not make a stream set up: stream 1 has to be refused like the
    // untouched ones.
    m_block.Lock()->streams[1].unImageCount = 4;
    // Seven operations on three streams, with 7 as a number far from the two that the tests use.
    for (size_t n = 0; n < streamCalls.size(); ++n)
        for (const uint32_t unStream : {0u, 1u, 7u})
            EXPECT_EQ(streamCalls[n](unStream), PassthroughError_StreamNotSetUp) << n;
    EXPECT_EQ(Passthrough()->SetUpStream(), PassthroughError_NotProvided);
    EXPECT_EQ(Passthrough()->TearDownStream(), PassthroughError_NotProvided);
    // SetStreamImageInUse was among the refused calls, and this image is the one it named. It must
    // still be free, so the refusal wrote nothing.
    EXPECT_EQ(m_block.Lock()->streams[1].eyeImages[0][0].eState, PassthroughImageState_Free);
}

// Proves that something did not happen without waiting for it: a marker event is posted after the
// unchanged settings, and whatever arrives first tells the answer.
TEST_F(PassthroughClient, OnlyAChangeOfSettingsIsAnnounced) {
    PassthroughSettings_t settings{.bEnabled = true, .rgubOptions = {1, 2, 3, 4}};
    // The block already holds what the library is about to be given, so the first call changes
    // nothing.
    m_block.Lock()->settings = settings;
    Passthrough()->SetPassthroughSettings(&settings);
    // A marker in the ring: an announcement of the unchanged settings would come before it.
    Server().PostEvent({.eType = VREvent_PassthroughSettingsChanged, .unDeviceIndex = 7});
    // One byte of the options is enough to count as a change.
    settings.rgubOptions[3] = 5;
    Passthrough()->SetPassthroughSettings(&settings);

    // Matches the marker and the library's announcement alike. The device index tells them apart:
    // 7 for the marker, the invalid index for the library.
    const auto IsAnnouncement = [](const VREventRecord_t& event) {
        return event.eType == VREvent_PassthroughSettingsChanged;
    };
    // Events come in the order they were posted, so an announcement of the first call would turn
    // up here instead of the marker.
    const auto first = Server().WaitForEvent(IsAnnouncement);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->unDeviceIndex, 7u);
    const auto second = Server().WaitForEvent(IsAnnouncement);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->unDeviceIndex, k_unTrackedDeviceIndexInvalid);
    EXPECT_EQ(m_block.Lock()->settings.rgubOptions[3], 5);

    PassthroughSettings_t read{};
    EXPECT_TRUE(Passthrough()->GetPassthroughSettings(&read));
    EXPECT_EQ(read, settings);
    // A null output is accepted and the call still reports success.
    EXPECT_TRUE(Passthrough()->GetPassthroughSettings(nullptr));
}

TEST_F(PassthroughClient, PublishedFloorPointsAreCopiedAsFarAsTheBufferGoes) {
    double flTime = -1;
    uint64_t ulCount = 9;
    // With nothing published, both outputs are set to 0 and not left at -1 and 9. A null buffer of
    // size 0 asks for time and count alone.
    Passthrough()->GetPublishedRecords(&flTime, &ulCount, nullptr, 0);
    EXPECT_EQ(flTime, 0);
    EXPECT_EQ(ulCount, 0u);

    // The library counts from the system's start, this test's own timer from its own.
    const int64_t nTwoSeconds = SecondsToAbsoluteTicks(3) - SecondsToAbsoluteTicks(1);
    // The length of two seconds is taken as a difference of two converted times, so whatever start
    // the conversion adds cancels out.
    const int64_t nPublished = SecondsToAbsoluteTicks(GetSecondsSinceStart());
    {
        // The braces give the lock back before the library is asked about the same block.
        const auto pBlock = m_block.Lock();
        for (uint32_t n = 0; n < 3; ++n)
            pBlock->floorPoints[n].vPosition = {{float(n), 0, -float(n)}};
        pBlock->ulFloorPointCount = 3;
        pBlock->nFloorPointsTicks = nPublished;
    }
    std::array<FloorDetectionPoint_t, 3> points{};
    // A pattern that differs from the zeros in the block, so that bytes which were not copied stay
    // recognisable.
    std::memset(points.data(), 0xAB, sizeof(points));
    // Forty bytes end inside the second point, between rgubReserved[7] and rgubReserved[8]. The
    // copy stops at the byte and does not round to whole points.
    Passthrough()->GetPublishedRecords(&flTime, &ulCount, points.data(), 40);
    // The count is the number published, even though fewer points fitted into the buffer.
    EXPECT_EQ(ulCount, 3u);
    EXPECT_EQ(points[1].rgubReserved[7], 0) << "the eighth byte of the second point is copied";
    EXPECT_EQ(points[1].rgubReserved[8], 0xAB) << "the ninth is not";

    // Moves the publishing time on by two seconds; the reported time has to move by the same
    // amount, whatever its zero is.
    m_block.Lock()->nFloorPointsTicks = nPublished + nTwoSeconds;
    double flLater = 0;
    Passthrough()->GetPublishedRecords(&flLater, nullptr, nullptr, 0);
    EXPECT_GT(flTime, 0);
    EXPECT_NEAR(flLater - flTime, 2, 1e-6);
}

TEST_F(PassthroughClient, OnlyAWholeVulkanDeviceIsTaken) {
    // The address is there to make handles that are not null. No Vulkan object lies behind it, so
    // the calls below have to be refused before a handle is used.
    int nDummy = 0;
    auto* const pHandle = reinterpret_cast<VkInstance_T*>(&nDummy);
    // The queue is the null among the handles, which makes this device incomplete though its type
    // is right.
    VulkanDevice_t vulkan{pHandle, reinterpret_cast<VkPhysicalDevice_T*>(&nDummy),
                          reinterpret_cast<VkDevice_T*>(&nDummy), nullptr, 0};
    const NativeDevice_t direct3D{&nDummy, TextureType_DirectX};
    const NativeDevice_t noQueue{&vulkan, TextureType_Vulkan};
    EXPECT_EQ(Passthrough()->SetGraphicsDevice(nullptr), PassthroughError_InvalidArgument);
    // A device of another type gets its own error, while a missing or incomplete one is an invalid
    // argument.
    EXPECT_EQ(Passthrough()->SetGraphicsDevice(&direct3D), PassthroughError_NotVulkan);
    EXPECT_EQ(Passthrough()->SetGraphicsDevice(&noQueue), PassthroughError_InvalidArgument);
}

TEST_F(PassthroughClient, TheRoomViewFlagAndTheStreamRequestsAreShared) {
    Passthrough()->SetRoomViewActive(true);
    bool bActive = false;
    EXPECT_EQ(Passthrough()->GetRoomViewActive(&bActive), PassthroughError_None);
    // Checked in the block too, since reading it back through the library would not show that
    // other processes can see it.
    EXPECT_TRUE(bActive && m_block.Lock()->bRoomViewActive);

    {
        const auto pBlock = m_block.Lock();
        // Both streams get a request other than 0, so clearing just one of them would be noticed.
        pBlock->streams[0].unRequest = 3;
        pBlock->streams[1].unRequest = 1;
        pBlock->unStatus = 12;
    }
    Passthrough()->ClearStreamRequests();
    int32_t nStatus = 0;
    EXPECT_EQ(Passthrough()->GetPassthroughStatus(&nStatus), PassthroughError_None);
    EXPECT_EQ(nStatus, 12);
    EXPECT_EQ(Passthrough()->GetPassthroughStatus(nullptr), PassthroughError_InvalidArgument);
    // This lock is held to the end of the test, so calls into the library belong above it.
    const auto pBlock = m_block.Lock();
    // The requests are unsigned, so small values add up to 0 only if each of them is 0.
    EXPECT_EQ(pBlock->streams[0].unRequest + pBlock->streams[1].unRequest, 0u);
}

} // namespace
